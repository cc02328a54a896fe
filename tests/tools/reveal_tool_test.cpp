// voxarel-reveal as a user runs it: the depth it writes in each format and through pipes, and
// one clear line for every input or output it cannot use.

#include "DepthPeriods.h"
#include "DrawMethods.h"
#include "PictureBytes.h"
#include "Process.h"
#include "RandomTile.h"
#include "Reveal.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using namespace voxarel;
using namespace testing_support;

namespace {

// Starts the built program as a process of its own, so a test can judge only its exit status, its
// output streams and the files it leaves.
ProcessResult reveal(const std::vector<std::string>& args, const ProcessOptions& o = {}) {
    return runProcess(VOXAREL_REVEAL_PATH, args, o);
}

/// A linked stereogram of stacked squares, 240 x 90, with random dots.
Surface stereogram() {
    // The tile's width of 60 is also the number the first test passes to defaultPlanes; change one
    // and the planes expected there no longer match.
    const Surface tile = std::move(*randomTile(60, 60, 4)->readPixels(60));
    // The inner test comes first because its square lies within the band: (120, 45) gives 200,
    // (70, 45) and (120, 5) give 100, and (10, 45) gives 0. The band of 100 runs the full height,
    // as it has no limit on y.
    const DepthMap mask = depthMap(240, 90, [](int x, int y) {
        return (x > 80 && x < 160 && y > 20 && y < 70) ? 200 : (x > 60 && x < 180) ? 100 : 0;
    });
    DrawSettings s;
    s.method = DrawMethod::Linked;
    s.dotsSeed = 4;
    const auto rows = makeRowDrawer(tile, mask, 240, 90, s);
    Surface picture = Surface::allocate(240, 90);
    for (int y = 0; y < 90; ++y)
        (*rows)->drawRow(y, picture.row(y));
    return picture;
}

/// The grey levels of a binary PGM of maxval 255.
std::optional<std::vector<std::vector<int>>> readPgm(const Bytes& file) {
    // Returns nullopt unless the header parses and the size fits exactly, so a short raster or
    // trailing bytes fail as well.
    const std::string text(file.begin(), file.end());
    int width = 0, height = 0, maxval = 0, used = 0;
    // %n stores the offset just after maxval and isn't counted in sscanf's result, hence 3 and not
    // 4. The extra 1 is the single whitespace byte before the raster. For "P5\n240 90\n255\n",
    // used is 13, so the raster starts at 14 and the file must hold 14 + 21600 bytes.
    if (std::sscanf(text.c_str(), "P5 %d %d %d%n", &width, &height, &maxval, &used) != 3 ||
        maxval != 255 || file.size() != std::size_t(used + 1 + width * height))
        return std::nullopt;
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(height),
                                       std::vector<int>(static_cast<std::size_t>(width)));
    const std::uint8_t* p = file.data() + used + 1;
    for (auto& row : rows)
        for (int& v : row)
            v = *p++;
    return rows;
}

// Each test gets a new fixture object, and so its own stereogram, files and expected depth.
class RevealTool : public ::testing::Test {
protected:
    // The order matters: the planes are found in the drawn picture, and the expected depth is read
    // with those planes. The expectation comes from calling the library directly, so the tests
    // check that the program gives the same depth as findPlanes and revealDepths.
    void SetUp() override {
        picture = stereogram();
        input = writeFile(dir / "stereo.bmp", bmp24(picture.view()));
        found = *findPlanes(picture.view());
        expected = valuesOf(revealDepths(picture.view(), found));
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    TempDir dir;
    Surface picture;
    std::filesystem::path input;
    Planes found;
    std::vector<std::vector<int>> expected;
};

} // namespace

TEST_F(RevealTool, WritesTheDepthAsPgmOrGreyPngByTheName) {
    // The depths 100 and 200 of the default planes at level 3.
    EXPECT_EQ(found, (Planes{scaledPeriod(200, defaultPlanes(60, 3), 1), 60}));
    ASSERT_EQ(reveal({input.string(), path("depth.pgm")}).exitCode, 0);
    ASSERT_EQ(reveal({input.string(), path("depth.png")}).exitCode, 0);
    // A name without an extension takes --format's.
    ASSERT_EQ(reveal({"--format", "png", input.string(), path("depth")}).exitCode, 0);
    // Comparing whole files also shows that two runs on the same input write identical bytes.
    EXPECT_EQ(readFile(path("depth")), readFile(path("depth.png")));
    EXPECT_EQ(readPgm(readFile(path("depth.pgm"))), expected);
    const std::optional<Grid> png = readPng(readFile(path("depth.png")));
    ASSERT_TRUE(png);
    // The row count is asserted first because the loop below indexes the PNG by the expected rows.
    // A grey level v has to decode to a colour with v in all three channels.
    ASSERT_EQ(png->size(), expected.size());
    for (std::size_t y = 0; y < expected.size(); ++y)
        for (std::size_t x = 0; x < expected[y].size(); ++x)
            ASSERT_EQ((*png)[y][x], makeColour(expected[y][x], expected[y][x], expected[y][x]));
    // Given planes read the periods with them.
    const auto wider = valuesOf(revealDepths(picture.view(), Planes{40, 70}));
    // The near period comes first: 40, then 70, in the same order as in Planes.
    ASSERT_EQ(reveal({"--planes", "40,70", input.string(), path("wide.pgm")}).exitCode, 0);
    EXPECT_EQ(readPgm(readFile(path("wide.pgm"))), wider);
}

TEST_F(RevealTool, ReadsStandardInputAndWritesStandardOutput) {
    ProcessOptions o;
    const Bytes bytes = readFile(input);
    o.input.assign(bytes.begin(), bytes.end());
    const ProcessResult pgm = reveal({"-", "-"}, o);
    ASSERT_EQ(pgm.exitCode, 0) << pgm.err;
    // With neither a file name nor --format to go by, the output is PGM.
    EXPECT_EQ(readPgm(Bytes(pgm.out.begin(), pgm.out.end())), expected);
    // The upper-case name checks that --format ignores case.
    const ProcessResult png = reveal({"--format", "PNG", "-", "-"}, o);
    ASSERT_EQ(png.exitCode, 0) << png.err;
    EXPECT_TRUE(readPng(Bytes(png.out.begin(), png.out.end())));
}

TEST_F(RevealTool, WritesNoPictureToATerminal) {
    ProcessOptions terminal;
    terminal.terminalOutput = true;
    // The device path is tried too, so recognising "-" alone wouldn't pass.
    for (const char* out : {"-", "/dev/stdout"}) {
        const ProcessResult r = reveal({input.string(), out}, terminal);
        EXPECT_EQ(r.exitCode, 1) << out;
        // The terminal's text is captured apart from standard error, so an empty string means that
        // not one byte of the picture got there.
        EXPECT_EQ(r.terminal, "") << out;
        EXPECT_NE(r.err.find("not written to a terminal"), std::string::npos) << r.err;
    }
}

TEST_F(RevealTool, ReplacesAnExistingOutOnlyWithYes) {
    writeFile(dir / "depth.pgm", std::string("old"));
    const ProcessResult r = reveal({"-y", input.string(), path("depth.pgm")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes written = readFile(dir / "depth.pgm");
    // The first two bytes are the PGM magic, so "old" was replaced and not added to.
    EXPECT_EQ(std::string(written.begin(), written.begin() + 2), "P5");
}

struct Refusal {
    const char* name;
    std::vector<std::string> args; ///< STEREO, OUT and @name stand for files of the fixture
    std::string input;             ///< standard input's bytes
    // 1 when an input or output can't be used, 2 for a usage error; the test also takes it as the
    // number of lines expected on standard error.
    int exitCode;
    const char* words;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing case by its
// name instead of dumping the struct's bytes.
void PrintTo(const Refusal& r, std::ostream* out) {
    *out << r.name;
}

class RevealRefusals : public RevealTool, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RevealRefusals, OneLineAndTheExitStatus) {
    const Refusal& r = GetParam();
    // Every case gets all of these files, whichever of them its arguments name.
    writeFile(dir / "text.png", std::string("not a picture at all"));
    Bytes cut = readFile(input);
    cut.resize(cut.size() / 2);
    writeFile(dir / "cut.bmp", cut);
    writeFile(dir / "old.pgm", std::string("old"));
    // The .pgm name is one the program accepts for output, so the refusal has to come from input
    // and output being the same file.
    writeFile(dir / "same.pgm", readFile(input)); // read by its contents: a BMP
    std::vector<std::string> args;
    // "@old.pgm" becomes old.pgm in the temporary folder. "@missing/out.pgm" points into a folder
    // that is never created. Options and "-" pass through as they are.
    for (const std::string& a : r.args)
        args.push_back(a == "STEREO" ? input.string()
                       : a == "OUT"  ? path("out.pgm")
                       : a[0] == '@' ? path(a.substr(1))
                                     : a);
    ProcessOptions o;
    o.input = r.input;
    o.timeoutSeconds = 20;
    const ProcessResult p = reveal(args, o);
    EXPECT_EQ(p.exitCode, r.exitCode) << p.err;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(p.err.rfind("voxarel-reveal: ", 0), 0u) << p.err;
    EXPECT_NE(p.err.find(r.words), std::string::npos) << p.err;
    const std::string lastLine = "Try 'voxarel-reveal --help' for more information.\n";
    // Status 1 means one line, the message; status 2 means two, the message and the hint to read
    // --help.
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), r.exitCode) << p.err;
    if (r.exitCode == 2) {
        // The size is checked first because the subtraction is unsigned and would wrap around on a
        // shorter text.
        EXPECT_TRUE(p.err.size() > lastLine.size() &&
                    p.err.compare(p.err.size() - lastLine.size(), lastLine.size(), lastLine) == 0)
            << p.err;
    }
    // Looks for the prefix and not one name, which covers out.pgm, out.jpg, out.BMP and any
    // leftover whose name begins the same way.
    for (const std::string& written : dir.entries())
        EXPECT_NE(written.rfind("out", 0), 0u) << written;
    // Holds for every case, including those that name old.pgm as the output.
    EXPECT_EQ(readFile(dir / "old.pgm"), Bytes({'o', 'l', 'd'}));
}

// The two oversized P6 inputs are headers without a raster, so the size has to be refused from the
// header alone, and each has its own message. NothingRepeats supplies exactly 40 x 10 = 400 equal
// bytes, a valid picture that fails only as a stereogram. In OutIsTheInput the output also exists
// and no -y is given, yet the message about the stereogram must win. The lambda turns each name
// into part of a test name, so names must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RevealRefusals,
    ::testing::Values(
        Refusal{"NotAPicture", {"@text.png", "OUT"}, "", 1, "not a BMP, PNG or Netpbm file"},
        Refusal{"Truncated", {"@cut.bmp", "OUT"}, "", 1, "truncated"},
        Refusal{"HugeHeader", {"-", "OUT"}, "P6\n200000 200000\n255\n", 1, "too large"},
        Refusal{"LargerThanItReads",
                {"-", "OUT"},
                "P6\n9000 9000\n255\n",
                1,
                "up to 8192 x 8192 pixels"},
        Refusal{"NothingRepeats",
                {"-", "OUT"},
                std::string("P5\n40 10\n255\n") + std::string(400, 'x'),
                1,
                "does not look like a single-image stereogram"},
        Refusal{"UnwritableFolder", {"STEREO", "@missing/out.pgm"}, "", 1, "Cannot write"},
        Refusal{"OutIsTheInput", {"@same.pgm", "@same.pgm"}, "", 1, "it is the stereogram"},
        // A name that promises a format the depth is not written in.
        Refusal{"JpegOut", {"STEREO", "@out.jpg"}, "", 2, "name the file .pgm or .png"},
        Refusal{"BmpOut", {"STEREO", "@out.BMP"}, "", 2, ".BMP is not a format voxarel-reveal"},
        Refusal{"NoOut", {"STEREO"}, "", 2, "expected STEREOGRAM OUT"},
        Refusal{"PlanesTheWrongWayRound",
                {"--planes", "90,60", "STEREO", "OUT"},
                "",
                2,
                "1 <= NEAR <= FAR"},
        Refusal{"UnknownFormat", {"--format", "jpg", "STEREO", "-"}, "", 2, "pgm or png"},
        Refusal{"ExistingOutWithoutYes", {"STEREO", "@old.pgm"}, "", 1, "use -y (--overwrite)"},
        Refusal{"ExistingOutKept", {"-n", "STEREO", "@old.pgm"}, "", 1, "-n (--no-overwrite)"},
        Refusal{"YesAndNo", {"-y", "-n", "STEREO", "OUT"}, "", 2, "contradict"},
        Refusal{"MisspeltOption",
                {"--plane", "60,90", "STEREO", "OUT"},
                "",
                2,
                "did you mean --planes?"}),
    [](const auto& p) { return std::string(p.param.name); });
