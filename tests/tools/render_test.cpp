// The renderer as a user runs it: arguments, exit status, messages, and the files it writes,
// read back by the tests' own readers (PictureBytes.h). No Qt: see render_interop_test.cpp for
// the checks made with Qt's readers and writers.

#include "Drawing.h"
#include "Formats.h"
#include "MaskArea.h"
#include "RenderTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace voxarel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// ASSERT_ macros return without a value and so cannot stand in a function that returns one; a file
// that is not a 24-bit BMP is therefore recorded with EXPECT_ and read as an empty grid. The test
// then runs on, and a comparison with a real picture fails as well.
Grid readBmp(const fs::path& path) {
    std::optional<Grid> rows = readBmp24(readFile(path));
    EXPECT_TRUE(rows) << path << " is not a 24-bit BMP";
    return rows ? *rows : Grid{};
}

/// Arguments written with placeholders: TILE, NARROW, MASK (the fixture's inputs), OUT (its
/// out.bmp) and @name (a file of that name in its folder).
class RendererArguments : public Renderer {
protected:
    // An argument is replaced when the whole of it is a placeholder, so "EXTRA" or "DIR" reaches
    // the renderer as written. The '@' test comes last and needs just the first character; on an
    // empty argument a[0] is the terminating null, which std::string allows to be read, and the
    // argument stays empty. "@out.bmp/x.bmp" becomes a path below the fixture's out.bmp.
    std::vector<std::string> expand(std::vector<std::string> args) const {
        for (std::string& a : args)
            a = a == "TILE"     ? tile.string()
                : a == "NARROW" ? narrow.string()
                : a == "MASK"   ? mask.string()
                : a == "OUT"    ? path("out.bmp")
                : a[0] == '@'   ? path(a.substr(1))
                                : a;
        return args;
    }
};

/// The samples of the test mask in a format; stored as the format stores them.
Bytes maskAs(const std::string& kind, int w, int h) {
    // Sixteen-bit samples take two bytes, the high one first, in both PGM and PNG. The level goes
    // into the high byte, so an 8-bit reading of the sample gives the same level as the narrow
    // kinds.
    const bool wide = kind == "pgm16" || kind == "png-grey16";
    // The count must agree with the header written further down: DEPTH for PAM, colour type 2 or 6
    // for PNG. A palette picture has one sample a pixel, the index.
    const int samples = kind == "ppm" || kind == "png-rgb" ? 3
                        : kind == "png-rgba"               ? 4
                        : kind == "pam-ga"                 ? 2
                                                           : 1;
    Bytes raster;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < samples; ++s) {
                // Alpha is the second sample of two or the fourth of four. With three samples s
                // stops at 2, so an RGB raster holds levels alone.
                const bool alpha = (samples == 2 && s == 1) || s == 3;
                // The alpha varies along the row, for instance 20 * 13 = 260 gives 4 at x = 20, so
                // a reader that blended with it or took it for the level would draw another
                // picture than the twin.
                raster.push_back(std::uint8_t(alpha ? (x * 13) % 256 : level(x, y))); // ignored
                if (wide)
                    raster.push_back(std::uint8_t(0x5A)); // the low byte does not count
            }
    const std::string size = std::to_string(w) + " " + std::to_string(h);
    // The two PGM kinds also differ in their headers: this one has a comment line and line ends
    // between its fields, the 16-bit one has single spaces. Both forms have to be read.
    if (kind == "pgm")
        return netpbm("P5\n# a comment\n" + size + "\n255\n", raster);
    if (kind == "pgm16")
        return netpbm("P5 " + size + " 65535\n", raster);
    if (kind == "ppm")
        return netpbm("P6\n" + size + "\n255\n", raster);
    if (kind == "pam" || kind == "pam-ga")
        return netpbm("P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                          "\nDEPTH " + std::to_string(samples) + "\nMAXVAL 255\nTUPLTYPE " +
                          (samples == 2 ? "GRAYSCALE_ALPHA" : "GRAYSCALE") + "\nENDHDR\n",
                      raster);
    // Every kind not returned above ends here as a PNG, and one that matches none of the branches
    // below keeps colour type 0, grey. That is how "png-grey" and "png-grey16" are made, and a
    // misspelt kind would also come out as a grey PNG instead of failing.
    PngSpec png{w, h, 0, wide ? 16 : 8, raster, {}};
    if (kind == "png-rgb")
        png.colourType = 2;
    else if (kind == "png-rgba")
        png.colourType = 6;
    else if (kind == "png-palette") {
        png.colourType = 3; // the levels as indices into a palette of greys
        // Entry v is the grey v, so looking a level up in the palette gives that same level back.
        // It takes all 256 entries, as a level can be any byte.
        for (int v = 0; v < 256; ++v)
            png.palette.push_back(makeColour(v, v, v));
    }
    return pngFile(png);
}

} // namespace

namespace {

/// Options of the command line, and the settings the engine should draw with for them.
struct DrawnAs {
    const char* name;
    std::vector<std::string> options;
    // A plain function pointer, so the lambdas given for it cannot capture. It changes a default
    // DrawSettings, and whatever it leaves alone is thereby expected to be the command line's
    // default too.
    void (*settings)(DrawSettings&);
    bool reduced = false;  ///< with --reduce 300x150
    Size reducedPicture{}; ///< the picture's size then
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DrawnAs. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const DrawnAs& c, std::ostream* out) {
    *out << c.name;
}

class DrawingOptions : public Renderer, public ::testing::WithParamInterface<DrawnAs> {};

} // namespace

// Runs the program, then draws the same inputs through the engine's own calls and compares the
// pixels. The comparison shows that the options reach the engine as the right settings; a fault
// inside the engine itself would be on both sides and stay unseen here.
TEST_P(DrawingOptions, GiveTheEnginesPicture) {
    const DrawnAs& c = GetParam();
    std::vector<std::string> args = c.options;
    // The names go after the options, in the order tile, mask, output that the command line
    // expects.
    for (const fs::path& file : {tile, mask, dir / "out.bmp"})
        args.push_back(file.string());
    const ProcessResult r = render(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress bar when stderr is not a terminal";
    // The same picture drawn here by the engine, from the mask reduced if it was asked.
    DrawSettings settings;
    c.settings(settings);
    Result<PictureReaderPtr> tileFile = openPicture(tile.string());
    Result<PictureReaderPtr> maskFile = openPicture(mask.string());
    ASSERT_TRUE(tileFile.ok() && maskFile.ok());
    const Size tileSize = (*tileFile)->size();
    const bool linked = settings.method == DrawMethod::Linked;
    // The area depends on the tile's width as it will be drawn, so the magnification is multiplied
    // in: a tile 60 wide at --magnify 2 counts as 120. The linked method passes 0 instead. The 300
    // x 150 box must match the --reduce value in the cases, and the flag before it says whether a
    // reduction was asked for.
    const Size area =
        maskAreaFor((*maskFile)->size(), linked ? 0 : int(tileSize.width) * settings.magnify,
                    c.reduced, {300, 150})
            .size;
    Result<Surface> tilePixels = (*tileFile)->readPixels(int(tileSize.height));
    // The depths are read at the size of the area just found, so that the engine gets the same
    // reduced mask as the program; for a case that is not reduced this is the size maskAreaFor
    // chose for the whole mask.
    Result<DepthMap> depths = (*maskFile)->readDepthsReduced(int(area.width), int(area.height));
    ASSERT_TRUE(tilePixels.ok() && depths.ok());
    SurfaceSink sink;
    ASSERT_TRUE(draw({*tilePixels, *depths}, settings, sink));
    const Surface picture = sink.take();
    // Both sides take their size from the same reduction code, so the comparison below would still
    // hold if that code were wrong. The size written out by hand in the case is what pins it down.
    if (c.reduced) {
        EXPECT_EQ(picture.size(), c.reducedPicture);
    }
    EXPECT_EQ(readBmp(dir / "out.bmp"), coloursOf(picture.view()));
}

// The mask is 300 x 200 and the tile 60 wide. To fit 300 x 150 the mask is scaled by 150 / 200 to
// 225 x 150. The repeating-tile method then gives a picture of 225 + 60 - 1 = 284 by 150 - 1 =
// 149, while the linked method keeps the mask's 225 x 150.
INSTANTIATE_TEST_SUITE_P(
    Options, DrawingOptions,
    ::testing::Values(
        DrawnAs{"LevelMarksReduced",
                {"--level", "2", "--marks", "--reduce", "300x150"},
                [](DrawSettings& s) {
                    s.level = 2;
                    s.marks = true;
                },
                true,
                {225 + 59, 149}},
        DrawnAs{"LevelWithALeadingZero", {"--level", "07"}, [](DrawSettings& s) { s.level = 7; }},
        DrawnAs{"LinkedWithPlanesAndMarksOnTop",
                {"--method", "linked", "--planes", "40,58", "--marks", "top"},
                [](DrawSettings& s) {
                    // Here the position of the marks is an argument of its own after --marks,
                    // while a later case joins it with an equals sign and the first case gives
                    // none at all, with another option following. All three spellings have to be
                    // understood.
                    s.method = DrawMethod::Linked;
                    s.planes = Planes{40, 58};
                    s.marks = true;
                    s.marksAt = MarksAt::Top;
                }},
        DrawnAs{"LinkedReducedOversampled",
                {"--method=linked", "--oversample=3", "--reduce", "300x150"},
                [](DrawSettings& s) {
                    s.method = DrawMethod::Linked;
                    s.oversample = 3;
                },
                true,
                {225, 150}},
        DrawnAs{"CrossEyedMagnifiedMarksAtTheBottom",
                {"--crosseyed", "--magnify", "2", "--marks=bottom", "--level", "1"},
                [](DrawSettings& s) {
                    // Nothing is set for the position of the marks, although the options say
                    // bottom: the case relies on the bottom being the default in DrawSettings. If
                    // that default changes, marksAt has to be set here.
                    s.crossEyed = true;
                    s.magnify = 2;
                    s.marks = true;
                    s.level = 1;
                }}),
    [](const auto& p) { return std::string(p.param.name); });

namespace {

// One input the renderer must refuse with status 1. The arguments use the placeholders of
// RendererArguments, because the cases are built when the tests are registered, before a fixture
// and its folder exist.
struct RefusedInput {
    const char* name;
    std::vector<std::string> args;
    const char* named;          ///< the file the message names
    const char* reason;         ///< and what it says of it
    const char* file = nullptr; ///< a file to write first, with these bytes
    // Called when the test runs, and only if a file is named. A case that names a file must give
    // this too, as calling an empty std::function throws.
    std::function<Bytes()> bytes = {};
};

void PrintTo(const RefusedInput& c, std::ostream* out) {
    *out << c.name;
}

// Takes its fixture from RendererArguments and its case from WithParamInterface, so that the test
// body can expand the placeholders of its own parameter.
class RefusedInputs : public RendererArguments,
                      public ::testing::WithParamInterface<RefusedInput> {};

// A small valid PNG for the cases below to damage. They count bytes from its start or end, so they
// depend on the order of its chunks.
Bytes greyPng() {
    return maskAs("png-grey", 50, 20);
}

} // namespace

// Checks a refusal from both sides: what is said, which is a single line with the file and the
// reason, and what is left on disk, which has to be exactly what was there before the run.
TEST_P(RefusedInputs, OneLineNamingTheFileAndNothingWritten) {
    const RefusedInput& c = GetParam();
    // An earlier picture stands at the output's place, so a renderer that truncated or removed it
    // before finding the input bad would be caught. With no file there, neither would show.
    writeFile(dir / "out.bmp", std::string("previous picture"));
    if (c.file)
        writeFile(dir / c.file, c.bytes());
    // Counted after the case's own file is written and before the renderer runs. A temporary file
    // left behind, or a half-drawn output under a name other than out.bmp, makes the later count
    // larger.
    const std::size_t files = dir.entries().size();
    const ProcessResult r = render(expand(c.args));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(contains(r.err, c.named)) << r.err;
    EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
    EXPECT_EQ(readFile(dir / "out.bmp"), bytesOf("previous picture"));
    // Compared with bytes made afresh instead of a copy read earlier. This matters most for the
    // case that names the mask as its own output.
    EXPECT_EQ(readFile(mask), bmp24(maskPicture().view())) << "an input is never overwritten";
    EXPECT_EQ(dir.entries().size(), files) << "no stray files";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusedInputs,
    ::testing::Values(
        RefusedInput{
            "narrow_tile", {"NARROW", "MASK", "OUT"}, "narrow.bmp", "30 to 256 pixels wide"},
        RefusedInput{"not_a_picture", {"TILE", "@broken.bmp", "OUT"}, "broken.bmp", "not a BMP"},
        RefusedInput{"empty_mask",
                     {"TILE", "@empty.bmp", "OUT"},
                     "empty.bmp",
                     "the file is empty",
                     "empty.bmp",
                     [] { return Bytes{}; }},
        RefusedInput{"empty_tile",
                     {"@empty.bmp", "MASK", "OUT"},
                     "empty.bmp",
                     "the file is empty",
                     "empty.bmp",
                     [] { return Bytes{}; }},
        RefusedInput{"missing", {"TILE", "@nowhere.bmp", "OUT"}, "nowhere.bmp", "does not exist"},
        RefusedInput{"random_tile_magnified_too_wide",
                     {"--random-tile", "100x80", "--magnify", "3", "MASK", "OUT"},
                     "The random tile is 100 pixels wide, 300 magnified",
                     "30 to 256 pixels wide"},
        RefusedInput{
            "output_below_a_file", {"TILE", "MASK", "@out.bmp/x.bmp"}, "x.bmp", "Cannot write"},
        RefusedInput{"output_is_the_mask", {"TILE", "MASK", "MASK"}, "mask.bmp", "input picture"},
        RefusedInput{"output_is_a_folder", {"TILE", "MASK", "@."}, "", "it is a folder"},
        RefusedInput{"text_named_png",
                     {"TILE", "@text.png", "OUT"},
                     "text.png",
                     "not a BMP, PNG or Netpbm",
                     "text.png",
                     [] { return bytesOf("hello"); }},
        RefusedInput{"cut_png",
                     {"TILE", "@cut.png", "OUT"},
                     "cut.png",
                     "truncated",
                     "cut.png",
                     [] {
                         // The signature takes 8 bytes and the IHDR chunk 25, so 60 bytes hold a
                         // complete header and 27 bytes more. The size of the picture can be read,
                         // and the end of the file comes only after that.
                         const Bytes png = greyPng();
                         return Bytes(png.begin(), png.begin() + 60);
                     }},
        RefusedInput{"png_bad_crc",
                     {"TILE", "@crc.png", "OUT"},
                     "crc.png",
                     "not a valid PNG",
                     "crc.png",
                     [] {
                         Bytes b = greyPng();
                         // Counted from the end, the IEND chunk takes 12 bytes and the CRC of the
                         // IDAT chunk 4. This is the first of the four bytes before them, where
                         // the compressed data ends with the zlib stream's own checksum. The
                         // chunk's CRC, which covers this data, no longer matches either.
                         b[b.size() - 20] ^= 0xFF; // inside the last chunks
                         return b;
                     }},
        // Every row read and drawn, and then the checksum of the last data chunk is wrong:
        // whether the picture was drawn from the rows as they came or after them, the file is
        // damaged, and nothing is put in place.
        RefusedInput{"png_last_checksum_wrong",
                     {"TILE", "@crc.png", "OUT"},
                     "crc.png",
                     "the checksum of its IDAT chunk is wrong",
                     "crc.png",
                     [] {
                         Bytes b = greyPng();
                         // IEND fills the last 12 bytes, so the byte before them ends the IDAT
                         // chunk. Flipping one bit is sure to change the CRC and leaves the
                         // compressed rows as they were.
                         b[b.size() - 13] ^= 0x01; // the last byte of the IDAT chunk's CRC
                         return b;
                     }},
        RefusedInput{"png_last_checksum_wrong_drawn_while_read",
                     {"TILE", "@crc.png", "@out.png"},
                     "crc.png",
                     "the checksum of its IDAT chunk is wrong",
                     "crc.png",
                     [] {
                         // With 3000 rows the mask is tall enough to be drawn in bands while it is
                         // still being read. The output is out.png, which is not there before the
                         // run, so the count of files shows whether any of it stayed.
                         Bytes b = maskAs("png-grey", 300, 3000);
                         b[b.size() - 13] ^= 0x01;
                         return b;
                     }},
        // Cut short two thirds of the way down, and drawn a band at a time from the top while
        // it is read: the bands already written go with the file.
        RefusedInput{"png_cut_while_drawn",
                     {"TILE", "@cut.png", "@out.png"},
                     "cut.png",
                     "truncated",
                     "cut.png",
                     [] {
                         // The product is taken before the division, and the result is a whole
                         // number of bytes that need not fall on a chunk or row boundary.
                         const Bytes png = maskAs("png-grey", 300, 3000);
                         return Bytes(png.begin(),
                                      png.begin() + std::ptrdiff_t(png.size() * 2 / 3));
                     }},
        RefusedInput{"pgm_maxval_0",
                     {"TILE", "@zero.pgm", "OUT"},
                     "zero.pgm",
                     "maximum sample value 0",
                     "zero.pgm",
                     [] { return netpbm("P5 2 2 0\n", Bytes(4)); }},
        RefusedInput{"pgm_maxval_70000",
                     {"TILE", "@huge.pgm", "OUT"},
                     "huge.pgm",
                     "maximum sample value 70000",
                     "huge.pgm",
                     [] { return netpbm("P5 2 2 70000\n", Bytes(8)); }},
        RefusedInput{"pgm_short",
                     {"TILE", "@short.pgm", "OUT"},
                     "short.pgm",
                     "truncated",
                     "short.pgm",
                     [] { return netpbm("P5 4000 4000 255\n", Bytes(100)); }},
        RefusedInput{"pgm_plain",
                     {"TILE", "@plain.pgm", "OUT"},
                     "plain.pgm",
                     "plain",
                     "plain.pgm",
                     [] { return netpbm("P2 1 1 255\n7\n", {}); }},
        RefusedInput{"pam_depth_5",
                     {"TILE", "@deep.pam", "OUT"},
                     "deep.pam",
                     "depth 5",
                     "deep.pam",
                     [] {
                         // One pixel of five samples is five bytes, so the raster is as long as
                         // the header promises. The depth is then the only thing to refuse, not a
                         // file cut short.
                         return netpbm("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n",
                                       Bytes(5));
                     }}),
    [](const auto& p) { return std::string(p.param.name); });

// Three things about --out-dir: a mask that cannot be read does not stop the ones after it but
// makes the exit status 1, an output left by an earlier run may be replaced, and two masks of one
// run may not share an output.
TEST_F(Renderer, BatchGoesOnPastAFailedMask) {
    const fs::path other = writeFile(
        dir / "m2.bmp", bmp24(greyPicture(40, 30, [](int x, int) { return x * 6; }).view()));
    fs::create_directory(dir / "out");
    // The bad mask stands between two good ones, so the run has to get past it for m2.bmp to
    // exist. Each output takes the name of its mask.
    const ProcessResult r = render({"--quiet", "--out-dir", path("out"), tile.string(),
                                    mask.string(), path("broken.bmp"), other.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "broken.bmp"));
    EXPECT_TRUE(fs::exists(dir / "out" / "m2.bmp"));
    EXPECT_TRUE(fs::exists(dir / "out" / "mask.bmp"));
    EXPECT_EQ(readBmp(dir / "out" / "m2.bmp").size(), 29u);

    // The picture from the first run is still in the folder and is written over without complaint.
    // The refusal further down is therefore about two masks in one run, not about a file that
    // already exists.
    const ProcessResult ok = render({"--out-dir", path("out"), tile.string(), other.string()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;

    // A second mask of the same name does not overwrite the first one's picture.
    fs::create_directory(dir / "again");
    // This mask is 50 wide where the first is 40, so the picture's width tells whose it is: 40 +
    // 60 - 1 = 99 columns for the first mask, 109 for this one.
    const fs::path twin = writeFile(dir / "again" / "m2.bmp",
                                    bmp24(greyPicture(50, 30, [](int, int) { return 0; }).view()));
    const ProcessResult clash =
        render({"--out-dir", path("out"), tile.string(), other.string(), twin.string()});
    EXPECT_EQ(clash.exitCode, 1);
    EXPECT_TRUE(contains(clash.err, "another mask")) << clash.err;
    EXPECT_EQ(readBmp(dir / "out" / "m2.bmp").front().size(), 99u);
}

// The outputs of the whole batch have to be compared with its inputs before the first picture is
// drawn. Checked mask by mask, the run would leave a picture behind before it came to the clash.
TEST_F(Renderer, BatchThatWouldReplaceAnInputWritesNothing) {
    // The second mask's output is the first mask itself.
    fs::create_directory(dir / "in");
    const fs::path first = writeFile(dir / "in" / "first.bmp", readFile(mask));
    // Without an extension the name still leads to second.bmp in the output folder, the same file
    // that the middle mask is read from.
    const fs::path second = writeFile(dir / "second", readFile(mask)); // output: second.bmp
    // From here on the variable first names no file, which is why the path is spelled out again
    // below.
    fs::rename(first, dir / "in" / "second.bmp");
    const ProcessResult r = render({"--out-dir", path("in"), tile.string(), mask.string(),
                                    (dir / "in" / "second.bmp").string(), second.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "input picture")) << r.err;
    EXPECT_EQ(readFile(dir / "in" / "second.bmp"), readFile(mask));
    // mask.bmp is the first in the batch and its own output clashes with nothing, so it would be
    // here if drawing had begun before all the names were checked.
    EXPECT_FALSE(fs::exists(dir / "in" / "mask.bmp")) << "nothing is written before the check";
}

TEST_F(Renderer, AnAllocationThatFailsIsReportedAsSuch) {
#if defined(VOXAREL_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    // 64 bytes of run-length data for a 20000 x 20000 mask: 400 MB of depths, against an
    // address space limited to 200 MB.
    writeFile(dir / "huge.bmp", runLengthStub(20000, 20000));
    ProcessOptions limited;
    // 200 << 20 is 209,715,200 bytes, about half of the 400,000,000 depths at one byte each. The
    // program itself has to start within it, so the limit cannot be made much smaller without
    // failing for another reason.
    limited.addressSpaceLimit = 200 << 20;
    const ProcessResult r = render({tile.string(), path("huge.bmp"), path("out.bmp")}, limited);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(contains(r.err, "huge.bmp")) << r.err;
    EXPECT_TRUE(contains(r.err, "not enough memory")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
#endif
}

TEST_F(Renderer, APictureIsDrawnWhereNoThreadCanBeStarted) {
#if defined(VOXAREL_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    // Every thread's stack is as large as the stack limit: with 4 GB of stack and 1 GB of
    // address space no thread can be had, and the renderer works on its own thread alone.
    ProcessOptions limited;
    // The shift has to be made in 64 bits, as 4 << 30 does not fit an int. The stack limit must
    // also stay above the address space limit: a thread's stack could otherwise be reserved and
    // threads would start after all.
    limited.stackLimit = std::uint64_t(4) << 30;
    limited.addressSpaceLimit = std::uint64_t(1) << 30;
    for (const char* name : {"out.bmp", "out.png", "out.ppm"}) {
        const ProcessResult r = render({tile.string(), mask.string(), path(name)}, limited);
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
        // Falling back to a single thread is not an error and must not be mentioned, so stderr
        // stays empty for every format.
        EXPECT_EQ(r.err, "") << name;
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
#endif
}

// The peak is a figure for a whole process and never goes down, so each way of reading gets a run
// of the probe program to itself. Measured in one process, the larger reading would hide the
// smaller.
TEST(PictureMemory, AHugeRunLengthPictureReducedTakesOnlyThePreviewsMemory) {
    // 64 bytes of run-length data for 10000 x 10000 pixels: 100 MB of depths read whole; a
    // preview of 100 x 100 read a few rows at a time takes next to nothing.
    TempDir dir;
    const fs::path huge = writeFile(dir / "huge.bmp", runLengthStub(10000, 10000));
    const ProcessResult whole = runProcess(VOXAREL_PROBE_PATH, {huge.string(), "depths"});
    const ProcessResult reduced =
        runProcess(VOXAREL_PROBE_PATH, {huge.string(), "reduced", "100", "100"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_EQ(reduced.exitCode, 0) << reduced.err;
    EXPECT_GT(whole.peakResidentKb, 100'000) << "the whole picture is held";
    // Compared with the other run instead of a fixed figure, since what the probe needs merely to
    // run is in both numbers. If the whole picture took 120,000 kB, the reduced one would have to
    // stay below 30,000.
    EXPECT_LT(reduced.peakResidentKb, whole.peakResidentKb / 4)
        << reduced.peakResidentKb << " kB reduced against " << whole.peakResidentKb << " kB whole";
}

namespace {

// A command line that is wrong before any picture is looked at. It is kept apart from RefusedInput
// because the exit status differs, 2 here and 1 there, and scripts can tell the two by it.
struct UsageError {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const UsageError& c, std::ostream* out) {
    *out << c.name;
}

class UsageErrors : public RendererArguments, public ::testing::WithParamInterface<UsageError> {};

} // namespace

// The output must not exist afterwards. Unlike the refused inputs, no earlier picture is put
// there, so its mere presence would show that drawing had begun.
TEST_P(UsageErrors, ExitWithStatus2AndTheUsage) {
    const ProcessResult r = render(expand(GetParam().args));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(contains(r.err, "Try 'voxarel-render --help'")) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}

// Many cases sit just outside a limit: levels 0 and 11 around 1 to 10, random tiles 29 and 257
// wide around 30 to 256. With --random-tile there is no TILE argument, so three names are one too
// many. An option that needs another, such as --seed or --planes, is refused instead of ignored. A
// random tile that only becomes too wide by --magnify gives status 1 and belongs to the refused
// inputs.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageErrors,
    ::testing::Values(
        UsageError{"nothing", {}}, UsageError{"no_output", {"TILE", "MASK"}},
        UsageError{"extra_argument", {"TILE", "MASK", "OUT", "EXTRA"}},
        UsageError{"unknown_option", {"--colour", "TILE", "MASK", "OUT"}},
        UsageError{"level_0", {"--level", "0", "TILE", "MASK", "OUT"}},
        UsageError{"level_11", {"--level=11", "TILE", "MASK", "OUT"}},
        UsageError{"level_not_whole", {"--level", "2.5", "TILE", "MASK", "OUT"}},
        UsageError{"level_with_space", {"--level", " 3", "TILE", "MASK", "OUT"}},
        UsageError{"level_without_value", {"TILE", "MASK", "OUT", "--level"}},
        UsageError{"reduce_one_number", {"--reduce", "1024", "TILE", "MASK", "OUT"}},
        UsageError{"reduce_zero_width", {"--reduce", "0x768", "TILE", "MASK", "OUT"}},
        UsageError{"out_dir_without_mask", {"--out-dir", "DIR", "TILE"}},
        UsageError{"random_tile_29_wide", {"--random-tile", "29x10", "MASK", "OUT"}},
        UsageError{"random_tile_257_wide", {"--random-tile", "257x10", "MASK", "OUT"}},
        UsageError{"random_tile_no_rows", {"--random-tile", "100x0", "MASK", "OUT"}},
        UsageError{"seed_without_random_tile", {"--seed", "3", "TILE", "MASK", "OUT"}},
        UsageError{"unknown_format", {"--format", "gif", "--out-dir", "@.", "TILE", "MASK"}},
        UsageError{"both_inputs_standard_input", {"-", "-", "OUT"}},
        UsageError{"random_tile_and_tile", {"--random-tile", "64x64", "TILE", "MASK", "OUT"}},
        UsageError{"dots_without_random_tile", {"--dots", "static", "TILE", "MASK", "OUT"}},
        UsageError{"dots_unknown", {"--random-tile", "64x64", "--dots", "new", "MASK", "OUT"}},
        UsageError{"chroma_unknown", {"--chroma", "422", "TILE", "MASK", "@out.y4m"}},
        UsageError{"chroma_for_a_bmp", {"--chroma", "420", "TILE", "MASK", "OUT"}},
        UsageError{"fps_zero", {"--fps", "0", "TILE", "MASK", "@out.y4m"}},
        UsageError{"fps_zero_denominator", {"--fps", "30:0", "TILE", "MASK", "@out.y4m"}},
        UsageError{"fps_for_a_ppm_stream", {"--fps", "30", "TILE", "MASK", "@out.ppm"}},
        UsageError{"start_number_negative", {"--start-number", "-1", "TILE", "MASK", "@o%d.bmp"}},
        UsageError{"start_number_without_a_number", {"--start-number", "5", "TILE", "MASK", "OUT"}},
        UsageError{"method_unknown", {"--method", "curved", "TILE", "MASK", "OUT"}},
        UsageError{"planes_without_linked", {"--planes", "40,58", "TILE", "MASK", "OUT"}},
        UsageError{"planes_reversed",
                   {"--method", "linked", "--planes", "58,40", "TILE", "MASK", "OUT"}},
        UsageError{"planes_one_number",
                   {"--method", "linked", "--planes", "58", "TILE", "MASK", "OUT"}},
        UsageError{"oversample_9", {"--oversample", "9", "TILE", "MASK", "OUT"}},
        UsageError{"magnify_0", {"--magnify", "0", "TILE", "MASK", "OUT"}},
        UsageError{"marks_at_the_left", {"--marks=left", "TILE", "MASK", "OUT"}},
        UsageError{"crosseyed_with_a_value", {"--crosseyed=yes", "TILE", "MASK", "OUT"}},
        UsageError{"dots_colour_without_random_tile",
                   {"--dots-colour", "grey", "TILE", "MASK", "OUT"}},
        UsageError{"dots_colour_unknown",
                   {"--random-tile", "64x64", "--dots-colour", "pink", "MASK", "OUT"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Renderer, LevelWithAnEqualsSignAndNamesAfterADoubleDash) {
    writeFile(dir / "-mask.bmp", readFile(mask));
    // A relative name that starts with '-', from the folder it is in.
    ProcessOptions inDir;
    // path() would put the folder in front and hide the leading '-'. Running inside the folder
    // lets the bare name reach the renderer, where only the "--" before it keeps it from being
    // read as an option.
    inDir.workingDirectory = dir.path();
    const ProcessResult r = render({"--level=10", "--", "tile.bmp", "-mask.bmp", "out.bmp"}, inDir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readBmp(dir / "out.bmp").size(), 199u);
}

// Both are asked for, so they go to standard output with status 0, unlike the usage hint of a
// wrong command line on stderr. Only the leading "1." of the version is compared, so later numbers
// can change without touching the test.
TEST_F(Renderer, HelpAndVersion) {
    const ProcessResult help = render({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.out, "--out-dir DIR TILE MASK..."));
    const ProcessResult version = render({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(contains(version.out, "voxarel-render 1.")) << version.out;
}

TEST_F(Renderer, APngIsTheSameFileWhicheverWayItsMaskIsStored) {
    // Several bands and many segments: a BMP mask, stored bottom row first, is drawn from the
    // bottom up while it is read; a PGM mask from the top down.
    const int w = 1200, h = 900;
    const fs::path bmpMask = writeFile(dir / "twin.bmp", bmp24(greyPicture(w, h, level).view()));
    const fs::path pgmMask = writeFile(dir / "twin.pgm", maskAs("pgm", w, h));
    const ProcessResult a = render({"--marks", tile.string(), bmpMask.string(), path("a.png")});
    const ProcessResult b = render({"--marks", tile.string(), pgmMask.string(), path("b.png")});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Compares the files, not the pixels. The compressed stream depends on how the rows are cut
    // up, so the cuts and the order in which the pieces are joined must not follow the direction
    // of drawing.
    EXPECT_EQ(readFile(dir / "a.png"), readFile(dir / "b.png"));
}

class MaskFormats : public Renderer, public ::testing::WithParamInterface<std::string> {};

TEST_P(MaskFormats, DrawTheSamePictureAsTheBmpTwin) {
    const int w = 180, h = 70;
    const fs::path bmpMask = writeFile(dir / "twin.bmp", bmp24(greyPicture(w, h, level).view()));
    // The kind becomes the extension, which gives names such as mask.png-grey16 or mask.pam-ga.
    // Those are no usual extensions, so the format has to be found from the file's contents.
    const fs::path other = writeFile(dir / ("mask." + GetParam()), maskAs(GetParam(), w, h));
    const ProcessResult a = render({"--marks", tile.string(), bmpMask.string(), path("a.bmp")});
    const ProcessResult b = render({"--marks", tile.string(), other.string(), path("b.bmp")});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // The twin holds nothing but the levels. Equal bytes therefore also show that alpha and the
    // low bytes of 16-bit samples had no influence.
    EXPECT_EQ(readFile(dir / "b.bmp"), readFile(dir / "a.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Formats, MaskFormats,
                         ::testing::Values("pgm", "pgm16", "ppm", "pam", "pam-ga", "png-grey",
                                           "png-grey16", "png-rgb", "png-rgba", "png-palette"),
                         [](const auto& p) {
                             std::string name = p.param;
                             // GoogleTest accepts only letters, digits and underscores in the
                             // names of parameterised tests, so "png-grey" has to become
                             // "png_grey". The kinds must stay distinct after this change.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(Renderer, EveryReaderGivesTheSameBytesWhateverMemoryHeldBefore) {
    // glibc fills freed and new memory with MALLOC_PERTURB_'s byte: a pixel left unwritten,
    // or read before it is written, shows as a difference between two fills.
    std::vector<fs::path> masks{mask, fs::path(VOXAREL_TEST_DATA) / "interlaced-grey.png",
                                writeFile(dir / "stub.bmp", runLengthStub(90, 40))};
    // A plain 61 x 23 mask in each layout maskAs can make, beside the interlaced and run-length
    // files above, so that the different ways of filling a row are all run. A new kind in maskAs
    // should be added here and to MaskFormats.
    for (const char* kind : {"pgm", "pgm16", "ppm", "pam", "pam-ga", "png-grey", "png-grey16",
                             "png-rgb", "png-rgba", "png-palette"})
        masks.push_back(writeFile(dir / (std::string("mask.") + kind), maskAs(kind, 61, 23)));
    for (const fs::path& m : masks) {
        std::vector<std::string> outputs;
        // glibc fills freed memory with the value itself and new memory with its complement. With
        // 1 these are 0x01 and 0xFE, with 254 the other way round, so a stray read of either sort
        // differs between the runs. Where the C library ignores the variable, the test only shows
        // that two runs agree.
        for (const char* fill : {"MALLOC_PERTURB_=1", "MALLOC_PERTURB_=254"}) {
            ProcessOptions perturbed;
            perturbed.environment = {fill};
            // With "-" as the output the picture comes back in r.out, so nothing of one run is
            // left in the folder for the next.
            const ProcessResult r = render({"--marks", tile.string(), m.string(), "-"}, perturbed);
            EXPECT_EQ(r.exitCode, 0) << m << ": " << r.err;
            outputs.push_back(r.out);
        }
        EXPECT_EQ(outputs[0], outputs[1]) << m;
    }
}

// The stored file is fixed at 180 x 70 with the levels that level() gave when it was made.
// Changing that function means making the file again, or the twin will no longer match.
TEST_F(Renderer, AnInterlacedPngDrawsLikeItsBmpTwin) {
    // Made by Netpbm's pnmtopng -interlace from the levels of the other mask tests.
    const fs::path interlaced = fs::path(VOXAREL_TEST_DATA) / "interlaced-grey.png";
    writeFile(dir / "twin.bmp", bmp24(greyPicture(180, 70, level).view()));
    ASSERT_EQ(render({tile.string(), path("twin.bmp"), path("a.bmp")}).exitCode, 0);
    const ProcessResult r = render({tile.string(), interlaced.string(), path("b.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir / "b.bmp"), readFile(dir / "a.bmp"));
}

class NetpbmScaling : public Renderer, public ::testing::WithParamInterface<int> {};

TEST_P(NetpbmScaling, DrawsAsTheBmpOfItsLevelsScaledTo255) {
    // Every sample 0 .. maxval, scaled to the nearest of 0 .. 255: v * 255 / maxval rounded.
    const int maxval = GetParam(), w = 64, h = 40;
    // The samples count up along the rows and start again after maxval: with maxval 15 the first
    // row runs through 0 to 15 four times.
    const auto sample = [&](int x, int y) { return (x + y * w) % (maxval + 1); };
    // Rounds to nearest in whole numbers: adding maxval, half of the divisor 2 * maxval, before
    // dividing. For maxval 1023 the sample 3 is 0.75 of a level and gives (1530 + 1023) / 2046 =
    // 1, where a plain 3 * 255 / 1023 gives 0.
    const auto scaled = [&](int x, int y) { return (sample(x, y) * 510 + maxval) / (2 * maxval); };
    Bytes raster;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Above 255 Netpbm stores a sample in two bytes, the high one first: 700 is written as
            // 2 and then 188. At 255 or less a second byte would shift every sample after it.
            if (maxval > 255)
                raster.push_back(std::uint8_t(sample(x, y) >> 8));
            raster.push_back(std::uint8_t(sample(x, y)));
        }
    // The header spells out 64 and 40, which have to be changed together with w and h.
    writeFile(dir / "mask.pgm", netpbm("P5 64 40 " + std::to_string(maxval) + "\n", raster));
    writeFile(dir / "twin.bmp", bmp24(greyPicture(w, h, scaled).view()));
    EXPECT_EQ(scaled(0, 0), 0);
    // Checks the test's own formula at its upper end. The coordinates are those whose index is
    // maxval, so the sample is maxval itself: for 1023 they are x = 63 and y = 15, as 63 + 15 * 64
    // = 1023.
    EXPECT_EQ(scaled(maxval % w, maxval / w), 255);
    const ProcessResult a = render({tile.string(), path("mask.pgm"), path("a.bmp")});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(render({tile.string(), path("twin.bmp"), path("b.bmp")}).exitCode, 0);
    EXPECT_EQ(readFile(dir / "a.bmp"), readFile(dir / "b.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Maxvals, NetpbmScaling, ::testing::Values(1, 15, 254, 1023, 4095),
                         [](const auto& p) { return "maxval_" + std::to_string(p.param); });

// Both foreign formats are tried in one drawing against one made from two BMP files. The tile
// written here has to match the fixture's, 60 x 17 pixels from tilePixel, or the comparison fails
// for a reason that has nothing to do with the reader.
TEST_F(Renderer, TilesOfEveryFormatAndBlackAndWhiteMasks) {
    // A PPM tile draws as its BMP twin; a PBM mask as the BMP of its black and white.
    Bytes ppm;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 60; ++x) {
            const Colour c = tilePixel(x, y);
            ppm.insert(ppm.end(),
                       {std::uint8_t(redOf(c)), std::uint8_t(greenOf(c)), std::uint8_t(blueOf(c))});
        }
    writeFile(dir / "tile.ppm", netpbm("P6 60 17 255\n", ppm));
    Bytes pbm;
    // A checkerboard of blocks 5 wide and 3 high. Five does not divide eight, so the edges fall
    // inside the packed bytes and a reader with the wrong bit order would move them.
    const auto white = [](int x, int y) { return (x / 5 + y / 3) % 2 == 0; };
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; x += 8) {
            std::uint8_t bits = 0;
            // The leftmost pixel is the highest bit. In the first row pixels 0 to 4 are white and
            // 5 to 7 black, which makes the first byte 0x07. At 40 pixels a row fills exactly five
            // bytes, with no padding bits.
            for (int i = 0; i < 8 && x + i < 40; ++i)
                bits |= white(x + i, y) ? 0 : std::uint8_t(0x80 >> i); // 1 is black
            pbm.push_back(bits);
        }
    writeFile(dir / "mask.pbm", netpbm("P4\n40 20\n", pbm));
    writeFile(dir / "bw.bmp", bmp24(greyPicture(40, 20, [&](int x, int y) {
                                        return white(x, y) ? 255 : 0;
                                    }).view()));
    ASSERT_EQ(render({path("tile.ppm"), path("mask.pbm"), path("a.bmp")}).exitCode, 0);
    ASSERT_EQ(render({tile.string(), path("bw.bmp"), path("b.bmp")}).exitCode, 0);
    EXPECT_EQ(readFile(dir / "a.bmp"), readFile(dir / "b.bmp"));
}

TEST_F(Renderer, OutputFormatsCarryTheSamePixels) {
    // The capitals in out.PPM are deliberate: the format is chosen by the extension whatever its
    // case.
    for (const char* name : {"out.bmp", "out.png", "out.PPM", "out.pam"}) {
        const ProcessResult r = render({tile.string(), mask.string(), path(name)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const Grid expected = readBmp(dir / "out.bmp");
    // The mask's 200 rows give 199. Checking this first keeps the comparisons below from passing
    // on empty grids.
    ASSERT_EQ(expected.size(), 199u);
    EXPECT_EQ(readPng(readFile(dir / "out.png")), expected);
    EXPECT_EQ(readPpmOrPam(readFile(dir / "out.PPM")), expected);
    EXPECT_EQ(readPpmOrPam(readFile(dir / "out.pam")), expected);
    // PAM: the same raster as the PPM behind its own header.
    const Bytes pam = readFile(dir / "out.pam"), ppm = readFile(dir / "out.PPM");
    // The width is the mask's 300 plus the tile's 60 less one, and the height the mask's 200 less
    // one. Both headers need changing if the fixture's pictures do.
    const std::string pamHeader = "P7\nWIDTH 359\nHEIGHT 199\nDEPTH 3\nMAXVAL 255\nTUPLTYPE "
                                  "RGB\nENDHDR\n";
    const std::string ppmHeader = "P6\n359 199\n255\n";
    // An ASSERT, since the comparison below starts right after this header and means nothing if
    // the header is another one.
    ASSERT_EQ(std::string(pam.begin(), pam.begin() + std::ptrdiff_t(pamHeader.size())), pamHeader);
    // The form of std::equal with both ends also compares the lengths, so bytes missing or left
    // over at the end of either raster fail the test.
    EXPECT_TRUE(std::equal(pam.begin() + std::ptrdiff_t(pamHeader.size()), pam.end(),
                           ppm.begin() + std::ptrdiff_t(ppmHeader.size()), ppm.end()));
}

TEST_F(Renderer, PipesReadStandardInputAndWriteStandardOutput) {
    const Bytes pgm = maskAs("pgm", 120, 50);
    writeFile(dir / "mask.pgm", pgm);
    ASSERT_EQ(render({"--random-tile", "64x40", path("mask.pgm"), path("file.png")}).exitCode, 0);
    ProcessOptions piped;
    piped.input.assign(pgm.begin(), pgm.end());
    // The first "-" is the mask, as --random-tile takes the place of the tile argument, and the
    // second is the output. Standard output has no extension to choose by, so --format says PNG.
    // No seed is given in either run, so both get the same default tile and the files can be
    // compared byte by byte.
    const ProcessResult png =
        render({"--random-tile", "64x40", "--format", "png", "-", "-"}, piped);
    ASSERT_EQ(png.exitCode, 0) << png.err;
    EXPECT_EQ(bytesOf(png.out), readFile(dir / "file.png"));
    // Standard output is BMP unless told otherwise.
    const ProcessResult bmp = render({tile.string(), mask.string(), "-"});
    ASSERT_EQ(bmp.exitCode, 0) << bmp.err;
    ASSERT_EQ(render({tile.string(), mask.string(), path("file.bmp")}).exitCode, 0);
    EXPECT_EQ(bytesOf(bmp.out), readFile(dir / "file.bmp"));
}

// Standard input is named as the readers name it, never as the "-" that stands for it.
TEST_F(Renderer, StandardInputIsNamedInWordsInEveryMessage) {
    struct Case {
        std::vector<std::string> args;
        Bytes input;
        const char* says;
    };
    // Three different stages of failure. The mask given as the tile is 300 pixels wide, over the
    // limit of 256; a mask of 1 x 1 is readable but is refused as a mask; and the last header
    // promises 64 bytes with none behind it.
    const Case cases[] = {
        {{"-", mask.string(), path("out.bmp")}, readFile(mask), "The tile standard input is "},
        {{tile.string(), "-", path("out.bmp")}, maskAs("pgm", 1, 1), "The mask standard input "},
        {{tile.string(), "-", path("out.bmp")}, bytesOf("P5 8 8 255\n"), "standard input"},
    };
    for (const Case& c : cases) {
        ProcessOptions piped;
        piped.input.assign(c.input.begin(), c.input.end());
        const ProcessResult r = render(c.args, piped);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        // Looks for the dash in quotation marks, the way a file name is quoted in messages. A bare
        // dash could appear in a message for other reasons.
        EXPECT_FALSE(contains(r.err, "\"-\"")) << r.err;
    }
}

// A standard stream the shell closed (<&-, >&-) is not taken over by the next file opened:
// reading or writing it fails, and the tile is never read again as the mask.
TEST_F(Renderer, AClosedStandardStreamFailsAndNoOtherFileStandsIn) {
    const std::string renderer = VOXAREL_RENDER_PATH;
    // The shell is needed to close the descriptor. It takes the renderer as $0 and the files as $1
    // and $2, quoted so that a space in a path does no harm, and exec makes the exit status the
    // renderer's own. The system hands out the lowest free descriptor, so with 0 closed the tile
    // could be opened as 0 and then be read again for "-".
    const ProcessResult in = runProcess("/bin/sh", {"-c", "exec \"$0\" -y \"$1\" - \"$2\" <&-",
                                                    renderer, tile.string(), path("out.bmp")});
    EXPECT_EQ(in.exitCode, 1) << in.err;
    EXPECT_TRUE(contains(in.err, "\"standard input\": Bad file descriptor")) << in.err;
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
    // The same on the output side: with descriptor 1 closed, a file opened later could get that
    // number and receive the picture.
    const ProcessResult out = runProcess("/bin/sh", {"-c", "exec \"$0\" -y \"$1\" \"$2\" - >&-",
                                                     renderer, tile.string(), mask.string()});
    EXPECT_EQ(out.exitCode, 1) << out.err;
    EXPECT_TRUE(contains(out.err, "standard output: Bad file descriptor")) << out.err;
    // The null device that stands in for the closed standard output is not the OUT that names
    // the null device: that one is written as itself.
    const ProcessResult null =
        runProcess("/bin/sh", {"-c", "exec \"$0\" -y \"$1\" \"$2\" /dev/null >&-", renderer,
                               tile.string(), mask.string()});
    EXPECT_EQ(null.exitCode, 0) << null.err;
}

TEST_F(Renderer, RandomTilesFollowTheirSeed) {
    // Runs one drawing and returns the bytes of its file. Inside this test it hides the engine's
    // draw(). The arguments are taken by value because the mask and the output are appended to
    // them, and EXPECT_ is used as the lambda returns a value.
    const auto draw = [&](std::vector<std::string> args, const char* out) {
        args.insert(args.end(), {mask.string(), path(out)});
        const ProcessResult r = render(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readFile(dir / out);
    };
    const Bytes first = draw({"--random-tile", "90x30"}, "1.bmp");
    EXPECT_EQ(draw({"--random-tile", "90x30"}, "2.bmp"), first);
    // Ties down the seed used when none is given. A change of the default would alter every
    // picture drawn without --seed, and it shows here.
    EXPECT_EQ(draw({"--random-tile", "90x30", "--seed", "20261215"}, "3.bmp"), first);
    EXPECT_NE(draw({"--random-tile", "90x30", "--seed", "7"}, "4.bmp"), first);
    // The random tile's width counts like that of a tile read from a file: a mask 300 wide and a
    // tile 90 wide give 300 + 90 - 1 = 389 columns.
    EXPECT_EQ(readBmp(dir / "1.bmp").front().size(), 300u + 89u);
}
