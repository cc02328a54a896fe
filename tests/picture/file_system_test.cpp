// The calls on files as the system sees them: this program defines fsync(), rename() and
// fopen() itself, in front of the C library's, so that a test can follow what a file written
// all or nothing asks of the disk, and change what a path names between the opening of a file
// and whatever the reader asks next. Linux only (/proc/self/fd names an open file).

#include "AtomicFile.h"
#include "InputFile.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace voxarel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

/// One call as it reached the system: "fsync" and the file or folder flushed, or "rename" and
/// the name given.
struct Call {
    std::string what;
    fs::path path;
};

std::mutex callsMutex;
bool recording = false;
std::vector<Call> callsMade;

/// While it lives, a path's next opening is followed by another file taking its name.
fs::path swapAfterOpening, swapIn;

void record(const char* what, const fs::path& path) {
    const std::lock_guard lock(callsMutex);
    if (recording)
        callsMade.push_back({what, path});
}

fs::path pathOf(int fd) {
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
}

template <class F> F* next(const char* name) {
    return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}

using RenameFunction = int(const char*, const char*);

std::FILE* openAndSwap(std::FILE* opened, const char* path) {
    if (opened && !swapAfterOpening.empty() && swapAfterOpening == path) {
        static RenameFunction* const realRename = next<RenameFunction>("rename");
        realRename(swapIn.c_str(), swapAfterOpening.c_str());
        swapAfterOpening.clear();
    }
    return opened;
}

} // namespace

extern "C" int fsync(int fd) {
    static auto* const real = next<int(int)>("fsync");
    record("fsync", pathOf(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static RenameFunction* const real = next<RenameFunction>("rename");
    const int result = real(from, to);
    if (result == 0)
        record("rename", to);
    return result;
}

extern "C" std::FILE* fopen(const char* path, const char* mode) {
    static auto* const real = next<std::FILE*(const char*, const char*)>("fopen");
    return openAndSwap(real(path, mode), path);
}

extern "C" std::FILE* fopen64(const char* path, const char* mode) {
    static auto* const real = next<std::FILE*(const char*, const char*)>("fopen64");
    return openAndSwap(real(path, mode), path);
}

namespace {

/// The calls made while it lives.
class Recording {
public:
    Recording() {
        const std::lock_guard lock(callsMutex);
        callsMade.clear();
        recording = true;
    }
    ~Recording() {
        const std::lock_guard lock(callsMutex);
        recording = false;
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    std::vector<Call> calls() const {
        const std::lock_guard lock(callsMutex);
        return callsMade;
    }
};

struct Written {
    const char* name;
    const char* target; ///< in the test's folder
    bool exists;        ///< the target is there before
    bool throughLink;   ///< the target is a link to a file in a folder of its own
};

void PrintTo(const Written& c, std::ostream* os) {
    *os << c.name;
}

class AllOrNothing : public ::testing::TestWithParam<Written> {};

} // namespace

TEST_P(AllOrNothing, TheDataThenTheNameThenItsFolderReachTheDisk) {
    const Written& c = GetParam();
    TempDir dir;
    const fs::path home = fs::canonical(dir.path());
    const fs::path target = home / c.target;
    fs::path destination = target;
    fs::create_directories(target.parent_path());
    if (c.throughLink) {
        fs::create_directory(home / "elsewhere");
        destination = home / "elsewhere" / "real.bin";
        fs::create_symlink(destination, target);
    }
    if (c.exists)
        writeFile(destination, std::string("old"));
    std::vector<Call> made;
    {
        const Recording recording;
        Result<AtomicFile> file = AtomicFile::create(target);
        ASSERT_TRUE(file.ok()) << file.error();
        ASSERT_TRUE(file->write("new", 3));
        ASSERT_EQ(file->commit(), "");
        made = recording.calls();
    }
    EXPECT_EQ(readFile(destination), Bytes({'n', 'e', 'w'}));
    std::string seen;
    for (const Call& call : made)
        seen += call.what + " " + call.path.string() + "\n";
    // The new file flushed in the destination's folder, then renamed, then that folder.
    const auto renamed = std::find_if(made.begin(), made.end(), [&](const Call& call) {
        return call.what == "rename" && fs::weakly_canonical(call.path) == destination;
    });
    ASSERT_NE(renamed, made.end()) << seen;
    EXPECT_TRUE(std::any_of(made.begin(), renamed, [&](const Call& call) {
        return call.what == "fsync" && call.path.parent_path() == destination.parent_path();
    })) << seen;
    EXPECT_TRUE(std::any_of(renamed, made.end(), [&](const Call& call) {
        return call.what == "fsync" && call.path == destination.parent_path();
    })) << seen;
}

INSTANTIATE_TEST_SUITE_P(
    Files, AllOrNothing,
    ::testing::Values(Written{"NewFile", "new.bin", false, false},
                      Written{"ReplacedFile", "old.bin", true, false},
                      Written{"NewFileInASubfolder", "a/b/new.bin", false, false},
                      Written{"ReplacedThroughALink", "link.bin", true, true},
                      Written{"CreatedThroughADanglingLink", "link.bin", false, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(AllOrNothing, ANameInTheWorkingFolderFlushesTheWorkingFolder) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::vector<Call> made;
    {
        const Recording recording;
        Result<AtomicFile> file = AtomicFile::create("here.bin");
        ASSERT_TRUE(file.ok()) << file.error();
        ASSERT_EQ(file->commit(), "");
        made = recording.calls();
    }
    fs::current_path(before);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back().what, "fsync");
    EXPECT_EQ(made.back().path, fs::canonical(dir.path()));
}

TEST(InputFiles, TheSizeIsTheOpenedFilesWhateverThePathNamesBySoon) {
    // Another file takes the name between the opening and the asking for the size: the size,
    // and so the checks of the header against it, are those of the file that is read.
    TempDir dir;
    const fs::path path = writeFile(dir / "mask.bmp", Bytes(100, 7));
    swapIn = writeFile(dir / "other.bmp", Bytes(5000, 9));
    swapAfterOpening = path;
    Result<InputFile> file = InputFile::open(path);
    swapAfterOpening.clear();
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(file->size(), 100u);
    EXPECT_EQ(fs::file_size(path), 5000u) << "the other file took the name";
    Bytes read(200);
    EXPECT_EQ(file->read(read.data(), read.size()), 100u);
}
