// The PNG and Netpbm readers, standard input as a stream, and what every reader refuses:
// hostile headers refused by their words and, run in the renderer, within a few MB; reduced
// reading against a full read then a shrink; pipes; PAM fields; CRCs; Netpbm sample scaling.

#include "BmpCodec.h"
#include "Formats.h"
#include "InputFile.h"
#include "Limits.h"
#include "Process.h"
#include "TestImages.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare this. render() copies its entries, so the child
// process starts with the environment of the test run plus the variables a test adds.
extern char** environ;
#endif

using namespace voxarel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------
// PNG files made here, byte by byte: stored deflate blocks, any colour type and bit depth.

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    // Built on the first call and kept. Entry n is the CRC register after the single byte n,
    // worked out bit by bit with the reflected polynomial, so the loop below needs one lookup a
    // byte.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register is inverted on entry and again on return. The two cancel when one call's result
    // is passed as the next call's crc, so data can be summed in pieces; the default 0 starts a
    // new sum from all ones.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, the order PNG uses for lengths, sizes and CRCs and zlib for its
// closing checksum: 0x01020304 is appended as 1, 2, 3, 4.
void putBig32(Bytes& b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(std::uint8_t(v >> shift));
}

// Appends one whole PNG chunk: length, type, data, CRC. Exactly four characters of type are taken,
// so it must have at least that many, and data must not be the same buffer as png, which grows
// while data is copied.
void chunk(Bytes& png, const char* type, const Bytes& data) {
    putBig32(png, std::uint32_t(data.size()));
    // Taken after the length has been written, because a chunk's CRC covers its type and data but
    // not its length.
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBig32(png, crc32(png.data() + start, png.size() - start));
}

/// A zlib stream of stored blocks.
Bytes zlibStored(const Bytes& raw) {
    // The two-byte zlib header. Read as one big-endian number, 0x7801 is 30721 = 31 * 991; a
    // decoder rejects a header that is not a multiple of 31.
    Bytes z = {0x78, 0x01};
    std::size_t at = 0;
    // The body runs at least once, so empty input still gives one final block of length 0; a
    // deflate stream without a final block would never end. A stored block's length has 16 bits,
    // so 70000 bytes become blocks of 65535 and 4465.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        // The lowest bit marks the last block and the two bits above it, both 0, mean stored. Then
        // come the length and its complement, low byte first: 5 bytes of data are announced as 05
        // 00 FA FF.
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes, which closes a zlib stream. Reducing after each byte
    // keeps both sums below 65521, so b fits the upper 16 bits and a the lower; empty input gives
    // 1.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(z, (b << 16) | a);
    return z;
}

// What pngFile() is to write. Nothing here is checked: the fields go into the header as they are,
// so a test must itself choose a colour type and depth that belong together, and idatChunks must
// be at least 1 because it divides.
struct PngSpec {
    int width = 1, height = 1;
    int colourType = 0; ///< 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    /// Sample c of pixel (x, y), within the bit depth.
    std::function<int(int x, int y, int c)> sample = [](int x, int y, int) { return x + y; };
    // Left empty, no PLTE chunk is written at all.
    Bytes palette;      ///< red, green, blue triples
    // Copied in as raw bytes, so each chunk must already have its length and CRC, as chunk() makes
    // them.
    Bytes afterIdat;    ///< chunks between the last IDAT and IEND
    int idatChunks = 1; ///< the data split over this many IDAT chunks
};

// Shorthand for the common fields; idatChunks and afterIdat keep their defaults until the caller
// sets them on the result.
PngSpec spec(int width, int height, int colourType = 0, int bitDepth = 8, bool interlaced = false,
             std::function<int(int, int, int)> sample = {}, Bytes palette = {}) {
    PngSpec s;
    s.width = width;
    s.height = height;
    s.colourType = colourType;
    s.bitDepth = bitDepth;
    s.interlaced = interlaced;
    // An empty function means "not given" and leaves the default x + y in place; assigning it
    // would make the first call from pngFile() throw.
    if (sample)
        s.sample = std::move(sample);
    s.palette = std::move(palette);
    return s;
}

// Samples a pixel. Palette pictures count one, the index, just as grey ones do.
int channels(int colourType) {
    return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

// Collects the unpacked scanlines in raw, in the order the file stores them, then wraps them as a
// zlib stream and cuts that into IDAT chunks. The stored blocks keep the sizes predictable: an 8 x
// 8 grey picture of 8 bits has 72 raw bytes, a filter byte and 8 samples a row.
Bytes pngFile(const PngSpec& s) {
    // First column and row, then column and row steps, of the seven Adam7 passes. The first pass
    // takes each eighth pixel of each eighth row from (0, 0); the last takes the whole of the odd
    // rows.
    static const int left[7] = {0, 4, 0, 2, 0, 1, 0}, top[7] = {0, 0, 4, 0, 2, 0, 1};
    static const int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    Bytes raw;
    const auto scanlines = [&](int x0, int stepX, int y0, int stepY) {
        // A pass without pixels must leave no bytes, not even its rows' filter bytes. In a picture
        // 3 wide the second pass would begin at column 4, so it is skipped although rows for it
        // exist.
        if (x0 >= s.width || y0 >= s.height)
            return;
        for (int y = y0; y < s.height; y += stepY) {
            raw.push_back(0); // no filter
            int bits = 0, acc = 0;
            for (int x = x0; x < s.width; x += stepX)
                for (int c = 0; c < channels(s.colourType); ++c) {
                    const int v = s.sample(x, y, c);
                    if (s.bitDepth == 16) {
                        raw.push_back(std::uint8_t(v >> 8));
                        raw.push_back(std::uint8_t(v));
                    } else if (s.bitDepth == 8) {
                        raw.push_back(std::uint8_t(v));
                    } else {
                        // Samples fill a byte from its high end: at depth 4, 3 then 10 give 0x3A.
                        // A sample beyond the depth would spill into its neighbour. Depths 1, 2
                        // and 4 divide 8, so bits meets 8 exactly and no sample straddles two
                        // bytes.
                        acc = (acc << s.bitDepth) | v;
                        bits += s.bitDepth;
                        if (bits == 8) {
                            raw.push_back(std::uint8_t(acc));
                            acc = bits = 0;
                        }
                    }
                }
            // Each row starts on a byte of its own, so a part-filled one is moved to the high end
            // and padded with zeros: three samples 1, 0, 1 at depth 1 leave acc = 5, written as
            // 0xA0.
            if (bits)
                raw.push_back(std::uint8_t(acc << (8 - bits)));
        }
    };
    if (s.interlaced)
        for (int p = 0; p < 7; ++p)
            scanlines(left[p], dx[p], top[p], dy[p]);
    else
        scanlines(0, 1, 0, 1);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    putBig32(ihdr, std::uint32_t(s.width));
    putBig32(ihdr, std::uint32_t(s.height));
    // After the bit depth and colour type come compression method 0 and filter method 0, the
    // values PNG defines, then the interlace flag. With width and height that makes the 13 bytes
    // of an IHDR.
    ihdr.insert(ihdr.end(), {std::uint8_t(s.bitDepth), std::uint8_t(s.colourType), 0, 0,
                             std::uint8_t(s.interlaced)});
    chunk(png, "IHDR", ihdr);
    if (!s.palette.empty())
        chunk(png, "PLTE", s.palette);
    const Bytes z = zlibStored(raw);
    // Rounded up past the quotient, so a remainder never makes a chunk too many and the step is
    // never 0. 100 bytes over 5 chunks go as 21, 21, 21, 21, 16; a very short stream can end up in
    // fewer, 11 bytes as 3, 3, 3, 2.
    const std::size_t part = z.size() / std::size_t(s.idatChunks) + 1;
    for (std::size_t at = 0; at < z.size(); at += part)
        chunk(png, "IDAT",
              Bytes(z.begin() + std::ptrdiff_t(at),
                    z.begin() + std::ptrdiff_t(std::min(z.size(), at + part))));
    png.insert(png.end(), s.afterIdat.begin(), s.afterIdat.end());
    chunk(png, "IEND", {});
    return png;
}

/// Only the signature and a header: a few bytes claiming any size.
Bytes pngClaiming(std::uint32_t width, std::uint32_t height, int colourType, bool interlaced,
                  const Bytes& idat = {}) {
    // Built apart from pngFile(), which would have to produce each claimed pixel. Here the size
    // exists only as two numbers in the header, so a claim of gigabytes costs nothing to make.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    putBig32(ihdr, width);
    putBig32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, std::uint8_t(colourType), 0, 0, std::uint8_t(interlaced)});
    chunk(png, "IHDR", ihdr);
    // Empty idat leaves the chunk out altogether, so the header is followed directly by IEND; it
    // does not write an IDAT of length 0.
    if (!idat.empty())
        chunk(png, "IDAT", idat);
    chunk(png, "IEND", {});
    return png;
}

// Takes a std::string so that a zero byte inside survives, which the tEXt chunks need between
// keyword and text. A plain literal would be cut at its first zero, hence the callers'
// std::string("Title") + '\0'.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// The left side comes by value, so in a chain such as header + empty chunks + rest the growing
// temporary is moved along instead of being copied at each step.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// A PGM of width x height whose samples are (x * 7 + y * 13) mod 256.
Bytes pgmFile(int width, int height) {
    Bytes b = text("P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.push_back(std::uint8_t(x * 7 + y * 13));
    return b;
}

// ---------------------------------------------------------------------------------------
// Reading

Result<PictureReaderPtr> openBytes(const Bytes& bytes) {
    return openPicture(InputFile::fromBytes(bytes, "test"));
}

/// The depths of the bytes, or the error of opening or reading them.
Result<DepthMap> depthsOf(const Bytes& bytes) {
    // A refusal can come at opening, from the header, or only once the samples are read. Folding
    // both into one result lets the tests ask for the words without fixing the moment.
    Result<PictureReaderPtr> reader = openBytes(bytes);
    if (!reader)
        return Result<DepthMap>::failure(reader.error());
    return (*reader)->readDepths();
}

/// The blue of every pixel of readPixels(), as a map's values.
std::vector<std::vector<int>> bluesOf(const Bytes& bytes) {
    // A failure is recorded as a failed expectation and gives an empty or short result, so the
    // caller's comparison goes on without touching a missing reader or surface. The picture's full
    // height is asked for, so one call brings all rows.
    Result<PictureReaderPtr> reader = openBytes(bytes);
    EXPECT_TRUE(reader.ok()) << reader.error();
    if (!reader)
        return {};
    Result<Surface> s = (*reader)->readPixels(int((*reader)->size().height));
    EXPECT_TRUE(s.ok()) << s.error();
    std::vector<std::vector<int>> rows;
    // Testing s first keeps a failed read from being dereferenced; the loop then does not run and
    // no rows are returned.
    for (int y = 0; s && y < s->height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < s->width(); ++x)
            rows.back().push_back(int(s->row(y)[x] & 0xFF));
    }
    return rows;
}

/// A grey sample function on a pattern that reaches every value of the depth.
std::function<int(int, int, int)> pattern(int bitDepth) {
    // Values stay within 0 .. most, as pngFile() requires of depths below 8. The term c * 7 sets
    // the channels apart: at depth 8 the pixel (0, 0) is 0, 7, 14, so green or red taken for blue
    // shows up as a different number.
    const int most = (1 << bitDepth) - 1;
    return [most](int x, int y, int c) { return (x * 5 + y * 3 + c * 7) % (most + 1); };
}

// ---------------------------------------------------------------------------------------
// Every format decodes the same depths as its pixels' blue, and the same reduced depths as a
// full read then a shrink.

struct Format {
    // One way of writing a picture. The name becomes part of a test's name, so it must be unique
    // and hold only letters, digits and underscores; make must cope with any size in Shapes.
    const char* name;
    std::function<Bytes(int width, int height)> make;
};

// The blue of entry i is i * 3 mod 256, so index 100 has blue 44. Index and blue differ for nearly
// all entries, and a reader that handed out the index would be noticed.
Bytes paletteBytes() {
    Bytes p;
    for (int i = 0; i < 256; ++i)
        p.insert(p.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3)});
    return p;
}

// New entries must not disturb the order: TheSameBytesWhateverMallocFillsWith picks number 13, the
// PAM, and the last one, the run-length BMP, by position.
const Format Formats[] = {
    {"PngGrey8", [](int w, int h) { return pngFile(spec(w, h, 0, 8, false, pattern(8))); }},
    {"PngGrey1", [](int w, int h) { return pngFile(spec(w, h, 0, 1, false, pattern(1))); }},
    {"PngGrey4", [](int w, int h) { return pngFile(spec(w, h, 0, 4, false, pattern(4))); }},
    {"PngGrey16", [](int w, int h) { return pngFile(spec(w, h, 0, 16, false, pattern(16))); }},
    {"PngRgb", [](int w, int h) { return pngFile(spec(w, h, 2, 8, false, pattern(8))); }},
    {"PngRgba16", [](int w, int h) { return pngFile(spec(w, h, 6, 16, false, pattern(16))); }},
    {"PngGreyAlpha", [](int w, int h) { return pngFile(spec(w, h, 4, 8, false, pattern(8))); }},
    {"PngPalette",
     [](int w, int h) { return pngFile(spec(w, h, 3, 8, false, pattern(8), paletteBytes())); }},
    {"PngInterlacedGrey2",
     [](int w, int h) { return pngFile(spec(w, h, 0, 2, true, pattern(2))); }},
    {"PngInterlacedRgb", [](int w, int h) { return pngFile(spec(w, h, 2, 8, true, pattern(8))); }},
    {"PngManyChunks",
     [](int w, int h) {
         PngSpec s = spec(w, h, 0, 8, false, pattern(8));
         s.idatChunks = 5;
         return pngFile(s);
     }},
    {"Pgm", [](int w, int h) { return pgmFile(w, h); }},
    {"Ppm16",
     [](int w, int h) {
         // A maxval above 255 makes each sample two bytes, high byte first.
         Bytes b = text("P6 " + std::to_string(w) + " " + std::to_string(h) + " 1023\n");
         // The samples are i * 37 mod 1024. The low byte needs no modulo of its own, as 256
         // divides 1024: for i = 50, 1850 mod 1024 is 826 = 0x33A, and 1850 itself also ends in
         // 0x3A.
         for (int i = 0; i < w * h * 3; ++i)
             b.insert(b.end(), {std::uint8_t((i * 37 % 1024) >> 8), std::uint8_t(i * 37)});
         return b;
     }},
    {"PamRgbAlpha",
     [](int w, int h) {
         Bytes b = text("P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                        "\nDEPTH 4\nMAXVAL 200\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
         // The modulo keeps samples within 0 .. 200, the maxval, so none is out of range.
         for (int i = 0; i < w * h * 4; ++i)
             b.push_back(std::uint8_t(i * 11 % 201));
         return b;
     }},
    {"Pbm",
     [](int w, int h) {
         // P4 has no maxval. Its rows are whole bytes of eight pixels, so 37 pixels take (37 + 7)
         // / 8 = 5 bytes, and the pattern also fills the unused bits at a row's end.
         Bytes b = text("P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n");
         for (int i = 0; i < (w + 7) / 8 * h; ++i)
             b.push_back(std::uint8_t(i * 77));
         return b;
     }},
    {"Bmp24BottomUp",
     [](int w, int h) {
         return bmp24(greyPicture(w, h, [](int x, int y) { return (x * 9 + y * 5) % 256; }).view());
     }},
    {"Bmp8TopDown",
     [](int w, int h) {
         BmpSpec s;
         s.width = w;
         // A negative height marks a BMP whose rows are stored from the top down.
         s.height = -h;
         s.bpp = 8;
         // BMP palette entries are four bytes, blue first, so index i has blue i here, with green
         // and red kept different from it.
         for (int i = 0; i < 256; ++i)
             s.palette.insert(s.palette.end(),
                              {std::uint8_t(i), std::uint8_t(i / 2), std::uint8_t(255 - i), 0});
         for (int y = 0; y < h; ++y) {
             for (int x = 0; x < w; ++x)
                 s.data.push_back(std::uint8_t(x * 3 + y * 17));
             // BMP rows are padded to a multiple of 4 bytes. Testing the whole buffer's size is
             // enough because the rows before it already end on such a multiple: 37 bytes grow to
             // 40.
             while (s.data.size() % 4)
                 s.data.push_back(0);
         }
         return bmpFile(s);
     }},
    {"BmpRle8",
     [](int w, int h) {
         BmpSpec s;
         s.width = w;
         s.height = h;
         s.bpp = 8;
         // Compression 1 is RLE8: pairs of a run's length and its palette index, with length 0
         // introducing a command.
         s.compression = 1;
         for (int i = 0; i < 256; ++i)
             s.palette.insert(s.palette.end(), {std::uint8_t(i * 5), 0, 0, 0});
         for (int y = 0; y < h; y += 2) { // every other row, runs of varied lengths
             // The last run is cut to what is left of the row: at width 37 twelve runs of 3 are
             // followed by one of 1.
             for (int x = 0; x < w; x += 3)
                 s.data.insert(s.data.end(),
                               {std::uint8_t(std::min(3, w - x)), std::uint8_t(x + y)});
             s.data.insert(s.data.end(), {0, 0, 0, 0}); // end of this row and the next
         }
         // Length 0 with command 1 ends the bitmap. With an odd height the last pass of the loop
         // has ended one row more than there is: 29 rows get 30 row ends before this marker.
         s.data.insert(s.data.end(), {0, 1});
         return bmpFile(s);
     }},
};

struct Shape {
    const char* name;
    int width, height;     ///< the picture
    int toWidth, toHeight; ///< the reduced size
};

// No target side is larger than the picture's, so these only shrink. Widths such as 37, 21 and 3
// leave part-filled bytes at low bit depths and padding in BMP rows; the last shape keeps its
// width and reduces only the rows.
const Shape Shapes[] = {
    {"Square", 37, 29, 10, 7},   {"Wide", 301, 3, 17, 2},          {"Tall", 3, 257, 2, 31},
    {"ToOneRow", 40, 40, 13, 1}, {"OneColumnKept", 21, 64, 21, 5},
};

// GoogleTest finds this by the argument's type when it describes a parameter; without it a failure
// would show the struct as raw bytes.
void PrintTo(const Format& f, std::ostream* os) {
    *os << f.name;
}
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}

class EveryFormat : public ::testing::TestWithParam<std::tuple<Format, Shape>> {};

// Gives names such as PngGrey8_Square. GoogleTest wants them unique and without spaces or dashes,
// which holds as long as the names in both tables do.
std::string caseName(const ::testing::TestParamInfo<EveryFormat::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

} // namespace

// Depths and pixels come from separate readers opened on the same bytes, so the two decoding paths
// are held against each other and not against a table of expected values.
TEST_P(EveryFormat, DepthsAreThePixelsBlue) {
    const auto& [format, shape] = GetParam();
    const Bytes bytes = format.make(shape.width, shape.height);
    Result<DepthMap> depths = depthsOf(bytes);
    ASSERT_TRUE(depths.ok()) << depths.error();
    EXPECT_EQ(valuesOf(*depths), bluesOf(bytes));
}

// The equality is exact, so reading at a reduced size must weigh and round just as
// DepthMap::scaled() does; a difference of one in a single depth fails.
TEST_P(EveryFormat, ReducedReadingIsTheFullReadShrunk) {
    const auto& [format, shape] = GetParam();
    const Bytes bytes = format.make(shape.width, shape.height);
    Result<DepthMap> full = depthsOf(bytes);
    ASSERT_TRUE(full.ok()) << full.error();
    Result<PictureReaderPtr> reader = openBytes(bytes);
    ASSERT_TRUE(reader.ok()) << reader.error();
    Result<DepthMap> reduced = (*reader)->readDepthsReduced(shape.toWidth, shape.toHeight);
    ASSERT_TRUE(reduced.ok()) << reduced.error();
    EXPECT_EQ(valuesOf(*reduced), valuesOf(full->scaled(shape.toWidth, shape.toHeight)));
}

namespace {

/// The depths of a picture read into a map of its size, and the runs of rows told on the way.
struct ToldDepths {
    DepthMap map;
    std::vector<std::pair<int, int>> told; ///< first row, rows
    std::string problem;
};

// The map is allocated here with the size the caller states, which must be the picture's. An empty
// problem means success; if opening fails, the map and the list of runs are empty and problem has
// the reader's message.
ToldDepths readInto(const Bytes& bytes, int width, int height) {
    ToldDepths r{DepthMap::allocate(width, height), {}, {}};
    Result<PictureReaderPtr> reader = openBytes(bytes);
    if (!reader)
        return {{}, {}, reader.error()};
    r.problem = (*reader)->readDepthsInto(
        r.map, [&](int first, int count) { r.told.emplace_back(first, count); });
    return r;
}

} // namespace

// Rows may arrive from either end, but must join up without a gap, overlap or repeat. A caller
// that uses rows as soon as they are told depends on this.
TEST_P(EveryFormat, DepthsReadIntoAMapComeInStoredOrderEachRowOnce) {
    const auto& [format, shape] = GetParam();
    const Bytes bytes = format.make(shape.width, shape.height);
    Result<DepthMap> whole = depthsOf(bytes);
    ASSERT_TRUE(whole.ok()) << whole.error();
    const auto [map, told, problem] = readInto(bytes, shape.width, shape.height);
    ASSERT_EQ(problem, "");
    EXPECT_EQ(valuesOf(map), valuesOf(*whole));
    // One run of rows, from the top or from the bottom, each row told once.
    ASSERT_FALSE(told.empty());
    // The first run decides the direction: of 29 rows, a first run of (20, 9) ends at the bottom
    // and does not begin at 0. A single run over the whole picture fits both directions and is
    // taken as coming from the top.
    const bool fromBottom =
        told.front().first + told.front().second == shape.height && told.front().first > 0;
    // The edge where the next run must attach. From the bottom it moves 29, 20, ... down to 0:
    // after (20, 9) the next run has to end at row 20. From the top it climbs to the height.
    int next = fromBottom ? shape.height : 0;
    for (const auto& [first, count] : told) {
        ASSERT_GT(count, 0);
        EXPECT_EQ(fromBottom ? first + count : first, next) << "rows told out of order";
        next = fromBottom ? first : first + count;
    }
    EXPECT_EQ(next, fromBottom ? 0 : shape.height) << "rows left untold";
}

namespace {

/// The limits with room for fewer bytes held, put back when the object goes.
class HeldBytesLimit {
public:
    explicit HeldBytesLimit(std::uint64_t bytes) : saved_(pictureLimits()) {
        pictureLimits().largestDecodedBytes = bytes;
    }
    ~HeldBytesLimit() { pictureLimits() = saved_; }
    HeldBytesLimit(const HeldBytesLimit&) = delete;
    HeldBytesLimit& operator=(const HeldBytesLimit&) = delete;

private:
    PictureLimits saved_;
};

} // namespace

TEST_P(EveryFormat, EachReadCountsTheBytesItHolds) {
    // Room for two bytes a pixel: the depths (one) and half the rows as 32-bit pixels, not
    // every row as pixels. The header says nothing about how the picture will be read.
    const auto& [format, shape] = GetParam();
    const Bytes bytes = format.make(shape.width, shape.height);
    Result<DepthMap> expected = depthsOf(bytes);
    ASSERT_TRUE(expected.ok()) << expected.error();
    const HeldBytesLimit limit(2 * std::uint64_t(shape.width) * std::uint64_t(shape.height));
    const auto open = [&] {
        Result<PictureReaderPtr> reader = openBytes(bytes);
        EXPECT_TRUE(reader.ok()) << reader.error();
        return reader;
    };
    Result<PictureReaderPtr> reader = open();
    ASSERT_TRUE(reader.ok());
    const Result<Surface> all = (*reader)->readPixels(shape.height);
    ASSERT_FALSE(all.ok());
    EXPECT_NE(all.error().find("it is too large (" + sizeText(shape.width, shape.height) + ")"),
              std::string::npos)
        << all.error();
    reader = open();
    const Result<Surface> top = (*reader)->readPixels(shape.height / 2);
    ASSERT_TRUE(top.ok()) << top.error();
    EXPECT_EQ(top->height(), shape.height / 2);
    reader = open();
    const Result<DepthMap> depths = (*reader)->readDepths();
    ASSERT_TRUE(depths.ok()) << depths.error();
    EXPECT_EQ(valuesOf(*depths), valuesOf(*expected));
    reader = open();
    const Result<DepthMap> reduced = (*reader)->readDepthsReduced(shape.toWidth, shape.toHeight);
    ASSERT_TRUE(reduced.ok()) << reduced.error();
    EXPECT_EQ(valuesOf(*reduced), valuesOf(expected->scaled(shape.toWidth, shape.toHeight)));
}

TEST(BmpRows, ABottomUpFileTellsItsLastRowsFirstInBatches) {
    // 2000 rows of 1800 bytes: several batches of the decoder.
    const Bytes bytes =
        bmp24(greyPicture(600, 2000, [](int x, int y) { return (x + y) % 256; }).view());
    const auto [map, told, problem] = readInto(bytes, 600, 2000);
    ASSERT_EQ(problem, "");
    // Checked before front() and back() are used, and it shows that rows are told while decoding
    // goes on, not in one run at the end.
    ASSERT_GT(told.size(), 3u);
    EXPECT_EQ(told.front().first + told.front().second, 2000);
    EXPECT_EQ(told.back().first, 0);
}

// One instantiation serves all TEST_P tests of this suite, including the pipe test further down.
// 18 formats with 5 shapes make 90 cases of each.
INSTANTIATE_TEST_SUITE_P(Readers, EveryFormat,
                         ::testing::Combine(::testing::ValuesIn(Formats),
                                            ::testing::ValuesIn(Shapes)),
                         caseName);

// ---------------------------------------------------------------------------------------
// Refused inputs: the words of the refusal.

namespace {

// One input and a part of the message it must lead to. The bytes are built with the table, before
// any test runs, so only small files belong here.
struct Refused {
    const char* name;
    Bytes bytes;
    const char* words; ///< in the message
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

// Each line in fields must bring its own newline. The number of sample bytes is independent of
// what the fields claim, so by default anything that needs more than 4 bytes is cut short.
Bytes pam(const std::string& fields, std::size_t samples = 4) {
    return text("P7\n" + fields + "ENDHDR\n") + Bytes(samples, 7);
}

Bytes withoutEnd(Bytes b, std::size_t bytes) {
    b.erase(b.end() - std::ptrdiff_t(std::min(bytes, b.size())), b.end());
    return b;
}

// fromEnd counts from 1, the last byte; 0 would index past the end. 13 reaches the last CRC byte
// of the final IDAT, because the IEND chunk behind it takes 12.
Bytes withFlippedByte(Bytes b, std::size_t fromEnd) {
    b[b.size() - fromEnd] ^= 0x01;
    return b;
}

/// A chunk of text before the data.
Bytes pngWithText() {
    PngSpec s = spec(4, 2, 0, 8);
    Bytes png = pngFile(s);
    Bytes t;
    chunk(t, "tEXt", text(std::string("Title") + '\0' + "x"));
    // 33 is the 8 bytes of the signature and the 25 of the IHDR chunk: length 4, type 4, data 13,
    // CRC 4. The text's 7 data bytes thus lie at 41 .. 47, and PngTextCrcWrong flips number 33 +
    // 14 = 47, the "x".
    png.insert(png.begin() + 33, t.begin(), t.end()); // after the IHDR
    return png;
}

const Refused RefusedCases[] = {
    {"PngClaiming200000000x2", pngClaiming(200000000, 2, 2, false), "truncated"},
    {"PngClaiming600000000x2", pngClaiming(600000000, 2, 2, false), "truncated"},
    {"InterlacedPngTile256x8000000", pngClaiming(256, 8000000, 6, true, Bytes(12, 0)), "truncated"},
    {"InterlacedPng30000x30000", pngClaiming(30000, 30000, 6, true, Bytes(12, 0)), "truncated"},
    {"PngWiderThanTheFormat", pngClaiming(0x80000000u, 2, 0, false), "not a valid PNG"},
    {"PngCutShort", withoutEnd(pngFile(spec(50, 50)), 300), "truncated"},
    {"PngLastIdatCrcWrong", withFlippedByte(pngFile(spec(8, 8)), 13), "not a valid PNG"},
    {"PngTextCrcWrong", withFlippedByte(pngWithText(), pngWithText().size() - 33 - 14),
     "not a valid PNG"},
    {"PamWhoseProductWrapsPast2To64",
     pam("WIDTH 4294967296\nHEIGHT 4294967296\nDEPTH 4\nMAXVAL 65535\n"), "too large"},
    {"PamWrapWithinTheSides", pam("WIDTH 2147483647\nHEIGHT 2147483647\nDEPTH 4\nMAXVAL 65535\n"),
     "too large"},
    {"PamTruncated", pam("WIDTH 64\nHEIGHT 64\nDEPTH 1\nMAXVAL 255\n"), "truncated"},
    {"PamWithoutMaxval", pam("WIDTH 2\nHEIGHT 2\nDEPTH 1\n"), "has no MAXVAL"},
    {"PamWithoutWidth", pam("HEIGHT 2\nDEPTH 1\nMAXVAL 255\n"), "has no WIDTH"},
    {"PamWithoutHeight", pam("WIDTH 2\nDEPTH 1\nMAXVAL 255\n"), "has no HEIGHT"},
    {"PamWithoutDepth", pam("WIDTH 2\nHEIGHT 2\nMAXVAL 255\n"), "has no DEPTH"},
    {"PamJunkAfterANumber", pam("WIDTH 64abc\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\n"),
     "line \"WIDTH 64abc\" is not valid"},
    {"PamNegativeNumber", pam("WIDTH -2\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\n"), "is not valid"},
    {"PamRepeatedField", pam("WIDTH 2\nHEIGHT 2\nWIDTH 2\nDEPTH 1\nMAXVAL 255\n"),
     "gives WIDTH twice"},
    {"PamUnknownField", pam("WIDTH 2\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\nCOLOUR 3\n"), "is not valid"},
    {"PamWithoutEnd", text("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\n"), "no end (ENDHDR)"},
    {"PamDepth5", pam("WIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\n", 5), "depth 5"},
    {"PamMaxval0", pam("WIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 0\n"), "not 1 to 65535"},
    {"PgmJunkAfterAWidth", text("P5\n64abc 2\n255\n") + Bytes(128, 0), "not valid"},
    {"PgmMaxval70000", text("P5 1 1 70000\n") + Bytes(2, 0), "not 1 to 65535"},
    {"PgmHeaderOfEndlessComments",
     text("P5\n") + Bytes(pictureLimits().longestHeaderText, '#') + text("\n1 1 255\n") +
         Bytes(1, 0),
     "longer than"},
    {"PgmHeaderCutShort", text("P5 10 10"), "truncated"},
    {"PgmTruncated", text("P5 10 10 255\n") + Bytes(99, 0), "truncated"},
    {"PpmHuge", text("P6 99999999999 2 255\n"), "too large"},
    {"BmpRleClaimingMoreThan2To34Pixels", runLengthStub(2000000000, 9), "too large"},
    {"NotAPicture", text("GIF89a...."), "not a BMP, PNG or Netpbm file"},
};

class RefusedInput : public ::testing::TestWithParam<Refused> {};

} // namespace

TEST_P(RefusedInput, SaysWhy) {
    const Refused& c = GetParam();
    Result<DepthMap> read = depthsOf(c.bytes);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find(c.words), std::string::npos) << read.error();
    EXPECT_NE(read.error().find("\"test\""), std::string::npos) << read.error();
}

INSTANTIATE_TEST_SUITE_P(Readers, RefusedInput, ::testing::ValuesIn(RefusedCases),
                         [](const auto& param) { return std::string(param.param.name); });

namespace {

/// A PNG whose refusal the decoder finds: the whole message, in this program's words.
struct PngRefusal {
    const char* name;
    Bytes bytes;
    const char* reason; ///< after "Cannot read the picture "test": "
    bool atOpen;        ///< refused when opened (with its kind), else when its rows are read
    Fault fault;
};

void PrintTo(const PngRefusal& c, std::ostream* os) {
    *os << c.name;
}

Bytes signature() {
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
}

/// A grey 8 x 8 PNG with the chunks before its image data, and the image data given.
Bytes pngWith(const Bytes& before, const Bytes& idat, std::uint8_t bitDepth = 8,
              std::uint8_t colourType = 0) {
    Bytes png = signature(), ihdr;
    putBig32(ihdr, 8);
    putBig32(ihdr, 8);
    ihdr.insert(ihdr.end(), {bitDepth, colourType, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    png = png + before;
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", {});
    return png;
}

Bytes chunkOf(const char* type, const Bytes& data) {
    Bytes b;
    chunk(b, type, data);
    return b;
}

/// Eight rows of eight grey samples, each row with its filter type first.
Bytes rows(std::uint8_t filter = 0, int count = 8) {
    Bytes raw;
    for (int y = 0; y < count; ++y) {
        raw.push_back(filter);
        raw.insert(raw.end(), 8, std::uint8_t(y * 30));
    }
    return raw;
}

/// A compressed text chunk (zTXt) whose text inflates to bytes.
Bytes compressedText(std::size_t bytes) {
    const Bytes plain(bytes, 'a');
    uLongf size = compressBound(uLong(plain.size()));
    Bytes z(size);
    EXPECT_EQ(compress2(z.data(), &size, plain.data(), uLong(plain.size()), 9), Z_OK);
    z.resize(size);
    return text(std::string("Comment") + '\0' + '\0') + z;
}

Bytes withoutHeader() {
    Bytes png = signature();
    chunk(png, "IDAT", zlibStored(rows()));
    chunk(png, "IEND", {});
    return png;
}

const PngRefusal PngRefusals[] = {
    {"CutInTheHeader", withoutEnd(pngWith({}, zlibStored(rows())), 120), "the file is truncated",
     true, Fault::Truncated},
    {"CutInTheImageData", withoutEnd(pngWith({}, zlibStored(rows())), 40), "the file is truncated",
     false, Fault::Failed},
    {"CutInTheChecksumOfTheEnd", withoutEnd(pngWith({}, zlibStored(rows())), 2),
     "the file is truncated", false, Fault::Failed},
    {"ImageDataEndBeforeTheRows", pngWith({}, zlibStored(rows(0, 4))),
     "the file is truncated (its header promises 8 x 8 pixels)", false, Fault::Failed},
    {"RowsPastA32BitCount", pngClaiming(0x7FFFFFFF, 1, 6, false),
     "it is too large (2147483647 x 1 pixels)", true, Fault::Failed},
    {"TextThatInflatesPastTheChunkLimit",
     pngWith(chunkOf("zTXt", compressedText(std::size_t(20) << 20)), zlibStored(rows())),
     "it is too large (its chunks beside the image data take more than 16 MB each or 64 MB "
     "together)",
     false, Fault::Failed},
    {"ChecksumOfTheLastDataChunk", withFlippedByte(pngWith({}, zlibStored(rows())), 13),
     "it is not a valid PNG file (the checksum of its IDAT chunk is wrong: the file is damaged)",
     false, Fault::Failed},
    {"UnknownCriticalChunk", pngWith(chunkOf("ABCD", {}), zlibStored(rows())),
     "it is not a valid PNG file (its ABCD chunk is unknown, and the picture cannot be read "
     "without it)",
     false, Fault::Failed},
    {"NoHeaderChunk", withoutHeader(),
     "it is not a valid PNG file (it does not start with a header chunk (IHDR))", true,
     Fault::Failed},
    {"BitDepthOfNoColourType", pngWith({}, zlibStored(rows()), 7),
     "it is not a valid PNG file (its header gives a bit depth (7) that its colour type (0) "
     "does not have)",
     true, Fault::Failed},
    {"NoWidth", pngClaiming(0, 8, 0, false),
     "it is not a valid PNG file (its header gives an invalid size of 0 x 8 pixels)", true,
     Fault::Failed},
    {"IndexedWithoutPalette", pngWith({}, zlibStored(rows()), 8, 3),
     "it is not a valid PNG file (it has indexed colours and no palette (PLTE))", false,
     Fault::Failed},
    {"DataThatDoNotInflate", pngWith({}, Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}),
     "it is not a valid PNG file (its image data are not a valid zlib stream)", false,
     Fault::Failed},
    {"UnknownRowFilter", pngWith({}, zlibStored(rows(9))),
     "it is not a valid PNG file (a row of its image data has an unknown filter type)", false,
     Fault::Failed},
};

class PngInOurWords : public ::testing::TestWithParam<PngRefusal> {};

} // namespace

TEST_P(PngInOurWords, RefusedWithTheKindAndWordsOfThisProgram) {
    const PngRefusal& c = GetParam();
    Result<PictureReaderPtr> reader = openBytes(c.bytes);
    std::string message;
    if (c.atOpen) {
        ASSERT_FALSE(reader.ok());
        EXPECT_EQ(reader.fault(), c.fault);
        message = reader.error();
    } else {
        ASSERT_TRUE(reader.ok()) << reader.error();
        Result<DepthMap> map = (*reader)->readDepths();
        ASSERT_FALSE(map.ok());
        message = map.error();
    }
    EXPECT_EQ(message, "Cannot read the picture \"test\": " + std::string(c.reason) + ".");
    // None of the decoder's own words: they are in its code's terms, not the user's.
    for (int code = SPNG_IO_ERROR; code <= SPNG_ENOTFINAL; ++code) {
        if (code == SPNG_OK)
            continue;
        EXPECT_EQ(message.find(spng_strerror(code)), std::string::npos)
            << message << " has \"" << spng_strerror(code) << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, PngInOurWords, ::testing::ValuesIn(PngRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

// The counterpart to the refused CRC cases: the same kinds of chunk, intact, must pass, or those
// refusals would prove nothing. The 61 bytes of zlib stream are split 21, 21, 19, cutting through
// the stored samples.
TEST(PngChecks, AnIntactFileWithTextAndSplitDataIsRead) {
    PngSpec s = spec(9, 5, 0, 8, false, pattern(8));
    s.idatChunks = 3;
    Bytes t;
    chunk(t, "tEXt", text(std::string("Title") + '\0' + "after the data"));
    s.afterIdat = t;
    EXPECT_TRUE(depthsOf(pngFile(s)).ok());
    EXPECT_TRUE(depthsOf(pngWithText()).ok());
}

// ---------------------------------------------------------------------------------------
// Netpbm: comments where the format allows them, and the scaling of samples.

TEST(NetpbmHeader, CommentsWhereverTheFormatAllowsThem) {
    const struct {
        const char* name;
        std::string header;
    } cases[] = {
        {"between fields", "P5\n# made by hand\n2 # width\n# more\n1\n255\n"},
        {"right after the maxval", "P5 2 1 255# the comment's line end ends the header\n"},
        {"inside the blanks after the magic", "P5#c\n2 1 255\n"},
        {"ending a number", "P5 2#c\n1 255\n"},
        {"PAM comment lines", "P7\n# a comment\nWIDTH 2\n  # indented\nHEIGHT 1\nDEPTH 1\n"
                              "MAXVAL 255\nTUPLTYPE GRAYSCALE\n\nENDHDR\n"},
    };
    for (const auto& c : cases) {
        // Each header describes 2 x 1 samples with maxval 255, so bytes come back unchanged. The
        // first sample, 10, is also the code of a line feed: a reader that skipped one blank too
        // many after the header would lose it.
        Result<DepthMap> map = depthsOf(text(c.header) + Bytes{10, 200});
        ASSERT_TRUE(map.ok()) << c.name << ": " << map.error();
        EXPECT_EQ(valuesOf(*map), (std::vector<std::vector<int>>{{10, 200}})) << c.name;
    }
    // After the one blank that ends the header, a "#" is a sample.
    Result<DepthMap> map = depthsOf(text("P5 2 1 255\n#x"));
    ASSERT_TRUE(map.ok()) << map.error();
    EXPECT_EQ(valuesOf(*map), (std::vector<std::vector<int>>{{'#', 'x'}}));
}

TEST(NetpbmHeader, HeaderLineInAMessageIsMadePrintable) {
    // The second line holds terminal commands, one that sets a window title and one that clears
    // the screen. Quoted raw in a message they would act on the user's terminal, so the escape has
    // to come out as the four characters \x1B.
    Result<DepthMap> map = depthsOf(pam("WIDTH 2\n\x1b]0;title\x07\x1b[2J\nHEIGHT 1\n"));
    ASSERT_FALSE(map.ok());
    EXPECT_EQ(map.error().find('\x1b'), std::string::npos) << map.error();
    EXPECT_EQ(map.error().find('\x07'), std::string::npos) << map.error();
    EXPECT_NE(map.error().find("\\x1B"), std::string::npos) << map.error();
}

TEST(NetpbmHeader, HeaderLineInAMessageCannotTurnTheMessageAround) {
    // U+202E in a quoted header line would show the rest of the message right to left.
    Result<DepthMap> map = depthsOf(pam("WIDTH 2\nTUPLTYPE GRAY\nHEIGHT \xE2\x80\xAE"
                                        "1\n"));
    ASSERT_FALSE(map.ok());
    EXPECT_EQ(map.error(), "Cannot read the picture \"test\": its PAM header line "
                           "\"HEIGHT \\xE2\\x80\\xAE1\" is not valid.");
}

namespace {

struct Scaling {
    const char* name;
    std::uint32_t maxval;
    std::vector<std::uint32_t> samples;
    std::vector<int> depths; ///< round(sample * 255 / maxval); above maxval reads as maxval
};

void PrintTo(const Scaling& c, std::ostream* os) {
    *os << c.name;
}

// In Maxval100, 50 * 255 / 100 = 127.5 must give 128, so halves go up, and 101 is held at 255. In
// Maxval1023, 511 gives 127.4 and 512 gives 127.6, on either side of the step from 127 to 128.
const Scaling ScalingCases[] = {
    {"Maxval1", 1, {0, 1}, {0, 255}},
    {"Maxval15", 15, {0, 1, 7, 8, 14, 15}, {0, 17, 119, 136, 238, 255}},
    {"Maxval100", 100, {0, 1, 50, 99, 100, 101}, {0, 3, 128, 252, 255, 255}},
    {"Maxval255", 255, {0, 1, 128, 255}, {0, 1, 128, 255}},
    {"Maxval1023", 1023, {0, 1, 2, 511, 512, 1022, 1023, 2000}, {0, 0, 0, 127, 128, 255, 255, 255}},
    {"Maxval65535", 65535, {0, 255, 256, 32768, 65535}, {0, 0, 1, 128, 255}},
};

class NetpbmScaling : public ::testing::TestWithParam<Scaling> {};

} // namespace

TEST_P(NetpbmScaling, SamplesAreScaledTo255) {
    const Scaling& c = GetParam();
    const int n = int(c.samples.size());
    // Netpbm stores samples in one byte up to maxval 255 and in two, high byte first, above it.
    const bool wide = c.maxval > 255;
    const auto samples = [&](int depth) {
        Bytes b;
        // Each sample is repeated for all channels of its pixel, so the grey and the colour files
        // must lead to the same depths and the same blue.
        for (std::uint32_t v : c.samples)
            for (int i = 0; i < depth; ++i) {
                if (wide)
                    b.push_back(std::uint8_t(v >> 8));
                b.push_back(std::uint8_t(v));
            }
        return b;
    };
    const std::string size = std::to_string(n) + " 1 " + std::to_string(c.maxval) + "\n";
    const std::string pamHead = "P7\nWIDTH " + std::to_string(n) + "\nHEIGHT 1\nDEPTH 3\nMAXVAL " +
                                std::to_string(c.maxval) + "\nENDHDR\n";
    for (const Bytes& file : {text("P5 " + size) + samples(1), text("P6 " + size) + samples(3),
                              text(pamHead) + samples(3)}) {
        Result<DepthMap> map = depthsOf(file);
        ASSERT_TRUE(map.ok()) << map.error();
        EXPECT_EQ(valuesOf(*map).at(0), c.depths);
        EXPECT_EQ(bluesOf(file).at(0), c.depths);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, NetpbmScaling, ::testing::ValuesIn(ScalingCases),
                         [](const auto& param) { return std::string(param.param.name); });

#if !defined(_WIN32)

// ---------------------------------------------------------------------------------------
// Streams: bytes through a pipe, read as they come.

namespace {

/**
 * A pipe whose far end a thread writes: the bytes, then (if endless) zeros, or repeated over
 * and over, until the reader closes its end. written() is what the pipe took.
 */
class Pipe {
public:
    explicit Pipe(Bytes bytes, bool endless = false)
        : Pipe(std::move(bytes), endless ? Bytes(1, 0) : Bytes()) {}
    Pipe(Bytes bytes, const Bytes& repeated) {
        std::signal(SIGPIPE, SIG_IGN);
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("no pipe");
        read_ = fds[0];
        // What repeats, written some 64 KB at a time.
        Bytes block;
        while (!repeated.empty() && block.size() < (std::size_t(1) << 16))
            block.insert(block.end(), repeated.begin(), repeated.end());
        writer_ = std::thread([this, fd = fds[1], bytes = std::move(bytes), block] {
            // Everything, unless the reader goes.
            const auto put = [&](const Bytes& b) {
                for (std::size_t at = 0; at < b.size();) {
                    const ssize_t n = ::write(fd, b.data() + at, b.size() - at);
                    if (n <= 0)
                        return false;
                    written_ += std::size_t(n);
                    at += std::size_t(n);
                }
                return true;
            };
            if (put(bytes))
                while (!block.empty() && put(block)) {
                }
            ::close(fd);
        });
    }
    ~Pipe() {
        if (read_ >= 0)
            ::close(read_);
        writer_.join();
    }
    /// The read end as a stream the caller owns.
    InputFile stream(const std::string& shown) {
        std::FILE* f = ::fdopen(read_, "rb");
        read_ = -1;
        return InputFile::fromStream(f, true, shown);
    }
    std::size_t written() {
        writer_.join();
        writer_ = std::thread([] {});
        return written_;
    }

private:
    int read_ = -1;
    std::thread writer_;
    std::size_t written_ = 0;
};

} // namespace

TEST_P(EveryFormat, ReadFromAPipeAsFromAFile) {
    const auto& [format, shape] = GetParam();
    const Bytes bytes = format.make(shape.width, shape.height);
    Pipe pipe(bytes);
    Result<PictureReaderPtr> reader = openPicture(pipe.stream("pipe"));
    ASSERT_TRUE(reader.ok()) << reader.error();
    Result<DepthMap> piped = (*reader)->readDepths();
    ASSERT_TRUE(piped.ok()) << piped.error();
    Result<DepthMap> file = depthsOf(bytes);
    ASSERT_TRUE(file.ok()) << file.error();
    EXPECT_EQ(valuesOf(*piped), valuesOf(*file));
}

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

TEST(Streams, DataPastThePictureIsNotRead) {
    const Bytes picture = pgmFile(300, 200);
    const Bytes junk(std::size_t(16) << 20, 0x55);
    Pipe pipe(picture + junk);
    {
        Result<PictureReaderPtr> reader = openPicture(pipe.stream("pipe"));
        ASSERT_TRUE(reader.ok()) << reader.error();
        Result<DepthMap> map = (*reader)->readDepths();
        ASSERT_TRUE(map.ok()) << map.error();
    } // the reader closes its end
    // What the pipe took: the picture and at most the pipe's and the reader's buffers.
    EXPECT_LT(pipe.written(), picture.size() + (std::size_t(2) << 20));
}

TEST(Streams, EndlessZerosAreRefusedAtTheHeader) {
    Pipe pipe({}, true);
    Result<PictureReaderPtr> reader = openPicture(pipe.stream("standard input"));
    ASSERT_FALSE(reader.ok());
    EXPECT_NE(reader.error().find("not a BMP, PNG or Netpbm file"), std::string::npos)
        << reader.error();
}

TEST(Streams, EndlessDataAfterAHugeHeaderAreRefusedAtTheHeader) {
    Pipe pipe(text("P5 99999999999 2 255\n"), true);
    Result<PictureReaderPtr> reader = openPicture(pipe.stream("standard input"));
    ASSERT_FALSE(reader.ok());
    EXPECT_NE(reader.error().find("too large"), std::string::npos) << reader.error();
}

TEST(Streams, AnEmptyStreamSaysItIsEmpty) {
    Pipe pipe({});
    Result<PictureReaderPtr> reader = openPicture(pipe.stream("standard input"));
    ASSERT_FALSE(reader.ok());
    EXPECT_NE(reader.error().find("standard input is empty"), std::string::npos) << reader.error();
}

TEST(Streams, CutShortIsTruncated) {
    const Bytes whole = pgmFile(40, 40);
    Pipe pipe(Bytes(whole.begin(), whole.end() - 100));
    Result<PictureReaderPtr> reader = openPicture(pipe.stream("pipe"));
    ASSERT_TRUE(reader.ok()) << reader.error();
    Result<DepthMap> map = (*reader)->readDepths();
    ASSERT_FALSE(map.ok());
    EXPECT_NE(map.error().find("truncated"), std::string::npos) << map.error();
}

namespace {

/// Bytes that come first, then others over and over, from a pipe that never ends.
struct Endless {
    const char* name;
    std::function<Bytes()> head;
    // Written in whole copies after head until the reader closes its end.
    std::function<Bytes()> repeated;
    const char* words; ///< in the refusal
};

void PrintTo(const Endless& c, std::ostream* os) {
    *os << c.name;
}

Bytes pngChunk(const char* type, const Bytes& data = {}) {
    Bytes b;
    chunk(b, type, data);
    return b;
}

/// The signature and header of a 64 x 16 grey PNG, nothing after.
Bytes pngHeader() {
    const Bytes png = pngFile(spec(64, 16));
    return Bytes(png.begin(), png.begin() + 33);
}

/// A whole 64 x 16 grey PNG but for its end chunk.
Bytes pngWithoutEnd() {
    // The 12 bytes taken off are the IEND chunk: length, type and CRC of 4 each, without data.
    return withoutEnd(pngFile(spec(64, 16)), 12);
}

const Endless EndlessCases[] = {
    {"PngEmptyImageData", pngHeader, [] { return pngChunk("IDAT"); }, "image data runs on"},
    {"PngImageDataPastTheCompressedEnd", pngWithoutEnd,
     [] { return pngChunk("IDAT", Bytes(1000, 0)); }, "image data runs on"},
    // libspng keeps text, so its limits stop it; unknown chunks it skips.
    {"PngTextBeforeTheData", pngHeader,
     [] { return pngChunk("tEXt", text(std::string("a") + '\0')); },
     "too large (its chunks beside the image data take more than"},
    {"PngUnknownChunksBeforeTheData", pngHeader, [] { return pngChunk("abCd"); },
     "chunks beside the image data run on"},
    {"PngTextAfterTheData", pngWithoutEnd,
     [] { return pngChunk("tEXt", text(std::string("a") + '\0')); },
     "too large (its chunks beside the image data take more than"},
    {"PngUnknownChunksAfterTheData", pngWithoutEnd, [] { return pngChunk("abCd", Bytes(100, 1)); },
     "chunks beside the image data run on"},
    {"BmpDataFarPastItsHeaders",
     [] {
         std::array<std::uint8_t, 54> h = bmp24Header(64, 16);
         std::fill_n(h.begin() + 10, 4, 0xFF); // the data 4 GB on
         return Bytes(h.begin(), h.end());
     },
     [] { return Bytes(1, 0); }, "more than a stream skips"},
};

class EndlessStream : public ::testing::TestWithParam<Endless> {};

} // namespace

TEST_P(EndlessStream, IsRefusedWithoutReadingOnAndOn) {
    const Endless& c = GetParam();
    Pipe pipe(c.head(), c.repeated());
    {
        Result<PictureReaderPtr> reader = openPicture(pipe.stream("standard input"));
        std::string error = reader ? std::string() : reader.error();
        if (reader) {
            Result<DepthMap> map = (*reader)->readDepths();
            if (!map)
                error = map.error();
        }
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
    } // the reader closes its end
    // What the pipe took: no more than the readers skip or keep, far from gigabytes.
    EXPECT_LT(pipe.written(), pictureLimits().pngChunkCache + (std::size_t(32) << 20));
}

INSTANTIATE_TEST_SUITE_P(Streams, EndlessStream, ::testing::ValuesIn(EndlessCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// The renderer as a child process: the memory it took (its peak resident set) and its
// message, for inputs that claim far more than they hold.

namespace {

struct ChildRun {
    // It stays -1 if the child could not be started or was ended by a signal, so a crash is not
    // mistaken for a refusal, which is status 1. 127 means the renderer could not be run.
    int status = -1;    ///< exit status, or -1
    std::string errors; ///< what it wrote on standard error
};

#if defined(VOXAREL_SANITIZED)
/// The sanitizers' shadow memory takes a whole address space: no limit can be set.
constexpr bool LimitedAddressSpace = false;
#else
constexpr bool LimitedAddressSpace = true;
#endif

/// The address space the renderer is given: a few MB and a thread stack a core.
rlim_t addressSpaceLimit() {
    // 64 MB and 8 MB for each core, so 128 MB with 8 cores. hardware_concurrency() may return 0
    // when it does not know, which then counts as one core.
    return (rlim_t(64) << 20) +
           (rlim_t(8) << 20) * std::max(1u, std::thread::hardware_concurrency());
}

/**
 * Runs the renderer with args in an address space of addressSpaceLimit() (one malloc arena),
 * standard input from input, standard error kept: an input that made it take memory in
 * proportion to what a header claims ends in "not enough memory" instead of its own words.
 */
ChildRun render(const std::vector<std::string>& args, const fs::path& input = {},
                const std::vector<std::string>& environment = {}) {
    // -y: a test renders to the same file more than once.
    std::vector<std::string> all = {"--quiet", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    ProcessOptions o;
    o.inputFile = input.empty() ? fs::path("/dev/null") : input;
    o.environment = environment;
    o.environment.push_back("MALLOC_ARENA_MAX=1");
    if (LimitedAddressSpace)
        o.addressSpaceLimit = addressSpaceLimit();
    const ProcessResult r = runProcess(VOXAREL_RENDER_PATH, all, o);
    return {r.exitCode, r.err};
}

struct Hostile {
    const char* name;
    std::function<Bytes()> make;
    bool asTile;       ///< the file is the tile, with a small mask; else the mask
    const char* words; ///< in the one line of refusal
};

void PrintTo(const Hostile& c, std::ostream* os) {
    *os << c.name;
}

const Hostile HostileCases[] = {
    {"Png200000000x2", [] { return pngClaiming(200000000, 2, 2, false); }, false, "truncated"},
    {"Png600000000x2", [] { return pngClaiming(600000000, 2, 2, false); }, false, "truncated"},
    {"PamProductWrapping",
     [] { return pam("WIDTH 4294967296\nHEIGHT 4294967296\nDEPTH 4\nMAXVAL 65535\n", 60); }, false,
     "too large"},
    {"InterlacedTile256x8000000", [] { return pngClaiming(256, 8000000, 6, true, Bytes(12, 0)); },
     true, "truncated"},
    {"InterlacedMask30000x30000", [] { return pngClaiming(30000, 30000, 6, true, Bytes(12, 0)); },
     false, "truncated"},
    {"PngThousandsOfEmptyDataChunks",
     [] {
         const Bytes png = pngFile(spec(64, 16));
         Bytes empty;
         for (int i = 0; i < 5000; ++i)
             chunk(empty, "IDAT", {});
         // 5000 empty data chunks go in after the header at byte 33, ahead of the real data. The
         // rest of the file is whole, so only their number can be refused.
         return Bytes(png.begin(), png.begin() + 33) + empty + Bytes(png.begin() + 33, png.end());
     },
     false, "image data runs on"},
    {"PgmTruncated40000x40000", [] { return text("P5 40000 40000 255\n") + Bytes(1000, 9); }, false,
     "truncated"},
};

class HostileInput : public ::testing::TestWithParam<Hostile> {};

} // namespace

TEST_P(HostileInput, RefusedInOneLineWithinAFewMegabytesOfMemory) {
    const Hostile& c = GetParam();
    TempDir dir;
    const fs::path input = writeFile(dir / "input", c.make());
    const fs::path mask = writeFile(dir / "mask.pgm", pgmFile(64, 16));
    const fs::path out = dir / "out.ppm";
    // As a tile, the input needs a proper mask next to it; as a mask, it is paired with a
    // generated tile, so that nothing but the input can be at fault.
    ChildRun run = c.asTile ? render({input.string(), mask.string(), out.string()})
                            : render({"--random-tile", "64x64", input.string(), out.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find(c.words), std::string::npos) << run.errors;
    // One newline means one line: a second message on top of the refusal fails here.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_FALSE(fs::exists(out));
}

TEST_P(HostileInput, RefusedInOneLineFromStandardInputWithinAFewMegabytesOfMemory) {
    const Hostile& c = GetParam();
    TempDir dir;
    const fs::path input = writeFile(dir / "input", c.make());
    const fs::path mask = writeFile(dir / "mask.pgm", pgmFile(64, 16));
    const fs::path out = dir / "out.ppm";
    // The argument "-" makes the renderer read standard input, which render() connects to the
    // file. The file's name is not passed, so nothing can be learned by opening it again.
    ChildRun run = c.asTile ? render({"-", mask.string(), out.string()}, input)
                            : render({"--random-tile", "64x64", "-", out.string()}, input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Renderer, HostileInput, ::testing::ValuesIn(HostileCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RendererMemory, EndlessZerosOnStandardInputAreRefusedAtOnce) {
    // /dev/zero never ends, so the run returns only because the first bytes are refused.
    const ChildRun run = render({"--random-tile", "64x64", "-", "out.ppm"}, "/dev/zero");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("not a BMP, PNG or Netpbm file"), std::string::npos) << run.errors;
}

TEST(RendererMemory, AReducedMaskTakesTheMemoryOfTheReducedMask) {
    if (!LimitedAddressSpace)
        GTEST_SKIP() << "the renderer's memory cannot be limited under the sanitizers";
    // Depths of a quarter more bytes than the renderer's address space, which grows with the
    // cores (at least 144 MB as a PGM, 400 MB as a run-length BMP): the whole mask cannot be
    // held, but reduced to a 640 x 480 screen the renderer holds the small mask and a row of
    // the large one.
    TempDir dir;
    const auto rowsBeyondTheLimit = [](int width, int atLeast) {
        return std::max<std::int64_t>(atLeast, std::int64_t(addressSpaceLimit()) / width * 5 / 4);
    };
    const struct {
        const char* name;
        Bytes bytes;
    } masks[] = {
        {"mask.pgm", pgmFile(12000, int(rowsBeyondTheLimit(12000, 12000)))},
        {"mask.bmp", runLengthStub(20000, rowsBeyondTheLimit(20000, 20000))},
    };
    for (const auto& m : masks) {
        const fs::path mask = writeFile(dir / m.name, m.bytes);
        const fs::path out = dir / "out.ppm";
        const ChildRun reduced =
            render({"--random-tile", "64x64", "--reduce", "640x480", mask.string(), out.string()});
        EXPECT_EQ(reduced.status, 0) << m.name << ": " << reduced.errors;
        const ChildRun whole = render({"--random-tile", "64x64", mask.string(), out.string()});
        EXPECT_EQ(whole.status, 1) << m.name;
        EXPECT_NE(whole.errors.find("not enough memory"), std::string::npos) << whole.errors;
    }
}

namespace {

/// A side of 40000 pixels: 1.6 billion pixels, which as a 24-bit BMP would take 4.8 GB.
constexpr int BigSide = 40000;
/// The white square in the middle of the big masks, from Near to Far both ways; black
/// elsewhere. Whole bytes of a 1-bit row.
constexpr int Near = 15000, Far = 25000;

Bytes twoColours() {
    Bytes palette(8, 0);
    std::fill(palette.begin() + 4, palette.begin() + 7, 0xFF); // entry 1 white
    return palette;
}

/// The big mask as a 1-bit bottom-up BMP of 200 MB, written sparsely: only the white bytes
/// are stored, the black ones are a hole in the file.
fs::path sparseOneBitMask(const fs::path& path) {
    BmpSpec s;
    s.width = s.height = BigSide;
    s.bpp = 1;
    s.palette = twoColours();
    s.colours = 2;
    const Bytes head = bmpFile(s);
    const std::uint64_t rowBytes = BigSide / 8;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    const std::string white((Far - Near) / 8, '\xFF');
    for (std::uint64_t y = Near; y < Far; ++y) { // the square's stored rows are its own
        out.seekp(std::streamoff(head.size() + y * rowBytes + Near / 8));
        out.write(white.data(), std::streamsize(white.size()));
    }
    out.seekp(std::streamoff(head.size() + BigSide * rowBytes - 1));
    out.put(0);
    return path;
}

/// The same mask as an 8-bit run-length BMP of 700 KB.
Bytes runLengthMask() {
    BmpSpec s;
    s.width = s.height = BigSide;
    s.bpp = 8;
    s.compression = 1;
    s.palette = twoColours();
    s.colours = 2;
    const auto run = [&](int pixels, std::uint8_t index) {
        for (; pixels > 0; pixels -= 255)
            s.data.insert(s.data.end(), {std::uint8_t(std::min(pixels, 255)), index});
    };
    for (int y = 0; y < BigSide; ++y) {
        if (y >= Near && y < Far) {
            run(Near, 0);
            run(Far - Near, 1);
        }
        s.data.insert(s.data.end(), {0, 0}); // the rest of the row is entry 0, black
    }
    s.data.insert(s.data.end(), {0, 1});
    return bmpFile(s);
}

} // namespace

TEST(RendererMemory, ABmpMaskPastTheSizeOfA24BitFileIsReadReduced) {
    // Either mask takes 1.6 GB as depths; reduced to a 1920 x 1080 screen, the renderer holds
    // the small mask and a few rows of the large one, in the same few MB as for any mask, and
    // the two files give the same picture.
    TempDir dir;
    const fs::path masks[] = {sparseOneBitMask(dir / "one-bit.bmp"),
                              writeFile(dir / "run-length.bmp", runLengthMask())};
    std::vector<Bytes> pictures;
    for (const fs::path& mask : masks) {
        const fs::path out = dir / (mask.stem().string() + ".ppm");
        const ChildRun run = render(
            {"--random-tile", "64x64", "--reduce", "1920x1080", mask.string(), out.string()});
        ASSERT_EQ(run.status, 0) << mask << ": " << run.errors;
        pictures.push_back(readFile(out));
    }
    const std::string start(pictures[0].begin(), pictures[0].begin() + 16);
    EXPECT_EQ(start.substr(0, start.find('\n', 3)), "P6\n1143 1079") << start;
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(RendererOutput, TheSameBytesWhateverMallocFillsWith) {
    TempDir dir;
    const struct {
        const char* name;
        Bytes bytes;
    } masks[] = {
        {"interlaced.png", pngFile(spec(300, 90, 0, 4, true, pattern(4)))},
        {"palette.png", pngFile(spec(200, 70, 3, 8, false, pattern(8), paletteBytes()))},
        {"rle.bmp", Formats[std::size(Formats) - 1].make(250, 80)},
        {"rgba.pam", Formats[13].make(210, 60)},
    };
    for (const auto& m : masks) {
        const fs::path mask = writeFile(dir / m.name, m.bytes);
        std::vector<Bytes> outputs;
        // glibc fills memory from malloc according to this variable. If a byte that was never
        // written reached the output, the two runs would differ; the comparison also relies on the
        // random tile being the same in both.
        for (const char* perturb : {"MALLOC_PERTURB_=1", "MALLOC_PERTURB_=254"}) {
            const fs::path out = dir / (std::string(m.name) + perturb + ".ppm");
            const ChildRun run =
                render({"--random-tile", "64x64", mask.string(), out.string()}, {}, {perturb});
            // Stops at a failed run, since the comparison below needs both outputs.
            ASSERT_EQ(run.status, 0) << m.name << ": " << run.errors;
            outputs.push_back(readFile(out));
        }
        EXPECT_EQ(outputs[0], outputs[1]) << m.name;
    }
}

#endif
