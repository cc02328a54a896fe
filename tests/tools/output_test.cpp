// Where voxarel-render puts its picture: links, standard output, files it may not replace,
// signals and the file size limit in the middle of a write, long names, and the command-line
// checks around them. The renderer runs as a child process, as a user runs it.

#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

/// How the child runs: where its output goes, its file size limit, its user.
struct ChildSetup {
    fs::path standardOutput = "/dev/null";
    fs::path standardError = "/dev/null";
    rlim_t fileSizeLimit = RLIM_INFINITY;
    uid_t user = 0; ///< 0: the tests' own user
};

/// Starts voxarel-render with the arguments; the child's signals start at their defaults.
pid_t start(const std::vector<std::string>& args, const ChildSetup& setup) {
    std::vector<std::string> all{VOXAREL_RENDER_PATH, "-y"}; // the tests replace their files
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = setup.standardOutput.string(), err = setup.standardError.string();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The child: only calls that are safe after fork() until exec.
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0)
        _exit(125);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE})
        signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (setup.fileSizeLimit != RLIM_INFINITY) {
        const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(125);
    }
    if (setup.user != 0 &&
        (setgroups(0, nullptr) != 0 || setgid(setup.user) != 0 || setuid(setup.user) != 0))
        _exit(125);
    execv(argv[0], argv.data());
    _exit(125);
}

/// The child's wait status.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string text(const fs::path& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

/// "exit 1", "signal 15": a wait status as a test failure should show it.
std::string describe(int status) {
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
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

/// A folder with a mask; renders into it and keeps the child's stdout and stderr aside.
class Rendering : public ::testing::Test {
protected:
    TempDir dir;
    TempDir logs;
    const fs::path mask =
        writeFile(dir / "mask.bmp",
                  bmp24(greyPicture(120, 40, [](int x, int y) { return (x + y) % 256; }).view()));
    const fs::path captured = logs / "stdout";
    const fs::path errors = logs / "stderr";

    /// The arguments of a render of the mask to out with a random tile.
    std::vector<std::string> argsFor(const fs::path& out, const fs::path& from = {}) const {
        return {"--quiet", "--random-tile", "64x64", (from.empty() ? mask : from).string(),
                out.string()};
    }
    int run(const std::vector<std::string>& args, ChildSetup setup = {}) {
        setup.standardOutput =
            setup.standardOutput == "/dev/null" ? captured : setup.standardOutput;
        setup.standardError = errors;
        return waitFor(start(args, setup));
    }
    /// The picture as written to a plain new file, for comparisons.
    Bytes reference() {
        TempDir elsewhere;
        EXPECT_EQ(describe(run(argsFor(elsewhere / "reference.bmp"))), "exit 0") << text(errors);
        return readFile(elsewhere / "reference.bmp");
    }
};

// A link is followed: the file it leads to is replaced, or created, and the link stays.

struct LinkCase {
    const char* name;
    const char* link;    ///< the link given as OUT, in the folder
    const char* leadsTo; ///< what the link says
    const char* file;    ///< the file that must receive the picture
    bool fileExists;     ///< it exists before, with its own mode
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkedOutput : public Rendering, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedOutput, ReplacesWhatTheLinkLeadsToAndKeepsTheLink) {
    const LinkCase& c = GetParam();
    const Bytes expected = reference();
    fs::create_directories(dir / "pictures");
    const fs::path file = dir / c.file;
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    if (c.fileExists) {
        writeFile(file, std::string("the old picture"));
        fs::permissions(file, mode);
    }
    fs::create_directories((dir / c.link).parent_path());
    fs::create_symlink(c.leadsTo, dir / c.link);

    EXPECT_EQ(describe(run(argsFor(dir / c.link))), "exit 0") << text(errors);
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(dir / c.link)));
    EXPECT_EQ(fs::read_symlink(dir / c.link), fs::path(c.leadsTo));
    EXPECT_TRUE(holds(file, expected));
    if (c.fileExists) {
        EXPECT_EQ(fs::status(file).permissions(), mode);
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_FALSE(isTemporary(entry.path().filename().string())) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedOutput,
    ::testing::Values(LinkCase{"ToAFileBesideIt", "out.bmp", "target.bmp", "target.bmp", true},
                      LinkCase{"ToAFileInAnotherFolder", "out.bmp", "pictures/target.bmp",
                               "pictures/target.bmp", true},
                      LinkCase{"FromASubfolderUpwards", "links/out.bmp", "../target.bmp",
                               "target.bmp", true},
                      LinkCase{"DanglingCreatesItsTarget", "out.bmp", "new.bmp", "new.bmp", false},
                      LinkCase{"DanglingIntoAnotherFolder", "out.bmp", "pictures/new.bmp",
                               "pictures/new.bmp", false}),
    ByName());

class ChainedLink : public Rendering {};

TEST_F(ChainedLink, IsFollowedToTheEnd) {
    const Bytes expected = reference();
    writeFile(dir / "target.bmp", std::string("old"));
    fs::create_symlink("target.bmp", dir / "middle.bmp");
    fs::create_symlink("middle.bmp", dir / "out.bmp");
    EXPECT_EQ(describe(run(argsFor(dir / "out.bmp"))), "exit 0") << text(errors);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "out.bmp")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "middle.bmp")));
    EXPECT_TRUE(holds(dir / "target.bmp", expected));
}

TEST_F(ChainedLink, ALoopOfLinksIsRefused) {
    fs::create_symlink("b.bmp", dir / "a.bmp");
    fs::create_symlink("a.bmp", dir / "b.bmp");
    EXPECT_EQ(describe(run(argsFor(dir / "a.bmp"))), "exit 1");
    EXPECT_NE(text(errors).find("symbolic links"), std::string::npos) << text(errors);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "a.bmp")));
}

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

    EXPECT_EQ(describe(run(argsFor(out))), "exit 0") << text(errors);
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

// An existing file is replaced only if its mode lets the caller write it; the superuser, whom
// the system never refuses, is refused a file that no one may write.

struct PermissionCase {
    const char* name;
    fs::perms mode;
    bool ownedByCaller; ///< else owned by another user
    bool asSuperuser;   ///< else run as "nobody"
    bool refused;
};

void PrintTo(const PermissionCase& c, std::ostream* os) {
    *os << c.name;
}

class ExistingFile : public Rendering, public ::testing::WithParamInterface<PermissionCase> {};

constexpr uid_t Nobody = 65534;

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

TEST_P(ExistingFile, IsReplacedOnlyWhenItsModeAllowsWriting) {
    const PermissionCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to set owners and run as another user";
    if (!c.asSuperuser && !othersCanRun(VOXAREL_RENDER_PATH))
        GTEST_SKIP() << "another user cannot reach the renderer from this build folder";
    const uid_t caller = c.asSuperuser ? 0 : Nobody;
    // Anyone may add files to the folder: only the file's own mode decides.
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path out = writeFile(dir / "out.bmp", std::string("precious"));
    const uid_t owner = c.ownedByCaller ? caller : (caller == 0 ? Nobody : 0);
    ASSERT_EQ(chown(out.c_str(), owner, owner == 0 ? 0 : gid_t(Nobody)), 0);
    fs::permissions(out, c.mode);
    const Bytes expected = reference();

    ChildSetup setup;
    setup.user = caller;
    const int status = run(argsFor(out), setup);
    if (c.refused) {
        EXPECT_EQ(describe(status), "exit 1");
        const std::string message = text(errors);
        EXPECT_NE(message.find("Cannot write \"" + out.string() + "\": Permission denied."),
                  std::string::npos)
            << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_EQ(text(out), "precious");
    } else {
        EXPECT_EQ(describe(status), "exit 0") << text(errors);
        EXPECT_TRUE(holds(out, expected));
    }
    EXPECT_EQ(fs::status(out).permissions(), c.mode);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"mask.bmp", "out.bmp"}));
}

using fs::perms;
INSTANTIATE_TEST_SUITE_P(
    Modes, ExistingFile,
    ::testing::Values(PermissionCase{"SuperuserReadOnlyForAll",
                                     perms::owner_read | perms::group_read | perms::others_read,
                                     false, true, true},
                      PermissionCase{"SuperuserNoPermissionsAtAll", perms::none, true, true, true},
                      PermissionCase{"SuperuserOnlyOthersMayWrite",
                                     perms::owner_read | perms::others_write, true, true, false},
                      PermissionCase{"SuperuserOwnerMayWrite",
                                     perms::owner_read | perms::owner_write, false, true, false},
                      PermissionCase{"UserOwnFileReadOnly", perms::owner_read | perms::group_read,
                                     true, false, true},
                      PermissionCase{"UserOwnFileWritable", perms::owner_read | perms::owner_write,
                                     true, false, false},
                      PermissionCase{"UserOthersFileOnlyOwnerMayWrite",
                                     perms::owner_read | perms::owner_write | perms::others_read,
                                     false, false, true},
                      PermissionCase{"UserOthersFileOthersMayWrite",
                                     perms::owner_read | perms::others_read | perms::others_write,
                                     false, false, false}),
    ByName());

// A signal in the middle of a big write ends the renderer as that signal does, and no
// temporary file stays; the old file is untouched.

class Interrupted : public Rendering, public ::testing::WithParamInterface<int> {};

TEST_P(Interrupted, LeavesNoTemporaryFileAndEndsByTheSignal) {
    const int signal = GetParam();
    // A mask of a few bytes that makes a picture of 600 MB: long enough to interrupt.
    const fs::path big = writeFile(dir / "big.bmp", runLengthStub(20000, 10000));
    const fs::path out = writeFile(dir / "out.bmp", std::string("the old picture"));
    ChildSetup setup;
    setup.standardOutput = captured;
    setup.standardError = errors;
    const pid_t child = start(argsFor(out, big), setup);

    // Waits for the temporary file to appear with some of the picture in it.
    bool writing = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing && std::chrono::steady_clock::now() < giveUp) {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            std::error_code ec;
            if (isTemporary(entry.path().filename().string()) &&
                fs::file_size(entry.path(), ec) > 0 && !ec)
                writing = true;
        }
        int status = 0;
        if (!writing && waitpid(child, &status, WNOHANG) == child)
            FAIL() << "the renderer ended before writing: " << describe(status) << " "
                   << text(errors);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(writing);
    ASSERT_EQ(kill(child, signal), 0);
    EXPECT_EQ(describe(waitFor(child)), "signal " + std::to_string(signal));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.bmp", "mask.bmp", "out.bmp"}));
    EXPECT_EQ(text(out), "the old picture");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& p) {
                             return std::string(p.param == SIGTERM  ? "SIGTERM"
                                                : p.param == SIGINT ? "SIGINT"
                                                                    : "SIGHUP");
                         });

TEST_F(Rendering, TheFileSizeLimitIsAnErrorThatLeavesNoTemporaryFile) {
    const fs::path big = writeFile(dir / "big.bmp", runLengthStub(2000, 1000));
    const fs::path out = writeFile(dir / "out.bmp", std::string("the old picture"));
    ChildSetup setup;
    setup.fileSizeLimit = 1 << 20; // ulimit -f 1024
    EXPECT_EQ(describe(run(argsFor(out, big), setup)), "exit 1");
    EXPECT_EQ(text(errors),
              "voxarel-render: Cannot write \"" + out.string() + "\": File too large.\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.bmp", "mask.bmp", "out.bmp"}));
    EXPECT_EQ(text(out), "the old picture");
}

TEST_F(Rendering, NamesUpToTheFoldersLimitCanBeWritten) {
    const Bytes expected = reference();
    const long limit = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 8);
    for (const long length : {limit - 1, limit}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(std::size_t(length) - 4, 'x') + ".bmp";
        EXPECT_EQ(describe(run(argsFor(dir / name))), "exit 0") << text(errors);
        EXPECT_TRUE(holds(dir / name, expected));
        fs::remove(dir / name);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"mask.bmp"});
    }
}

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
    EXPECT_EQ(describe(run(c.args)), "exit 2");
    EXPECT_NE(text(errors).find(c.says), std::string::npos) << text(errors);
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
    EXPECT_EQ(describe(run({"--quiet", "--random-tile", "64x64", "--seed", "18446744073709551615",
                            mask.string(), (dir / "out.bmp").string()})),
              "exit 0")
        << text(errors);
}

class FormatName : public Rendering, public ::testing::WithParamInterface<const char*> {};

TEST_P(FormatName, IsReadInAnyCase) {
    EXPECT_EQ(describe(run({"--quiet", "--random-tile", "64x64", "--format", GetParam(),
                            mask.string(), "-"})),
              "exit 0")
        << text(errors);
    const Bytes written = readFile(captured);
    ASSERT_GE(written.size(), 8u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatName, ::testing::Values("png", "PNG", "Png", "pNG"),
                         [](const auto& p) { return std::string(p.param); });

class Information : public Rendering, public ::testing::WithParamInterface<const char*> {};

TEST_P(Information, ReportsAWriteTheSystemRefuses) {
    ChildSetup setup;
    setup.standardOutput = "/dev/full";
    EXPECT_EQ(describe(run({GetParam()}, setup)), "exit 1");
    EXPECT_EQ(text(errors),
              "voxarel-render: Cannot write to standard output: No space left on device.\n");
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
    EXPECT_EQ(describe(run(c.asOut ? argsFor(named) : argsFor(dir / "out.bmp", named))), "exit 1");
    const std::string message = text(errors);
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

} // namespace
