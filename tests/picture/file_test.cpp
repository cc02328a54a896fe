/*
 * Saves pictures over old files, through links and onto targets that must be refused, then checks
 * the error text, the old contents and the exact listing of the folder. Each Saving test works in
 * its own temporary folder, so a temporary file left behind shows up as an extra name. Two tests
 * also need SignalCleanup in force: one while a size limit cuts a write short, one while a signal
 * ends a forked child. The last test applies the refusal of folders and pipes to reading.
 */
#include "AtomicFile.h"
#include "FileSystem.h"
#include "Formats.h"
#include "InputFile.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace voxarel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so no test sees files from another and the
// listings can be compared whole.
class Saving : public ::testing::Test {
protected:
    TempDir dir;
    const Surface picture = namedTile(40, 2);
};

} // namespace

TEST_F(Saving, ReplacesAnExistingFileAndKeepsItsPermissions) {
    const auto path = writeFile(dir / "old.bmp", std::string("old contents"));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(writePictureFile(picture.view(), Format::Bmp, path).message(), "");
    EXPECT_EQ(readFile(path).size(), bmp24(picture.view()).size());
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.bmp"});
}

TEST_F(Saving, FailedSaveLeavesNothingBehind) {
    writeFile(dir / "keep.bmp", std::string("precious"));
    fs::create_directory(dir / "folder");
    // The third target uses an existing file as if it were a folder, which the system reports
    // differently from a parent that does not exist.
    const struct {
        fs::path target;
        const char* reason;
    } cases[] = {
        {dir / "missing" / "out.bmp", "No such file or directory"},
        {dir / "folder", "it is a folder"},
        {dir / "keep.bmp" / "out.bmp", "Not a directory"},
        {fs::path(), "the file name is empty"},
    };
    for (const auto& c : cases) {
        const std::string error = writePictureFile(picture.view(), Format::Bmp, c.target).message();
        EXPECT_NE(error.find("Cannot write \"" + utf8(c.target) + "\""), std::string::npos)
            << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "keep.bmp"}));
    EXPECT_EQ(readFile(dir / "keep.bmp"), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

#if !defined(_WIN32)

TEST_F(Saving, RefusesAnOutputThatIsNotARegularFile) {
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A plain open of a pipe for writing waits for a reader, and none exists here, so the refusal
    // has to come before such an open or the test would hang.
    for (const fs::path& target : {dir / "pipe", fs::path("/dev/null")}) {
        const std::string error = writePictureFile(picture.view(), Format::Bmp, target).message();
        EXPECT_NE(error.find("it is not a regular file"), std::string::npos) << error;
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe"});
}

TEST_F(Saving, AWriteTheSystemRefusesNamesItsReasonAndKeepsTheOldFile) {
    // A file size limit makes the system refuse the write part-way, as a full disk would.
    const auto path = writeFile(dir / "out.bmp", std::string("previous picture"));
    // At 3 bytes a pixel, 200 x 200 pixels take 120000 bytes, far beyond the 4096 allowed below,
    // so the write must fail after it has begun.
    const Surface big = namedTile(200, 200);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    std::string error;
    {
        // What both hosts do while they write: the limit is an error, not the end.
        const filesystem::SignalCleanup cleanup;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets the process
        // raise the soft one again afterwards.
        rlimit small = before;
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The message is kept and checked later, because the limit holds for the whole process and
        // has to be lifted before anything else writes.
        error = writePictureFile(big.view(), Format::Bmp, path).message();
        setrlimit(RLIMIT_FSIZE, &before);
    }
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(readFile(path), Bytes({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'p', 'i', 'c',
                                     't', 'u', 'r', 'e'}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bmp"});
}

TEST_F(Saving, ReplacesTheFileALinkLeadsToAndKeepsTheLink) {
    fs::create_directory(dir / "pictures");
    const auto target = writeFile(dir / "pictures" / "old.bmp", std::string("old contents"));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    // A relative link is resolved from the folder that holds it, not from the working directory,
    // so this one leads to the file made above.
    fs::create_symlink("pictures/old.bmp", dir / "link.bmp");
    ASSERT_EQ(writePictureFile(picture.view(), Format::Bmp, dir / "link.bmp").message(), "");
    // symlink_status looks at the link itself; status would follow it and report the picture.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.bmp")));
    EXPECT_EQ(readFile(target).size(), bmp24(picture.view()).size());
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.bmp", "pictures"}));
    EXPECT_EQ(fs::directory_iterator(dir / "pictures")->path().filename(), "old.bmp");
}

TEST_F(Saving, RefusesAFileNoOneMayWrite) {
    // Even the superuser, whom the system would let through, is refused.
    const auto path = writeFile(dir / "locked.bmp", std::string("locked"));
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(writePictureFile(picture.view(), Format::Bmp, path).message(),
              "Cannot write \"" + utf8(path) + "\": Permission denied.");
    EXPECT_EQ(readFile(path), Bytes({'l', 'o', 'c', 'k', 'e', 'd'}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"locked.bmp"});
}

TEST_F(Saving, WritesANameOfTheLengthTheFolderAllows) {
    const long limit = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 8);
    // With a limit of 255 this gives 251 letters and ".bmp", 255 in all. A temporary name made by
    // adding to the target's name would be too long.
    const std::string name = std::string(std::size_t(limit) - 4, 'x') + ".bmp";
    ASSERT_EQ(writePictureFile(picture.view(), Format::Bmp, dir / name).message(), "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

TEST_F(Saving, ASignalThatEndsTheProcessRemovesTheTemporaryFile) {
    const auto path = writeFile(dir / "out.bmp", std::string("previous picture"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child inherits the parent's signal handling, so the default is put back first; an
        // ignored SIGTERM would not end it.
        std::signal(SIGTERM, SIG_DFL);
        const filesystem::SignalCleanup cleanup;
        Result<AtomicFile> file = AtomicFile::create(path);
        // _exit leaves the child without running the test program's exit handlers. An exit code,
        // unlike a signal, makes WIFSIGNALED false in the parent.
        if (!file || !file->write("partial", 7))
            _exit(3);
        std::raise(SIGTERM);
        _exit(4); // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bmp"});
    // "previous picture" is 16 characters long; the 7 bytes of the unfinished write must not have
    // reached this file.
    EXPECT_EQ(readFile(path).size(), 16u);
}

#endif

TEST(InputFiles, RefuseWhatIsNotARegularFile) {
    TempDir dir;
    const Result<InputFile> folder = InputFile::open(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find("it is a folder"), std::string::npos);
#if !defined(_WIN32)
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    const Result<InputFile> pipe = InputFile::open(dir / "pipe"); // would wait for a writer
    ASSERT_FALSE(pipe.ok());
    EXPECT_NE(pipe.error().find("it is not a regular file"), std::string::npos);
#endif
}
