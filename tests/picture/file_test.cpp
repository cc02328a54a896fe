#include "BmpCodec.h"
#include "AtomicFile.h"
#include "InputFile.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace voxarel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class Saving : public ::testing::Test {
protected:
    TempDir dir;
    const Surface picture = namedTile(40, 2);
};

} // namespace

TEST_F(Saving, ReplacesAnExistingFileAndKeepsItsPermissions) {
    const auto path = writeFile(dir / "old.bmp", std::string("old contents"));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(writeBmp(picture.view(), path), "");
    EXPECT_EQ(readFile(path).size(), bmp24(picture.view()).size());
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.bmp"});
}

TEST_F(Saving, FailedSaveLeavesNothingBehind) {
    writeFile(dir / "keep.bmp", std::string("precious"));
    fs::create_directory(dir / "folder");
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
        const std::string error = writeBmp(picture.view(), c.target);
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
    for (const fs::path& target : {dir / "pipe", fs::path("/dev/null")}) {
        const std::string error = writeBmp(picture.view(), target);
        EXPECT_NE(error.find("it is not a regular file"), std::string::npos) << error;
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe"});
}

TEST_F(Saving, AWriteTheSystemRefusesNamesItsReasonAndKeepsTheOldFile) {
    // A file size limit makes the system refuse the write part-way, as a full disk would.
    const auto path = writeFile(dir / "out.bmp", std::string("previous picture"));
    const Surface big = namedTile(200, 200);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = writeBmp(big.view(), path);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(readFile(path), Bytes({'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'p', 'i', 'c',
                                     't', 'u', 'r', 'e'}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bmp"});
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
