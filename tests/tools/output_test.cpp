// Where voxarel-render puts its picture: the rules of a file written all or nothing (links,
// modes, signals and the file size limit in the middle of a write, long names, places that are
// no file), standard output, and the command-line checks around them. The renderer runs as a
// child process, as a user runs it; the program's save goes through the same file rules (one
// case in ui_test.cpp shows it).

#include "Process.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

std::string text(const fs::path& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

/// "exit 1", "signal 15": how a run ended, as a test failure should show it.
std::string describe(const ProcessResult& r) {
    if (r.timedOut)
        return "timed out";
    if (r.signal != 0)
        return "signal " + std::to_string(r.signal);
    return "exit " + std::to_string(r.exitCode);
}

/// Whether the file holds exactly the bytes; on failure, where they first differ.
::testing::AssertionResult holds(const fs::path& path, const Bytes& expected) {
    const Bytes actual = readFile(path);
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << path << " holds " << actual.size() << " bytes, " << expected.size()
           << " expected, first difference at byte " << (diff.first - actual.begin());
}

/// Names each case of a table by its name field.
struct ByName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& p) const {
        return p.param.name;
    }
};

bool isTemporary(const std::string& name) {
    return name.rfind(".vx", 0) == 0 && name.size() > 4 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

/// A folder with a mask; renders into it, standard output going to a file of its own.
class Rendering : public ::testing::Test {
protected:
    TempDir dir;
    TempDir logs;
    const fs::path mask =
        writeFile(dir / "mask.bmp",
                  bmp24(greyPicture(120, 40, [](int x, int y) { return (x + y) % 256; }).view()));
    const fs::path captured = logs / "stdout";

    /// The arguments of a render of the mask (or another one) to out with a random tile.
    std::vector<std::string> argsFor(const fs::path& out, const fs::path& from = {}) const {
        return {"--quiet",   "-y", "--random-tile", "64x64", (from.empty() ? mask : from).string(),
                out.string()};
    }
    ProcessOptions options(ProcessOptions o = {}) const {
        if (o.outputFile.empty())
            o.outputFile = captured;
        return o;
    }
    ProcessResult run(const std::vector<std::string>& args, ProcessOptions o = {}) {
        return runProcess(VOXAREL_RENDER_PATH, args, options(std::move(o)));
    }
    /// The picture as written to a plain new file, for comparisons.
    Bytes reference() {
        TempDir elsewhere;
        const ProcessResult r = run(argsFor(elsewhere / "reference.bmp"));
        EXPECT_EQ(describe(r), "exit 0") << r.err;
        return readFile(elsewhere / "reference.bmp");
    }
};

constexpr unsigned Nobody = 65534;

/// True when any user may run the program: it and every folder above it let others in. A
/// clone inside a private folder (mktemp -d) does not.
bool othersCanRun(const fs::path& program) {
    for (fs::path p = program; !p.empty(); p = p.parent_path()) {
        struct stat info {};
        if (::stat(p.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return false;
        if (p == p.parent_path())
            break;
    }
    return true;
}

/// An existing file of the folder, owned by owner (0: the superuser, or Nobody) with a mode.
fs::path existing(const fs::path& dir, const std::string& name, unsigned owner, fs::perms mode) {
    // Anyone may add files to the folder: only the file's own mode decides.
    fs::permissions(dir, fs::perms::all);
    const fs::path file = writeFile(dir / name, std::string("precious"));
    EXPECT_EQ(::chown(file.c_str(), owner, owner == 0 ? 0 : Nobody), 0);
    fs::permissions(file, mode);
    return file;
}

/**
 * One rule of the file written all or nothing: the scene it is tried in (the folder's files,
 * links and modes; the OUT it gives), who renders and under what limit or signal, and how the
 * render must end. Every case also checks that no temporary file is left anywhere, and that a
 * refusal is one line.
 */
struct FileRule {
    const char* name;
    std::function<fs::path(const fs::path& dir)> scene;
    std::string outcome;            ///< "exit 0", "exit 1", "signal 15"
    const char* receives = nullptr; ///< the file, in the folder, that gets the picture
    const char* says = nullptr;     ///< in the message of a refusal
    std::function<void(const fs::path& dir)> also = {}; ///< what else must hold afterwards
    unsigned user = 0;                                  ///< Nobody: rendered as another user
    bool asSuperuser = false;                           ///< a case of the superuser's own rules
    bool bigPicture = false; ///< a picture of 600 MB, long enough to interrupt
    std::uint64_t fileSizeLimit = 0;
    int signal = 0; ///< sent once the temporary file is being written
};

void PrintTo(const FileRule& c, std::ostream* os) {
    *os << c.name;
}

/// The file holds what it held before the render.
std::function<void(const fs::path&)> keeps(const char* file, const std::string& contents) {
    return [file, contents](const fs::path& dir) { EXPECT_EQ(text(dir / file), contents); };
}

/// A link stays a link, leading where it led.
std::function<void(const fs::path&)> linkStays(const char* link, const char* leadsTo) {
    return [link, leadsTo](const fs::path& dir) {
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(dir / link)));
        EXPECT_EQ(fs::read_symlink(dir / link), fs::path(leadsTo));
    };
}

using fs::perms;
constexpr perms Kept = perms::owner_read | perms::owner_write | perms::group_read;

/// A link in the folder to a file, which exists with mode Kept when exists.
std::function<fs::path(const fs::path&)> linkScene(const char* link, const char* leadsTo,
                                                   const char* file, bool exists) {
    return [=](const fs::path& dir) {
        fs::create_directories(dir / "pictures");
        if (exists) {
            writeFile(dir / file, std::string("the old picture"));
            fs::permissions(dir / file, Kept);
        }
        fs::create_directories((dir / link).parent_path());
        fs::create_symlink(leadsTo, dir / link);
        return dir / link;
    };
}

/// The file exists with mode Kept afterwards.
std::function<void(const fs::path&)> modeKept(const char* file) {
    return [file](const fs::path& dir) { EXPECT_EQ(fs::status(dir / file).permissions(), Kept); };
}

/// A file of the folder owned by owner with mode; the render runs as the superuser or Nobody.
FileRule permissionRule(const char* name, perms mode, bool ownedByCaller, bool asSuperuser,
                        bool refused) {
    const unsigned caller = asSuperuser ? 0 : Nobody;
    const unsigned owner = ownedByCaller ? caller : (caller == 0 ? Nobody : 0);
    FileRule rule{name,
                  [=](const fs::path& dir) { return existing(dir, "out.bmp", owner, mode); },
                  refused ? "exit 1" : "exit 0",
                  refused ? nullptr : "out.bmp",
                  refused ? "\": Permission denied." : nullptr,
                  [=](const fs::path& dir) {
                      if (refused) {
                          EXPECT_EQ(text(dir / "out.bmp"), "precious");
                      }
                      EXPECT_EQ(fs::status(dir / "out.bmp").permissions(), mode);
                  }};
    rule.user = caller;
    rule.asSuperuser = true; // setting owners needs the superuser
    return rule;
}

const FileRule FileRules[] = {
    // A new file.
    {"ANewFile", [](const fs::path& dir) { return dir / "out.bmp"; }, "exit 0", "out.bmp"},
    // A link is followed: the file it leads to is replaced, or created, and the link stays.
    {"LinkToAFileBesideIt", linkScene("out.bmp", "target.bmp", "target.bmp", true), "exit 0",
     "target.bmp", nullptr,
     [](const fs::path& dir) {
         linkStays("out.bmp", "target.bmp")(dir);
         modeKept("target.bmp")(dir);
     }},
    {"LinkToAFileInAnotherFolder",
     linkScene("out.bmp", "pictures/target.bmp", "pictures/target.bmp", true), "exit 0",
     "pictures/target.bmp", nullptr, linkStays("out.bmp", "pictures/target.bmp")},
    {"LinkFromASubfolderUpwards", linkScene("links/out.bmp", "../target.bmp", "target.bmp", true),
     "exit 0", "target.bmp", nullptr, linkStays("links/out.bmp", "../target.bmp")},
    {"DanglingLinkCreatesItsTarget", linkScene("out.bmp", "new.bmp", "new.bmp", false), "exit 0",
     "new.bmp", nullptr, linkStays("out.bmp", "new.bmp")},
    {"DanglingLinkIntoAnotherFolder",
     linkScene("out.bmp", "pictures/new.bmp", "pictures/new.bmp", false), "exit 0",
     "pictures/new.bmp", nullptr, linkStays("out.bmp", "pictures/new.bmp")},
    {"ChainOfLinksIsFollowedToTheEnd",
     [](const fs::path& dir) {
         writeFile(dir / "target.bmp", std::string("old"));
         fs::create_symlink("target.bmp", dir / "middle.bmp");
         fs::create_symlink("middle.bmp", dir / "out.bmp");
         return dir / "out.bmp";
     },
     "exit 0", "target.bmp", nullptr,
     [](const fs::path& dir) {
         linkStays("out.bmp", "middle.bmp")(dir);
         linkStays("middle.bmp", "target.bmp")(dir);
     }},
    {"LoopOfLinksIsRefused",
     [](const fs::path& dir) {
         fs::create_symlink("b.bmp", dir / "a.bmp");
         fs::create_symlink("a.bmp", dir / "b.bmp");
         return dir / "a.bmp";
     },
     "exit 1", nullptr, "symbolic links", linkStays("a.bmp", "b.bmp")},
    // Places that are no file to replace, or that cannot be reached.
    {"InAMissingFolder", [](const fs::path& dir) { return dir / "missing" / "out.bmp"; }, "exit 1",
     nullptr, "No such file or directory"},
    {"AFolder",
     [](const fs::path& dir) {
         fs::create_directory(dir / "folder");
         return dir / "folder";
     },
     "exit 1", nullptr, "it is a folder",
     [](const fs::path& dir) { EXPECT_TRUE(fs::is_empty(dir / "folder")); }},
    {"InsideAFile",
     [](const fs::path& dir) {
         writeFile(dir / "keep.bmp", std::string("precious"));
         return dir / "keep.bmp" / "out.bmp";
     },
     "exit 1", nullptr, "Not a directory", keeps("keep.bmp", "precious")},
    // Names as long as the folder allows.
    {"NameOfTheLongestLength",
     [](const fs::path& dir) {
         const long limit = pathconf(dir.c_str(), _PC_NAME_MAX);
         return dir / (std::string(std::size_t(limit) - 4, 'x') + ".bmp");
     },
     "exit 0"},
    // An existing file is replaced only if its mode lets the caller write it; the superuser,
    // whom the system never refuses, is refused a file that no one may write.
    permissionRule("SuperuserReadOnlyForAll",
                   perms::owner_read | perms::group_read | perms::others_read, false, true, true),
    permissionRule("SuperuserNoPermissionsAtAll", perms::none, true, true, true),
    permissionRule("SuperuserOnlyOthersMayWrite", perms::owner_read | perms::others_write, true,
                   true, false),
    permissionRule("SuperuserOwnerMayWrite", perms::owner_read | perms::owner_write, false, true,
                   false),
    permissionRule("UserOwnFileReadOnly", perms::owner_read | perms::group_read, true, false, true),
    permissionRule("UserOwnFileWritable", perms::owner_read | perms::owner_write, true, false,
                   false),
    permissionRule("UserOthersFileOnlyOwnerMayWrite",
                   perms::owner_read | perms::owner_write | perms::others_read, false, false, true),
    permissionRule("UserOthersFileOthersMayWrite",
                   perms::owner_read | perms::others_read | perms::others_write, false, false,
                   false),
};

/// The rules of the middle of a write: a big picture, stopped by a limit or a signal.
FileRule interrupted(const char* name, int signal, std::uint64_t fileSizeLimit) {
    FileRule rule{name,
                  [](const fs::path& dir) {
                      return writeFile(dir / "out.bmp", std::string("the old picture"));
                  },
                  signal ? "signal " + std::to_string(signal) : "exit 1",
                  nullptr,
                  signal ? nullptr : "File too large.",
                  keeps("out.bmp", "the old picture")};
    rule.bigPicture = true;
    rule.signal = signal;
    rule.fileSizeLimit = fileSizeLimit;
    return rule;
}

const FileRule WriteRules[] = {
    // A signal in the middle of a big write ends the renderer as that signal does; the old
    // file is untouched.
    interrupted("SIGTERM", SIGTERM, 0),
    interrupted("SIGINT", SIGINT, 0),
    interrupted("SIGHUP", SIGHUP, 0),
    // The timers' signals end a process as well, when nothing asked for them (timeout -s ALRM).
    interrupted("SIGALRM", SIGALRM, 0),
    interrupted("SIGVTALRM", SIGVTALRM, 0),
    // The file size limit is an error with the system's reason, not the end of the renderer.
    interrupted("FileSizeLimit", 0, 1 << 20),
};

class FileWriting : public Rendering, public ::testing::WithParamInterface<FileRule> {};

/// Waits until a temporary file in the folder holds some of the picture, while child runs.
::testing::AssertionResult writing(const fs::path& dir, ChildProcess& child) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::error_code ec;
            if (isTemporary(entry.path().filename().string()) &&
                fs::file_size(entry.path(), ec) > 0 && !ec)
                return ::testing::AssertionSuccess();
        }
        if (!child.running())
            return ::testing::AssertionFailure() << "the renderer ended before writing";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionFailure() << "no temporary file within a minute";
}

} // namespace

TEST_P(FileWriting, FollowsTheRulesOfAFileWrittenAllOrNothing) {
    const FileRule& c = GetParam();
    if (c.asSuperuser && geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to set owners and run as another user";
    if (c.user != 0 && !othersCanRun(VOXAREL_RENDER_PATH))
        GTEST_SKIP() << "another user cannot reach the renderer from this build folder";
    const Bytes expected = c.receives ? reference() : Bytes();
    const fs::path out = c.scene(dir.path());
    const fs::path from =
        c.bigPicture ? writeFile(dir / "big.bmp", runLengthStub(20000, 10000)) : fs::path();
    ProcessOptions o = options();
    o.user = c.user;
    o.fileSizeLimit = c.fileSizeLimit;
    ChildProcess child = startProcess(VOXAREL_RENDER_PATH, argsFor(out, from), o);
    ASSERT_TRUE(child.started());
    if (c.signal != 0) {
        ASSERT_TRUE(writing(dir.path(), child));
        child.signal(c.signal);
    }
    const ProcessResult r = child.wait();
    EXPECT_EQ(describe(r), c.outcome) << r.err;
    if (c.says) {
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    if (c.receives) {
        EXPECT_TRUE(holds(dir / c.receives, expected));
    }
    if (c.outcome == "exit 0") {
        EXPECT_TRUE(fs::is_regular_file(out)) << out;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_FALSE(isTemporary(entry.path().filename().string())) << entry.path();
    if (c.also)
        c.also(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Places, FileWriting, ::testing::ValuesIn(FileRules), ByName());
INSTANTIATE_TEST_SUITE_P(Interrupted, FileWriting, ::testing::ValuesIn(WriteRules), ByName());

namespace {

// The names of standard output write to it, as '-' does; a link that merely looks like one
// is followed like any other.

struct StandardOutputCase {
    const char* name;
    std::string out; ///< "@": the very file standard output goes to; "dir:": in the folder
    bool toStandardOutput;
};

void PrintTo(const StandardOutputCase& c, std::ostream* os) {
    *os << c.name;
}

class StandardOutputName : public Rendering,
                           public ::testing::WithParamInterface<StandardOutputCase> {};

TEST_P(StandardOutputName, WritesToStandardOutputOnlyForItsOwnNames) {
    const StandardOutputCase& c = GetParam();
    const Bytes expected = reference();
    fs::create_directories(dir / "dev");
    fs::create_symlink("../real.bmp", dir / "dev" / "stdout");
    fs::path out = c.out;
    if (c.out == "@")
        out = captured;
    else if (c.out.rfind("dir:", 0) == 0)
        out = dir / c.out.substr(4);

    const ProcessResult r = run(argsFor(out));
    EXPECT_EQ(describe(r), "exit 0") << r.err;
    if (c.toStandardOutput) {
        EXPECT_TRUE(holds(captured, expected));
        EXPECT_FALSE(fs::exists(dir / "real.bmp"));
    } else {
        EXPECT_TRUE(readFile(captured).empty());
        EXPECT_TRUE(holds(dir / "real.bmp", expected));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "dev" / "stdout")));
    }
    // The system's own names are never replaced. A renderer that did replace /dev/stdout
    // would break every later command of the machine: the link is put back before failing.
    for (const char* name : {"/dev/stdout", "/dev/fd"}) {
        const fs::path link(name);
        if (fs::is_regular_file(fs::symlink_status(link))) {
            ADD_FAILURE() << name << " was replaced by a regular file; putting the link back";
            fs::remove(link);
            fs::create_symlink(link == "/dev/fd" ? "/proc/self/fd" : "/proc/self/fd/1", link);
        }
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << name;
    }
    for (const std::string& name : logs.entries())
        EXPECT_FALSE(isTemporary(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, StandardOutputName,
    ::testing::Values(StandardOutputCase{"DevStdout", "/dev/stdout", true},
                      StandardOutputCase{"DevFd1", "/dev/fd/1", true},
                      StandardOutputCase{"ProcSelfFd1", "/proc/self/fd/1", true},
                      StandardOutputCase{"UncleanDevStdout", "/dev//./stdout", true},
                      StandardOutputCase{"TheFileStandardOutputGoesTo", "@", true},
                      StandardOutputCase{"ALinkNamedStdoutInAFolder", "dir:dev/stdout", false}),
    ByName());

// The command line.

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class Refused : public Rendering, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Refused, AsAUsageError) {
    const UsageCase& c = GetParam();
    const ProcessResult r = run(c.args);
    EXPECT_EQ(describe(r), "exit 2");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(readFile(captured).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, Refused,
    ::testing::Values(
        UsageCase{"NegativeSeed",
                  {"--random-tile", "64x64", "--seed", "-1", "m", "o"},
                  "the seed must be a whole number from 0 to 18446744073709551615, not \"-1\""},
        UsageCase{"SeedPast64Bits",
                  {"--random-tile", "64x64", "--seed", "100000000000000000000000", "m", "o"},
                  "not \"100000000000000000000000\""},
        UsageCase{"SeedOneAbove64Bits",
                  {"--random-tile", "64x64", "--seed", "18446744073709551616", "m", "o"},
                  "not \"18446744073709551616\""},
        UsageCase{"SeedWithAPlusSign",
                  {"--random-tile", "64x64", "--seed", "+5", "m", "o"},
                  "not \"+5\""},
        UsageCase{"SeedInHexadecimal",
                  {"--random-tile", "64x64", "--seed", "0x10", "m", "o"},
                  "not \"0x10\""},
        UsageCase{"UnknownFormat",
                  {"--format", "gif", "t", "m", "o"},
                  "the format must be bmp, png, ppm, pam or y4m, not \"gif\""},
        UsageCase{"FormatWithControlBytes",
                  {"--format", "x\x1b]0;title\x07", "t", "m", "o"},
                  "not \"x\\x1B]0;title\\x07\""}),
    ByName());

TEST_F(Rendering, TheLargestSeedIsAccepted) {
    const ProcessResult r =
        run({"--quiet", "--random-tile", "64x64", "--seed", "18446744073709551615", mask.string(),
             (dir / "out.bmp").string()});
    EXPECT_EQ(describe(r), "exit 0") << r.err;
}

TEST_F(Rendering, NumbersWithLeadingZerosAreTheNumbers) {
    // --seed 007 is seed 7, as --level 03 is level 3.
    const auto picture = [&](const char* seed, const char* level) {
        const ProcessResult r = run({"--quiet", "--random-tile", "64x64", "--seed", seed, "--level",
                                     level, "--format", "ppm", mask.string(), "-"});
        EXPECT_EQ(describe(r), "exit 0") << r.err;
        return readFile(captured);
    };
    const Bytes plain = picture("7", "3");
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(picture("007", "03"), plain);
}

class FormatName : public Rendering, public ::testing::WithParamInterface<const char*> {};

TEST_P(FormatName, IsReadInAnyCase) {
    const ProcessResult r =
        run({"--quiet", "--random-tile", "64x64", "--format", GetParam(), mask.string(), "-"});
    EXPECT_EQ(describe(r), "exit 0") << r.err;
    const Bytes written = readFile(captured);
    ASSERT_GE(written.size(), 8u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatName, ::testing::Values("png", "PNG", "Png", "pNG"),
                         [](const auto& p) { return std::string(p.param); });

class Information : public Rendering, public ::testing::WithParamInterface<const char*> {};

TEST_P(Information, ReportsAWriteTheSystemRefuses) {
    ProcessOptions full;
    full.outputFile = "/dev/full";
    const ProcessResult r = run({GetParam()}, full);
    EXPECT_EQ(describe(r), "exit 1");
    EXPECT_EQ(r.err, "voxarel-render: Cannot write to standard output: No space left on device.\n");
}

INSTANTIATE_TEST_SUITE_P(Options, Information, ::testing::Values("--help", "--version"),
                         [](const auto& p) { return std::string(p.param + 2); });

// Every message built from a name shows its control bytes escaped, on one line.

struct NameCase {
    const char* name;
    std::string file;
    bool asOut;    ///< else as the mask
    bool isFolder; ///< made as a folder before the run
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlBytes : public Rendering, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ControlBytes, AreEscapedInTheMessage) {
    const NameCase& c = GetParam();
    const fs::path named = dir / c.file;
    if (c.isFolder)
        fs::create_directory(named);
    const ProcessResult r = run(c.asOut ? argsFor(named) : argsFor(dir / "out.bmp", named));
    EXPECT_EQ(describe(r), "exit 1");
    const std::string message = r.err;
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.back(), '\n');
    EXPECT_TRUE(std::none_of(message.begin(), message.end() - 1, [](char ch) {
        return (unsigned char)ch < 0x20 || ch == 0x7f;
    })) << message;
    EXPECT_NE(message.find("\\x1B"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ControlBytes,
    ::testing::Values(NameCase{"OutInAMissingFolder", "a\x1b]0;title\x07\n/out.bmp", true, false},
                      NameCase{"OutThatIsAFolder", "f\x1b[2J\n", true, true},
                      NameCase{"MissingMask", "m\x1b[31m\n.bmp", false, false}),
    ByName());

TEST_F(Rendering, ABidirectionalControlInANameIsEscaped) {
    // "mask\u202Egnp.bmp" would show on a terminal as "maskpmb.png", and the rest of the
    // line backwards.
    const ProcessResult r = run(argsFor(dir / "out.bmp", dir / "mask\xE2\x80\xAEgnp.bmp"));
    EXPECT_EQ(describe(r), "exit 1");
    EXPECT_EQ(r.err.find("\xE2\x80\xAE"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("mask\\xE2\\x80\\xAEgnp.bmp"), std::string::npos) << r.err;
}

} // namespace
