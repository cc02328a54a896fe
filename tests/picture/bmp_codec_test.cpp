/*
 * Builds BMP files byte by byte from a BmpSpec and checks what the header parser, the decoders,
 * the reduced reading and the writer make of them. The small builders (spec, withPalette,
 * withHeader, withOffset) are nested to describe a file, and bmpFile turns the result into bytes.
 * Each valid variant goes through the same set of decoding tests, while bad files and header
 * claims are matched with the words expected in the refusal. The tests of thread counts change a
 * setting that outlasts them, so they set the worker count back to 0 at the end.
 */
#include "AtomicFile.h"
#include "BmpCodec.h"
#include "BoxFilter.h"
#include "Formats.h"
#include "InputFile.h"
#include "Parallel.h"
#include "PictureFile.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace voxarel;
using namespace testing_support;

namespace {

/// A file read as a BMP, as the program reads its pictures.
Result<PictureReaderPtr> openBmpFile(const std::filesystem::path& path) {
    Result<InputFile> file = InputFile::open(path);
    // Passes the opening failure on with its status, so the tests can check the message for a
    // missing file or a folder.
    if (!file)
        return Result<PictureReaderPtr>::failure(file.status());
    return openBmp(std::move(*file));
}

} // namespace

namespace {

// Grey has three different components, so a decoder that swaps channels can't return it unchanged.
const Colour Red = makeColour(255, 0, 0), Green = makeColour(0, 255, 0),
             Blue = makeColour(0, 0, 255), Grey = makeColour(9, 99, 199);

using Grid = std::vector<std::vector<Colour>>;

/// 24-bit rows of blue, green, red triples, each row padded to four bytes.
Bytes rows24(const Grid& rows) {
    // Rows are written in the order given: for a bottom-up file the caller lists the bottom row
    // first.
    Bytes data;
    for (const auto& row : rows) {
        for (Colour c : row) {
            data.push_back(std::uint8_t(blueOf(c)));
            data.push_back(std::uint8_t(greenOf(c)));
            data.push_back(std::uint8_t(redOf(c)));
        }
        // Testing the total size is enough because each earlier row already ended on a multiple of
        // four. Two pixels take 6 bytes and get 2 of padding.
        while (data.size() % 4)
            data.push_back(0);
    }
    return data;
}

/// Palette entries of blue, green, red and a spare byte (three bytes for OS/2).
Bytes paletteOf(const std::vector<Colour>& colours, bool os2 = false) {
    Bytes p;
    for (Colour c : colours) {
        p.push_back(std::uint8_t(blueOf(c)));
        p.push_back(std::uint8_t(greenOf(c)));
        p.push_back(std::uint8_t(redOf(c)));
        // Four colours take 16 bytes, or 12 in an OS/2 file; a wrong entry size would shift every
        // colour after the first.
        if (!os2)
            p.push_back(0);
    }
    return p;
}

Bytes words(std::initializer_list<std::uint32_t> values) {
    Bytes b;
    for (std::uint32_t v : values)
        put32(b, v);
    return b;
}

// Adds no row padding: the caller gives it as an extra value, like the last 0 after the three
// 16-bit pixels of BitFields565InAV5Header.
Bytes halfWords(std::initializer_list<std::uint32_t> values) {
    Bytes b;
    for (std::uint32_t v : values)
        put16(b, v);
    return b;
}

// A negative height marks a file stored top row first. The compression numbers are those of the
// format: 0 for none, 1 and 2 for run lengths of 8 and 4 bits, 3 and 6 for bit fields.
BmpSpec spec(std::int64_t width, std::int64_t height, int bpp, Bytes data,
             std::uint32_t compression = 0) {
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bpp = bpp;
    s.data = std::move(data);
    s.compression = compression;
    return s;
}

// Looks at the header size to choose between three-byte and four-byte entries, so withHeader must
// be applied first, as the inner call; the other way round an OS/2 file would get entries of four
// bytes.
BmpSpec withPalette(BmpSpec s, const std::vector<Colour>& colours, std::uint32_t declared = 0) {
    s.palette = paletteOf(colours, s.headerSize == 12);
    // The count written in the header, which may differ from the entries given. In the format 0
    // stands for the full table of the bit depth, 256 entries at 8 bits.
    s.colours = declared;
    return s;
}

BmpSpec withHeader(BmpSpec s, int headerSize, Bytes masks = {}) {
    s.headerSize = headerSize;
    s.masks = std::move(masks);
    return s;
}

// Sets the place where the header says the pixels start, whether or not they are there.
BmpSpec withOffset(BmpSpec s, std::int64_t offset) {
    s.dataOffset = offset;
    return s;
}

struct Variant {
    const char* name;
    Bytes file;
    Grid expected; ///< top row first
};

// The palette of most indexed variants: 0 is Grey, 1 Blue, 2 Red and 3 Green. Entry 0 isn't black,
// so a skipped pixel can be told from an index past the palette, which gives Black.
const std::vector<Colour> Four{Grey, Blue, Red, Green};

// Components of other widths are scaled to 0 .. 255 and rounded. In ten bits 512 of 1023 gives
// 127.6, so 128, and 1 gives 0; in the six green bits of 565 the value 0x0400 is 32 of 63, 129.5,
// so 130. The five bits of 0x7FFF are all set and give full white.
std::vector<Variant> variants() {
    const Grid two{{Red, Green}, {Blue, Grey}};
    // The same picture as two, with its rows in the bottom-up order of the file; TopDown24 stores
    // two as it stands.
    const Bytes bottomUp = rows24({{Blue, Grey}, {Red, Green}});
    // In Rle8RunPastTheRowIsCut a run of five 1s meets a row of two: two pixels are drawn and the
    // other three dropped, not carried into the next row. In OffsetIntoThePalette the offset 20
    // lies before the end of the 54 bytes of headers, and the pixels must still be the stored
    // indexes 3 and 2, Green and Red.
    return {
        {"Windows24", bmpFile(spec(2, 2, 24, bottomUp)), two},
        {"Os2Header24", bmpFile(withHeader(spec(2, 2, 24, bottomUp), 12)), two},
        {"TopDown24", bmpFile(spec(2, -2, 24, rows24(two))), two},
        {"Plain32", bmpFile(spec(2, 1, 32, words({0x00FF0000u, 0xAB0963C7u}))), {{Red, Grey}}},
        {"BitFields32TenBits",
         bmpFile(withHeader(spec(2, 1, 32, words({0x3FFu << 20, (512u << 10) | 1u}), 3), 40,
                            words({0x3FFu << 20, 0x3FFu << 10, 0x3FFu}))),
         {{Red, makeColour(0, 128, 0)}}},
        {"Rgb555WhiteIsFull",
         bmpFile(spec(2, 1, 16, halfWords({0x7FFF, 0x001F}))),
         {{White, Blue}}},
        {"BitFields565InAV5Header",
         bmpFile(withHeader(spec(3, 1, 16, halfWords({0xFFFF, 0xF800, 0x0400, 0}), 3), 124,
                            words({0xF800, 0x07E0, 0x001F}))),
         {{White, Red, makeColour(0, 130, 0)}}},
        {"AlphaBitFieldsAfterHeader",
         bmpFile(withHeader(spec(1, 1, 32, words({0x11223344u}), 6), 40,
                            words({0xFF, 0xFF00, 0xFF0000, 0xFF000000u}))),
         {{makeColour(0x44, 0x33, 0x22)}}},
        {"OneBitWithPadding",
         bmpFile(withPalette(spec(33, 1, 1, {0x80, 0, 0, 0, 0x80, 0, 0, 0}), {Red, Blue})),
         {[] {
             // 33 pixels of one bit take 5 bytes, padded to 8. The first and fifth bytes are 0x80,
             // so only pixels 0 and 32 have their bit set.
             std::vector<Colour> row(33, Red);
             row[0] = row[32] = Blue;
             return row;
         }()}},
        {"FourBit",
         bmpFile(withPalette(spec(3, 1, 4, {0x12, 0x30, 0, 0}), Four, 4)),
         {{Blue, Red, Green}}},
        {"EightBitIndexPastPalette",
         bmpFile(withPalette(spec(2, 1, 8, {1, 5, 0, 0}), {Red, Blue}, 2)),
         {{Blue, Black}}},
        {"Os2EightBit",
         bmpFile(withPalette(withHeader(spec(2, 1, 8, {2, 3, 0, 0}), 12), Four)),
         {{Red, Green}}},
        // Run of two 1s, end of line; delta (1, 1) skips to the third row; absolute 3 (odd,
        // padded), end of bitmap. Skipped pixels take entry 0.
        {"Rle8WithSkips",
         bmpFile(withPalette(spec(4, 3, 8, {2, 1, 0, 0, 0, 2, 1, 1, 0, 3, 2, 3, 1, 0, 0, 1}, 1),
                             Four, 4)),
         {{Grey, Red, Green, Blue}, {Grey, Grey, Grey, Grey}, {Blue, Blue, Grey, Grey}}},
        // Run of 3 alternating 1, 2; absolute 3 nibbles 3, 0, 2 padded to a word; stops early.
        {"Rle4StopsEarly",
         bmpFile(withPalette(spec(4, 2, 4, {3, 0x12, 0, 0, 0, 3, 0x30, 0x20}, 2), Four, 4)),
         {{Green, Grey, Red, Grey}, {Blue, Red, Blue, Grey}}},
        {"Rle8RunPastTheRowIsCut",
         bmpFile(withPalette(spec(2, 2, 8, {5, 1, 0, 0, 1, 2, 0, 1}, 1), Four, 4)),
         {{Red, Grey}, {Blue, Blue}}},
        {"OffsetIntoThePalette",
         bmpFile(withOffset(withPalette(spec(2, 1, 8, {3, 2, 0, 0}), Four, 4), 20)),
         {{Green, Red}}},
    };
}

// Each test parses the header from the bytes in memory and reads the pixels from a copy on disk,
// so parser and decoder work on the same variant.
class Decoding : public ::testing::TestWithParam<Variant> {
protected:
    BmpHeader header() {
        const Variant& v = GetParam();
        // The first size is the number of bytes at hand, the second the size of the whole file;
        // here they are the same, while HeaderClaims sets them apart.
        Result<BmpHeader> h = parseBmpHeader(v.file.data(), v.file.size(), v.file.size());
        EXPECT_TRUE(h.ok()) << h.error();
        return h.ok() ? *h : BmpHeader{};
    }
    // Writes the variant into the fixture's folder before opening it. A test that opens
    // picture.bmp by name must have called this first.
    InputFile open() {
        Result<InputFile> f = InputFile::open(writeFile(dir / "picture.bmp", GetParam().file));
        EXPECT_TRUE(f.ok()) << f.error();
        return std::move(*f);
    }
    // A member, so that the folder lasts as long as the test that reads from it.
    TempDir dir;
};

TEST_P(Decoding, GivesTheStoredPixelsAndTheirBlueComponents) {
    const Variant& v = GetParam();
    const BmpHeader h = header();
    InputFile file = open();
    // Asks for the full height, as the last argument is the number of rows wanted, counted from
    // the top.
    Result<Surface> pixels = decodeBmpPixels(file, h, h.height);
    ASSERT_TRUE(pixels.ok()) << pixels.error();
    EXPECT_EQ(coloursOf(pixels->view()), v.expected);
    Result<DepthMap> depths = decodeBmpDepths(file, h);
    ASSERT_TRUE(depths.ok()) << depths.error();
    // The depth of a pixel is its blue component: Red gives 0, Blue 255 and Grey 199.
    std::vector<std::vector<int>> blue;
    for (const auto& row : v.expected) {
        blue.emplace_back();
        for (Colour c : row)
            blue.back().push_back(blueOf(c));
    }
    EXPECT_EQ(valuesOf(*depths), blue);
}

TEST_P(Decoding, WritesEveryPixelWhateverTheMemoryHeldBefore) {
    const BmpHeader h = header();
    InputFile file = open();
    std::vector<Grid> pixels;
    std::vector<std::vector<std::vector<int>>> depths;
    // A pixel the decoder left unwritten would keep 0 after the first pass and 165 after the
    // second, so comparing the two passes finds it. This matters most for run-length files, which
    // may skip pixels or stop early.
    for (const std::uint8_t pattern : {0x00, 0xA5}) {
        Surface s = Surface::allocate(h.width, h.height);
        s.fill(makeColour(pattern, pattern, pattern));
        // The decoder returns its message as text, so an empty string means success.
        ASSERT_EQ(decodeBmpInto(file, h, s), "");
        pixels.push_back(coloursOf(s.view()));
        DepthMap map = depthMap(h.width, h.height, [&](int, int) { return pattern; });
        ASSERT_EQ(decodeBmpInto(file, h, map), "");
        depths.push_back(valuesOf(map));
    }
    EXPECT_EQ(pixels[0], pixels[1]);
    EXPECT_EQ(depths[0], depths[1]);
}

TEST_P(Decoding, TopRowsAloneMatchTheWholePicture) {
    const Variant& v = GetParam();
    const BmpHeader h = header();
    InputFile file = open();
    // In a bottom-up file the top row is stored last, and in a run-length file it can be reached
    // only by going through the rows before it.
    Result<Surface> top = decodeBmpPixels(file, h, 1);
    ASSERT_TRUE(top.ok()) << top.error();
    EXPECT_EQ(coloursOf(top->view()), Grid{v.expected.front()});
}

TEST_P(Decoding, ReducedRowByRowAsTheWholePictureWouldBe) {
    // Every row goes through once, in the file's order, and gives the reduction of the whole.
    const BmpHeader h = header();
    InputFile file = open();
    const Result<Surface> whole = decodeBmpPixels(file, h, h.height);
    ASSERT_TRUE(whole.ok());
    // Many variants are one row high; half of that would be 0, and a reduction needs at least one
    // row and one column.
    const int w = std::max(1, h.width / 2), ht = std::max(1, h.height / 2);
    PixelReducer expected(h.width, h.height, w, ht);
    for (int y = 0; y < h.height; ++y)
        expected.addRow(y, whole->row(y));
    // Opens the copy that open() wrote above, with a fresh reader.
    Result<PictureReaderPtr> reader = openBmpFile(dir / "picture.bmp");
    ASSERT_TRUE(reader.ok());
    const Result<Surface> reduced = (*reader)->readReduced(w, ht);
    ASSERT_TRUE(reduced.ok()) << reduced.error();
    EXPECT_EQ(coloursOf(reduced->view()), coloursOf(expected.finish().view()));
}

INSTANTIATE_TEST_SUITE_P(Variants, Decoding, ::testing::ValuesIn(variants()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Decoding, Os2HeightsAbove32767AreUnsigned) {
    // Listed in file order, so the first entry is the bottom row.
    Grid stored(40000, Grid::value_type{Black});
    stored.front() = {White}; // the bottom row
    const Bytes file = bmpFile(withHeader(spec(1, 40000, 24, rows24(stored)), 12));
    const Result<BmpHeader> h = parseBmpHeader(file.data(), file.size(), file.size());
    ASSERT_TRUE(h.ok()) << h.error();
    EXPECT_EQ(h->height, 40000);
    // Read as a signed 16-bit number, 40000 would be -25536, a picture stored top row first. The
    // white pixel at row 39999 checks the same for the pixels.
    EXPECT_FALSE(h->topDown);
    TempDir dir;
    Result<PictureReaderPtr> reader = openBmpFile(writeFile(dir / "tall.bmp", file));
    ASSERT_TRUE(reader.ok());
    Result<Surface> s = (*reader)->readPixels(40000);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->pixel(0, 39999), White);
    EXPECT_EQ(s->pixel(0, 0), Black);
}

TEST(Decoding, SameResultWhateverTheThreadCount) {
    // Large enough for the rows to be split; 24-bit and palette paths.
    TempDir dir;
    // Both files below hold this one picture, as 24-bit pixels and as indexes into a table of
    // greys, so both are compared with it.
    const Surface picture = greyPicture(1500, 700, [](int x, int y) { return (x * 5 + y) % 256; });
    std::vector<Colour> greys;
    for (int v = 0; v < 256; ++v)
        greys.push_back(makeColour(v, v, v));
    Bytes indexed;
    // The bottom row goes first. The rows need no padding, as 1500 is a multiple of four.
    for (int y = 699; y >= 0; --y)
        for (int x = 0; x < 1500; ++x)
            indexed.push_back(std::uint8_t((x * 5 + y) % 256));
    const std::filesystem::path paths[] = {
        writeFile(dir / "rgb.bmp", bmp24(picture.view())),
        writeFile(dir / "grey.bmp", bmpFile(withPalette(spec(1500, 700, 8, indexed), greys)))};
    for (const auto& path : paths) {
        std::vector<Grid> results;
        for (int threads : {1, 3}) {
            setWorkerCount(threads);
            Result<PictureReaderPtr> reader = openBmpFile(path);
            ASSERT_TRUE(reader.ok());
            results.push_back(coloursOf((*reader)->readPixels(700)->view()));
        }
        // Goes back to the default before the comparisons, so the next file and later tests don't
        // run with three workers.
        setWorkerCount(0);
        EXPECT_EQ(results[0], coloursOf(picture.view())) << path;
        EXPECT_EQ(results[1], results[0]) << path;
    }
}

// A file that must be refused, with words that the message must contain.
struct BadFile {
    const char* name;
    Bytes bytes;
    const char* reason;
};

class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, RefusedWithAMessageNamingTheFile) {
    const BadFile& c = GetParam();
    TempDir dir;
    // The name of the case becomes the file's name, so finding it in the message shows that the
    // message names this file.
    const auto path = writeFile(dir / (std::string(c.name) + ".bmp"), c.bytes);
    const Result<PictureReaderPtr> reader = openBmpFile(path);
    ASSERT_FALSE(reader.ok());
    EXPECT_NE(reader.error().find(std::string(c.name) + ".bmp"), std::string::npos)
        << reader.error();
    EXPECT_NE(reader.error().find(c.reason), std::string::npos) << reader.error();
}

Bytes text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}
// The size must not be larger than b, or resize would add zeros instead of cutting.
Bytes cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// The sizes are chosen so that one check answers. The forged header claims 768 MB and brings 64
// bytes, so it is truncated; 200000 x 200000 is 4 x 10^10 pixels, past the limit of 2^34, so it is
// too large before its missing data count. INT32_MIN has no positive counterpart in 32 bits, so
// its sign can't simply be dropped. The palette case has 54 bytes of headers and 16 of palette and
// is cut at 60, inside the palette.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFiles,
    ::testing::Values(
        BadFile{"text", text("This is not a picture at all."), "not a BMP"},
        BadFile{"short", text("BM"), "truncated"},
        BadFile{"cut", cut(bmpFile(spec(100, 100, 24, Bytes(30000, 0x40))), 5000), "truncated"},
        BadFile{"forged", bmpFile(spec(16000, 16000, 24, Bytes(64))), "truncated"},
        BadFile{"absurd", bmpFile(spec(200000, 200000, 24, Bytes(64))), "too large"},
        BadFile{"absurdrle", bmpFile(spec(2000000000, 9, 8, Bytes(64), 1)), "too large"},
        BadFile{"nowidth", bmpFile(spec(0, 5, 24, Bytes(64))), "invalid size"},
        BadFile{"lowest", bmpFile(spec(1, INT32_MIN, 24, Bytes(64))), "invalid size"},
        BadFile{"odd", bmpFile(spec(2, 2, 7, Bytes(64))), "bits per pixel"},
        BadFile{"jpeg", bmpFile(spec(2, 2, 24, Bytes(64), 4)), "compression"},
        BadFile{"rle8of24", bmpFile(spec(2, 2, 24, Bytes(64), 1)), "compression"},
        BadFile{"os2v2", bmpFile(withHeader(spec(2, 2, 24, Bytes(64)), 64)), "header of 64 bytes"},
        BadFile{"nopalette", cut(bmpFile(withPalette(spec(2, 1, 8, {}), Four)), 60), "truncated"}),
    [](const auto& p) { return std::string(p.param.name); });

namespace {

/// A header that claims a picture, read as the start of a file of fileSize bytes.
struct Claim {
    const char* name;
    BmpSpec spec; ///< its data are not stored: the file's size says where they end
    std::uint64_t fileSize;
    const char* problem; ///< in the refusal; null when the header is accepted
};

// Shows the case by name in GoogleTest's output instead of the struct's raw bytes.
void PrintTo(const Claim& c, std::ostream* os) {
    *os << c.name;
}

// Two entries of four bytes bring the headers to 14 + 40 + 8 = 62 bytes, the head size given to
// storedSize for these files.
BmpSpec withTwoColours(BmpSpec s) {
    return withPalette(std::move(s), {Black, White}, 2);
}

/// The bytes of a bottom-up file of width x height pixels of bpp bits, headers included.
std::uint64_t storedSize(std::uint64_t width, std::uint64_t height, int bpp, std::uint64_t head) {
    // Rounds a row up to whole 32-bit words: 46000 one-bit pixels need 1438 words, 5752 bytes,
    // which makes 264,592,000 bytes of pixels for 46000 rows.
    return head + (width * std::uint64_t(bpp) + 31) / 32 * 4 * height;
}

class HeaderClaims : public ::testing::TestWithParam<Claim> {};

} // namespace

// Only the headers and palette exist in memory, and the file's size is passed as a number, so
// claims of gigabytes cost nothing to test. A run-length file of 1000 bytes may claim 10^10
// pixels, because its data have no fixed size to compare with. 131073 x 131072 is 2^34 + 2^17,
// just past the limit on pixels, and one byte less than storedSize is already truncated.
TEST_P(HeaderClaims, AreHeldToWhatAReadHoldsNotToA24BitFile) {
    const Claim& c = GetParam();
    const Bytes head = bmpFile(c.spec);
    const Result<BmpHeader> h = parseBmpHeader(head.data(), head.size(), c.fileSize);
    if (!c.problem) {
        ASSERT_TRUE(h.ok()) << h.error();
        // The parsed height is positive whichever way the rows are stored, so the sign of a
        // top-down claim is dropped before comparing.
        const std::int64_t height = c.spec.height < 0 ? -c.spec.height : c.spec.height;
        EXPECT_EQ((Size{h->width, h->height}), (Size{c.spec.width, height}));
    } else {
        ASSERT_FALSE(h.ok());
        EXPECT_NE(h.error().find(c.problem), std::string::npos) << h.error();
    }
}

// A 46000 x 46000 mask takes 264 MB as a 1-bit file and 2.1 GB as depths, or a few rows when
// it is reduced; as a 24-bit file it would take 6.3 GB, past the format's 4 GB.
INSTANTIATE_TEST_SUITE_P(
    Limits, HeaderClaims,
    ::testing::Values(Claim{"OneBit46000x46000", withTwoColours(spec(46000, 46000, 1, {})),
                            storedSize(46000, 46000, 1, 62), nullptr},
                      Claim{"OneBitTopDown46000x46000", withTwoColours(spec(46000, -46000, 1, {})),
                            storedSize(46000, 46000, 1, 62), nullptr},
                      Claim{"TwentyFourBit46000x46000", spec(46000, 46000, 24, {}),
                            storedSize(46000, 46000, 24, 54), nullptr},
                      Claim{"RunLength100000x100000",
                            withTwoColours(spec(100000, 100000, 8, {}, 1)), 1000, nullptr},
                      Claim{"OneBit46000x46000CutShort", withTwoColours(spec(46000, 46000, 1, {})),
                            storedSize(46000, 46000, 1, 62) - 1, "truncated"},
                      Claim{"OneBitPast2To34Pixels", withTwoColours(spec(131073, 131072, 1, {})),
                            storedSize(131073, 131072, 1, 62),
                            "too large (131073 x 131072 pixels)"},
                      Claim{"RunLengthPast2To34Pixels",
                            withTwoColours(spec(2000000000, 9, 8, {}, 1)), 1000, "too large"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PictureFiles, MissingFileAndFolderAreNamed) {
    TempDir dir;
    // The closing quote in the text looked for shows that the message puts the path in quotes,
    // followed by the reason.
    const Result<PictureReaderPtr> missing = openBmpFile(dir / "nowhere.bmp");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("nowhere.bmp\": the file does not exist"), std::string::npos)
        << missing.error();
    std::filesystem::create_directory(dir / "folder.bmp");
    const Result<PictureReaderPtr> folder = openBmpFile(dir / "folder.bmp");
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find("it is a folder"), std::string::npos) << folder.error();
}

// A file of no bytes isn't refused: it opens as a picture of empty size, and reading rows from it
// succeeds with a null surface. Code that opens a picture must therefore look at its size as well
// as at the result.
TEST(PictureFiles, EmptyFileIsAnEmptyPicture) {
    TempDir dir;
    const Result<PictureReaderPtr> reader = openBmpFile(writeFile(dir / "empty.bmp", Bytes()));
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_TRUE((*reader)->size().empty());
    EXPECT_TRUE((*reader)->readPixels(10)->isNull());
}

TEST(PictureFiles, AreReadByTheirContentsWhateverTheirNames) {
    TempDir dir;
    const Bytes picture = bmp24(namedTile(31, 4).view());
    // The file holds a BMP under a .png name; the size read back shows that the contents decided.
    const Result<PictureReaderPtr> named =
        openPicture(writeFile(dir / "tile.png", picture).string());
    ASSERT_TRUE(named.ok()) << named.error();
    EXPECT_EQ((*named)->size(), (Size{31, 4}));
    // Read as a BMP, a file of another format is refused by the BMP header's own checks.
    const Result<PictureReaderPtr> text =
        openBmpFile(writeFile(dir / "text.bmp", std::string("P5 1 1 255\n?")));
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.error().find("it is not a BMP file"), std::string::npos) << text.error();
}

TEST(Encoding, Writes24BitRowsBottomUpWithTheirPadding) {
    TempDir dir;
    // A row of 61 pixels takes 183 bytes, so each one needs a byte of padding, which the
    // comparison covers as well.
    const Surface picture = namedTile(61, 7);
    ASSERT_TRUE(writePictureFile(picture.view(), Format::Bmp, dir / "out"));
    const Bytes written = readFile(dir / "out");
    const Bytes independent = bmp24(picture.view());
    ASSERT_EQ(written.size(), independent.size());
    // The same header fields (sizes, 24 bits, no compression) and the same pixel bytes.
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + 34, independent.begin()));
    // The bytes from 34 to 53, which hold the image size, the resolution and the colour counts,
    // are not compared; the pixels start at 54.
    EXPECT_TRUE(std::equal(written.begin() + 54, written.end(), independent.begin() + 54));
    // The written file must be the only one in the folder: no temporary file may stay beside it.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
}

TEST(Encoding, SameBytesWhateverTheThreadCount) {
    // The odd width of 1201 gives rows of 3603 bytes padded to 3604, so the padding is written
    // under several threads too.
    const Surface picture = greyPicture(1201, 800, [](int x, int y) { return (x ^ y) & 0xFF; });
    std::vector<Bytes> outputs;
    for (int threads : {1, 4}) {
        setWorkerCount(threads);
        TempDir dir;
        ASSERT_TRUE(writePictureFile(picture.view(), Format::Bmp, dir / "out.bmp"));
        outputs.push_back(readFile(dir / "out.bmp"));
    }
    setWorkerCount(0);
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(Encoding, RefusesAPictureTooLargeForTheFormat) {
    EXPECT_TRUE(fitsBmp24(16384, 16384));
    EXPECT_FALSE(fitsBmp24(40000, 40000));
    EXPECT_FALSE(fitsBmp24(256, 5592406)); // 768 x 5592406 + 54 bytes is just past 4 GiB
    // One row fewer gives 4,294,967,094 bytes, which still fits in the 32-bit size field.
    EXPECT_TRUE(fitsBmp24(256, 5592405));
}

} // namespace

TEST(Reduction, EachPixelIsTheMeanOfTheAreaItCovers) {
    // Four columns onto two, two rows onto one: plain means, rounded half up.
    Surface picture = Surface::allocate(4, 2);
    // The left half adds up to 0 + 100 + 50 + 51 = 201 and the right half to 100, which gives
    // exactly 25. Green and blue are constant and must come through unchanged.
    const int reds[2][4] = {{0, 100, 10, 20}, {50, 51, 30, 40}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixel(x, y, makeColour(reds[y][x], 255, 0));
    PixelReducer reducer(4, 2, 2, 1);
    reducer.addRow(1, picture.row(1)); // any order
    reducer.addRow(0, picture.row(0));
    const Surface reduced = reducer.finish();
    EXPECT_EQ(reduced.pixel(0, 0), makeColour(50, 255, 0)); // 201 / 4 = 50.25
    EXPECT_EQ(reduced.pixel(1, 0), makeColour(25, 255, 0));
}

TEST(Reduction, AHugeRunLengthPictureTakesOnlyItsPreviewsMemory) {
    // 64 bytes for 1 x 2,000,000 pixels: decoded whole, 8 MB; reduced, a column of 113.
    TempDir dir;
    // Each pair of zeros ends a line, so the 64 bytes end 32 lines without drawing a pixel, and
    // then the data run out. All the pixels therefore take palette entry 0, Grey.
    BmpSpec s = spec(1, 2000000, 8, Bytes(64, 0), 1);
    s.palette = paletteOf({Grey});
    s.colours = 1;
    Result<PictureReaderPtr> reader = openBmpFile(writeFile(dir / "needle.bmp", bmpFile(s)));
    ASSERT_TRUE(reader.ok()) << reader.error();
    // Each of the 113 rows is the mean of about 17,699 rows of the picture, so the rows can be
    // added up as they are read instead of being kept.
    const Result<Surface> reduced = (*reader)->readReduced(1, 113);
    ASSERT_TRUE(reduced.ok()) << reduced.error();
    EXPECT_EQ(reduced->size(), (Size{1, 113}));
    EXPECT_EQ(reduced->pixel(0, 112), Grey);
}
