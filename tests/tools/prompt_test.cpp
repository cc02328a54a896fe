// voxarel-render at a shell prompt: usage errors, help and version, output files that exist
// already, and a picture sent to a terminal. The renderer runs as a child process, its streams
// on pipes or on a pseudo-terminal as at a prompt.

#include "Process.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::size_t lines(const std::string& text) {
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

/// A PGM stream of frames of 40 x 20 pixels, back to back, as ffmpeg writes them to a pipe.
Bytes pgmFrames(int count) {
    Bytes stream;
    for (int n = 1; n <= count; ++n) {
        const std::string header = "P5\n40 20\n255\n";
        stream.insert(stream.end(), header.begin(), header.end());
        for (int i = 0; i < 40 * 20; ++i)
            stream.push_back(std::uint8_t((i * 7 + n * 40) % 256));
    }
    return stream;
}

const char* const Earlier = "an earlier picture";

/// A folder with a tile, a mask, a three-frame depth video and a file that is no picture;
/// runs the renderer there, as a user does, without -y.
class Prompt : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "tile.bmp", bmp24(namedTile(60, 17).view()));
        writeFile(dir / "mask.bmp",
                  bmp24(greyPicture(90, 40, [](int x, int y) { return (x ^ y) & 0xFF; }).view()));
        writeFile(dir / "video.pgm", pgmFrames(3));
        writeFile(dir / "broken.bmp", std::string("not a picture"));
    }
    ProcessResult run(const std::vector<std::string>& args, ProcessOptions o = {}) const {
        o.workingDirectory = dir.path();
        return runProcess(VOXAREL_RENDER_PATH, args, o);
    }
    /// True when the file still holds what the test put there.
    bool untouched(const std::string& name) const {
        const Bytes bytes = readFile(dir / name);
        return std::string(bytes.begin(), bytes.end()) == Earlier;
    }
    TempDir dir;
};

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* says; ///< what the one line says of the fault
};

void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.name;
}

class UsageErrors : public Prompt, public ::testing::WithParamInterface<UsageCase> {};

} // namespace

TEST_P(UsageErrors, OneLineInTheRenderersWordsThenWhereToReadMore) {
    const UsageCase& c = GetParam();
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines(r.err), 2u) << r.err;
    EXPECT_EQ(r.err.rfind("voxarel-render: ", 0), 0u) << r.err;
    EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    EXPECT_TRUE(contains(r.err, "\nTry 'voxarel-render --help' for more information.\n")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
    EXPECT_FALSE(fs::exists(dir / "o.jpg"));
}

INSTANTIATE_TEST_SUITE_P(
    Prompt, UsageErrors,
    ::testing::Values(
        UsageCase{"misspelt_option",
                  {"--levl", "3", "tile.bmp", "mask.bmp", "out.bmp"},
                  "unknown option \"--levl\"; did you mean --level?"},
        UsageCase{"unknown_short_option", {"-x", "tile.bmp", "mask.bmp", "out.bmp"}, "\"-x\""},
        UsageCase{"value_missing", {"tile.bmp", "mask.bmp", "out.bmp", "--level"}, "needs a value"},
        UsageCase{"value_given_to_a_flag",
                  {"--quiet=maybe", "tile.bmp", "mask.bmp", "out.bmp"},
                  "--quiet takes no value"},
        UsageCase{"value_refused",
                  {"--random-tile", "20x20", "mask.bmp", "out.bmp"},
                  "30 to 256 wide, not \"20x20\""},
        UsageCase{"names_missing",
                  {"tile.bmp", "mask.bmp"},
                  "expected TILE MASK OUT, and 2 names were given"},
        UsageCase{"one_name", {"tile.bmp"}, "expected TILE MASK OUT, and 1 name was given"},
        UsageCase{"both_y_and_n", {"-y", "-n", "tile.bmp", "mask.bmp", "out.bmp"}, "-n"},
        UsageCase{"jpeg_output", {"tile.bmp", "mask.bmp", "o.jpg"}, ".bmp, .png, .ppm, .pam"},
        UsageCase{"gif_output_upper_case", {"tile.bmp", "mask.bmp", "O.GIF"}, ".GIF"},
        UsageCase{"webp_frames", {"tile.bmp", "video.pgm", "o%04d.webp"}, ".webp"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Prompt, HelpAndVersionGoToStandardOutput) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"--help"}}) {
        const ProcessResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_TRUE(contains(r.out, "-y, --overwrite")) << args[0];
        EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u) << args[0];
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-V"}, {"--version"}}) {
        const ProcessResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
        // The GNU form: name and version, then the copyright and the licence.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
                  std::string("voxarel-render ") + VOXAREL_VERSION);
        EXPECT_TRUE(contains(r.out, "\nCopyright (C) ")) << r.out;
        EXPECT_TRUE(contains(r.out, "\nLicense MIT")) << r.out;
    }
}

TEST_F(Prompt, AnOutputWithoutAnExtensionTakesTheFormatOption) {
    const ProcessResult r = run({"--format", "png", "tile.bmp", "mask.bmp", "picture"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes png = readFile(dir / "picture");
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

namespace {

/// A run whose outputs may exist: which files the test puts there first, and what must
/// happen to them without a terminal to ask on.
struct ExistingCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> existing; ///< files made first, holding Earlier
    int exitCode;
    const char* says;                       ///< in the one line on stderr; empty: no line
    std::vector<std::string> written = {};  ///< files that hold a new picture afterwards
    std::vector<std::string> notThere = {}; ///< files that must not have been made
};

void PrintTo(const ExistingCase& c, std::ostream* out) {
    *out << c.name;
}

class ExistingOutputs : public Prompt, public ::testing::WithParamInterface<ExistingCase> {};

} // namespace

TEST_P(ExistingOutputs, AreReplacedOnlyWhenTheUserSaysSo) {
    const ExistingCase& c = GetParam();
    fs::create_directory(dir / "out");
    for (const std::string& name : c.existing)
        writeFile(dir / name, std::string(Earlier));
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (*c.says) {
        EXPECT_EQ(lines(r.err), 1u) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    for (const std::string& name : c.existing) {
        if (std::find(c.written.begin(), c.written.end(), name) == c.written.end()) {
            EXPECT_TRUE(untouched(name)) << name;
        }
    }
    for (const std::string& name : c.written) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
        EXPECT_FALSE(fs::exists(dir / name) && untouched(name)) << name;
    }
    for (const std::string& name : c.notThere)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Prompt, ExistingOutputs,
    ::testing::Values(
        // Refused before anything is read: the broken mask is never looked at.
        ExistingCase{"refused_before_reading",
                     {"tile.bmp", "broken.bmp", "out.bmp"},
                     {"out.bmp"},
                     1,
                     "File 'out.bmp' already exists; use -y (--overwrite) to replace it."},
        ExistingCase{"kept_with_n",
                     {"-n", "tile.bmp", "mask.bmp", "out.bmp"},
                     {"out.bmp"},
                     1,
                     "-n (--no-overwrite) keeps it"},
        ExistingCase{"replaced_with_y",
                     {"-y", "tile.bmp", "mask.bmp", "out.bmp"},
                     {"out.bmp"},
                     0,
                     "",
                     {"out.bmp"}},
        ExistingCase{"replaced_with_overwrite",
                     {"tile.bmp", "mask.bmp", "out.png", "--overwrite"},
                     {"out.png"},
                     0,
                     "",
                     {"out.png"}},
        ExistingCase{"new_file_needs_no_leave",
                     {"-n", "tile.bmp", "mask.bmp", "new.bmp"},
                     {},
                     0,
                     "",
                     {"new.bmp"}},
        // A glob of two depth maps: the second would have been the output.
        ExistingCase{"second_depth_map_of_a_glob",
                     {"--random-tile", "128x128", "depth0001.png", "depth0002.png"},
                     {"depth0002.png"},
                     1,
                     "'depth0002.png' already exists"},
        ExistingCase{"name_without_extension",
                     {"--format", "png", "tile.bmp", "mask.bmp", "scene"},
                     {"scene"},
                     1,
                     "File 'scene' already exists"},
        // Every file of the batch is checked before the first is written.
        ExistingCase{"batch_with_one_existing",
                     {"--out-dir", "out", "tile.bmp", "mask.bmp", "video.pgm", "--format", "ppm"},
                     {"out/video.ppm"},
                     1,
                     "File 'out/video.ppm' already exists; use -y",
                     {},
                     {"out/mask.ppm"}},
        ExistingCase{"batch_with_two_existing",
                     {"-n", "--out-dir", "out", "tile.bmp", "mask.bmp", "video.pgm"},
                     {"out/mask.bmp", "out/video.bmp"},
                     1,
                     "File 'out/mask.bmp' and 1 more already exist, and -n"},
        ExistingCase{
            "batch_replaced_with_y",
            {"-y", "--out-dir", "out", "--format", "ppm", "tile.bmp", "mask.bmp", "video.pgm"},
            {"out/video.ppm"},
            0,
            "",
            {"out/video.ppm", "out/mask.ppm"}},
        // A file a frame: any file the pattern names from the first number on counts, as the
        // number of frames is not known before the video is read.
        ExistingCase{"third_frame_exists",
                     {"tile.bmp", "video.pgm", "out/f%04d.ppm"},
                     {"out/f0003.ppm"},
                     1,
                     "File 'out/f0003.ppm' already exists; use -y",
                     {},
                     {"out/f0001.ppm"}},
        ExistingCase{"frames_before_the_start_number_are_not_replaced",
                     {"--start-number", "4", "tile.bmp", "video.pgm", "out/f%04d.ppm"},
                     {"out/f0003.ppm", "out/f10.ppm", "out/f00004.ppm"},
                     0,
                     "",
                     {"out/f0004.ppm", "out/f0005.ppm", "out/f0006.ppm"}},
        ExistingCase{"frames_replaced_with_y",
                     {"-y", "tile.bmp", "video.pgm", "out/f%d.ppm"},
                     {"out/f2.ppm"},
                     0,
                     "",
                     {"out/f1.ppm", "out/f2.ppm", "out/f3.ppm"}},
        // Devices and standard output are written to as they go, and replace nothing.
        ExistingCase{"device", {"-n", "tile.bmp", "mask.bmp", "/dev/null"}, {}, 0, ""},
        ExistingCase{"standard_output", {"-n", "tile.bmp", "mask.bmp", "-"}, {}, 0, ""}),
    [](const auto& p) { return std::string(p.param.name); });

namespace {

/// What the user types when asked, and what then happens to the existing out.bmp.
struct Answer {
    const char* name;
    const char* typed;
    bool replaced;
};

void PrintTo(const Answer& c, std::ostream* out) {
    *out << c.name;
}

class Answers : public Prompt, public ::testing::WithParamInterface<Answer> {};

ProcessOptions atAPrompt(const std::string& typed) {
    ProcessOptions o;
    o.terminalInput = true;
    o.terminalError = true;
    o.input = typed;
    return o;
}

} // namespace

TEST_P(Answers, OnATerminalTheRendererAsks) {
    const Answer& c = GetParam();
    writeFile(dir / "out.bmp", std::string(Earlier));
    const ProcessResult r = run({"--quiet", "tile.bmp", "mask.bmp", "out.bmp"}, atAPrompt(c.typed));
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(contains(r.terminal, "File 'out.bmp' already exists. Overwrite? [y/N] "))
        << r.terminal;
    EXPECT_EQ(r.exitCode, c.replaced ? 0 : 1) << r.terminal;
    EXPECT_EQ(untouched("out.bmp"), !c.replaced);
    if (!c.replaced) {
        EXPECT_TRUE(contains(r.terminal, "Not overwriting 'out.bmp'")) << r.terminal;
    }
}

INSTANTIATE_TEST_SUITE_P(Prompt, Answers,
                         ::testing::Values(Answer{"y", "y\n", true}, Answer{"yes", "Yes\n", true},
                                           Answer{"n", "n\n", false},
                                           Answer{"just_enter", "\n", false},
                                           Answer{"end_of_input", "", false},
                                           Answer{"anything_else", "sure\n", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Prompt, ABatchIsAskedAboutOnceBeforeAnythingIsWritten) {
    fs::create_directory(dir / "out");
    writeFile(dir / "out" / "mask.ppm", std::string(Earlier));
    writeFile(dir / "out" / "video.ppm", std::string(Earlier));
    const ProcessResult no =
        run({"--quiet", "--format", "ppm", "--out-dir", "out", "tile.bmp", "video.pgm", "mask.bmp"},
            atAPrompt("n\n"));
    EXPECT_EQ(no.exitCode, 1) << no.terminal;
    EXPECT_TRUE(contains(no.terminal, "File 'out/video.ppm' and 1 more already exist. Overwrite?"))
        << no.terminal;
    EXPECT_TRUE(untouched("out/mask.ppm"));
    EXPECT_TRUE(untouched("out/video.ppm"));

    const ProcessResult yes =
        run({"--quiet", "--format", "ppm", "--out-dir", "out", "tile.bmp", "video.pgm", "mask.bmp"},
            atAPrompt("y\n"));
    EXPECT_EQ(yes.exitCode, 0) << yes.terminal;
    EXPECT_EQ(std::count(yes.terminal.begin(), yes.terminal.end(), '?'), 1) << yes.terminal;
    EXPECT_FALSE(untouched("out/mask.ppm"));
    EXPECT_FALSE(untouched("out/video.ppm"));
}

TEST_F(Prompt, NoQuestionWithYOrNOrWhenStandardInputCarriesAPicture) {
    writeFile(dir / "out.bmp", std::string(Earlier));
    const ProcessResult keep = run({"-n", "tile.bmp", "mask.bmp", "out.bmp"}, atAPrompt("y\n"));
    EXPECT_EQ(keep.exitCode, 1);
    EXPECT_FALSE(contains(keep.terminal, "Overwrite?")) << keep.terminal;
    EXPECT_TRUE(untouched("out.bmp"));

    // The mask comes through standard input: there is no terminal to answer on.
    ProcessOptions piped;
    piped.terminalError = true;
    const Bytes mask = readFile(dir / "mask.bmp");
    piped.input.assign(mask.begin(), mask.end());
    const ProcessResult fromPipe = run({"tile.bmp", "-", "out.bmp"}, piped);
    EXPECT_EQ(fromPipe.exitCode, 1);
    EXPECT_TRUE(contains(fromPipe.terminal, "use -y")) << fromPipe.terminal;
    EXPECT_TRUE(untouched("out.bmp"));

    const ProcessResult replace =
        run({"--quiet", "-y", "tile.bmp", "mask.bmp", "out.bmp"}, atAPrompt(""));
    EXPECT_EQ(replace.exitCode, 0) << replace.terminal;
    EXPECT_EQ(replace.terminal, "");
    EXPECT_FALSE(untouched("out.bmp"));
}

TEST_F(Prompt, APictureIsNotWrittenToATerminal) {
    ProcessOptions terminal;
    terminal.terminalOutput = true;
    for (const char* out : {"-", "/dev/stdout"}) {
        for (const char* format : {"bmp", "y4m"}) {
            const ProcessResult r =
                run({"--format", format, "tile.bmp", "mask.bmp", out}, terminal);
            EXPECT_EQ(r.exitCode, 1) << out << " " << format;
            EXPECT_EQ(r.terminal, "") << out << " " << format;
            EXPECT_EQ(lines(r.err), 1u) << r.err;
            EXPECT_TRUE(contains(r.err, "not written to a terminal")) << r.err;
            EXPECT_TRUE(contains(r.err, "redirect")) << r.err;
        }
    }
    // Nor to a terminal named as OUT: the controlling one (/dev/tty), standard output a pipe.
    ProcessOptions controlling;
    controlling.terminalError = true;
    for (const char* format : {"bmp", "y4m"}) {
        const ProcessResult r =
            run({"--quiet", "--format", format, "tile.bmp", "mask.bmp", "/dev/tty"}, controlling);
        EXPECT_EQ(r.exitCode, 1) << r.terminal;
        EXPECT_EQ(lines(r.terminal), 1u) << r.terminal;
        EXPECT_TRUE(contains(r.terminal, "not written to a terminal")) << r.terminal;
    }
    // The same command with standard output going to a pipe writes the picture there.
    const ProcessResult piped = run({"tile.bmp", "mask.bmp", "-"});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, 2), "BM");
    // Help and version are text, for the terminal.
    const ProcessResult help = run({"--help"}, terminal);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.terminal, "Usage:")) << help.terminal;
}
