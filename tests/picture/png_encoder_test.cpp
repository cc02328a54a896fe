/*
 * Feeds pictures to PngEncoder and checks the PNG bytes its sink receives. Each run goes begin,
 * then rows, then finish; rows go in as pixel views (addRows, add) or as packed bytes with a row
 * number (addPacked), and the helpers encode and encodeFromBottom wrap the two routes. Some tests
 * decode the bytes again, others compare them with a reference encoding, so that bands, order and
 * thread count cannot change the file. The rest check which rows are refused, when finish fails,
 * and where segments are held in memory.
 */
#include "Formats.h"
#include "Parallel.h"
#include "PictureBytes.h"
#include "PngEncoder.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace voxarel;
using namespace testing_support;

namespace {

/// An encoder's sink that keeps what it is given.
PngEncoder::Sink appendingTo(Bytes& bytes) {
    // The lambda keeps a reference, so the Bytes must outlive the encoder: callers declare it
    // first.
    return [&bytes](const void* b, std::size_t n) {
        const auto* first = static_cast<const std::uint8_t*>(b);
        bytes.insert(bytes.end(), first, first + n);
        return true;
    };
}

/// The picture as PNG bytes, fed to the encoder in bands of bandRows rows.
Bytes encode(const Surface& picture, int bandRows) {
    Bytes bytes;
    PngEncoder encoder(picture.width(), picture.height(), appendingTo(bytes));
    EXPECT_TRUE(encoder.begin());
    for (int first = 0; first < picture.height(); first += bandRows) {
        // Copying the whole view keeps its other fields as they are; just the start and the height
        // change for a band.
        PixelView band = picture.view();
        band.pixels = picture.row(first);
        // The last band may be shorter: 300 rows in bands of 37 end with a band at row 296 of
        // min(37, 4) = 4 rows.
        band.height = std::min(bandRows, picture.height() - first);
        EXPECT_TRUE(encoder.addRows(band));
    }
    EXPECT_TRUE(encoder.finish());
    return bytes;
}

/// Wide enough for several segments in a band, with rows that compress differently.
Surface testPicture() {
    Surface s = Surface::allocate(1500, 300);
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            s.row(y)[x] = makePixel((x * y) & 0xFF, (x + 3 * y) & 0xFF, y < 150 ? 7 : x & 0xFF);
    return s;
}

} // namespace

TEST(PngEncoder, DecodesToThePixelsItWasGivenWhateverTheBands) {
    const Surface picture = testPicture();
    TempDir dir;
    for (const int bandRows : {1, 37, 300}) {
        const auto path = writeFile(dir / "out.png", encode(picture, bandRows));
        Result<PictureReaderPtr> reader = openPicture(path.string());
        ASSERT_TRUE(reader.ok()) << reader.error();
        Result<Surface> back = (*reader)->readPixels(picture.height());
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(coloursOf(back->view()), coloursOf(picture.view())) << bandRows << " rows a band";
    }
}

TEST(PngEncoder, WritesTheSameBytesWhateverTheThreadCount) {
    const Surface picture = testPicture();
    setWorkerCount(1);
    const Bytes one = encode(picture, 300);
    for (const int threads : {2, 3, 5}) {
        setWorkerCount(threads);
        // EXPECT carries on after a mismatch, so the final setWorkerCount(0) is still reached. An
        // ASSERT would return early and leave this test's count set for the tests after it.
        EXPECT_EQ(encode(picture, 300), one) << threads << " threads";
    }
    setWorkerCount(0);
}

/// The picture as PNG bytes, fed to the encoder packed, in bands of bandRows rows from the
/// bottom up, or in an order shuffled by shuffleSeed when it is not 0.
Bytes encodeFromBottom(const Surface& picture, int bandRows, unsigned shuffleSeed = 0) {
    Bytes bytes;
    PngEncoder encoder(picture.width(), picture.height(), appendingTo(bytes));
    EXPECT_TRUE(encoder.begin());
    std::vector<int> ends;
    // Each entry is the row just past a band. With 300 rows and bands of 37 they run 300, 263 and
    // so on down to 4, so the short band (rows 0 to 3) is at the top, where encode has it at the
    // bottom. The two helpers thus cut the picture at different rows.
    for (int end = picture.height(); end > 0; end -= bandRows)
        ends.push_back(end);
    // A fixed seed gives the same order on each run with a given standard library, so a failure
    // can be repeated.
    if (shuffleSeed != 0)
        std::shuffle(ends.begin(), ends.end(), std::mt19937(shuffleSeed));
    std::vector<std::uint8_t> band;
    for (const int end : ends) {
        const int first = std::max(0, end - bandRows);
        // The one buffer is refilled for the next band, so this relies on addPacked being done
        // with the bytes when it returns.
        band.assign(encoder.rowBytes() * std::size_t(end - first), 0);
        for (int y = first; y < end; ++y)
            encoder.packRow(picture.row(y),
                            band.data() + encoder.rowBytes() * std::size_t(y - first));
        EXPECT_TRUE(encoder.addPacked(band.data(), first, end - first));
        // A PNG stores its rows from the top, so until row 0 arrives the sink may hold little more
        // than the signature and IHDR, 33 bytes together. Shuffled bands are exempt because the
        // top one may come early.
        EXPECT_TRUE(first == 0 || shuffleSeed != 0 || bytes.size() < 100)
            << "nothing written before the top rows";
    }
    EXPECT_TRUE(encoder.finish());
    return bytes;
}

TEST(PngEncoder, WritesTheSameBytesWhateverTheBandsAndTheirOrder) {
    const Surface picture = testPicture();
    const Bytes whole = encode(picture, 300);
    for (const int bandRows : {1, 37, 131})
        EXPECT_EQ(encode(picture, bandRows), whole) << bandRows << " rows a band, from the top";
    // A band of 300 is the whole picture in one call, which compares the packed route with addRows
    // directly.
    for (const int bandRows : {1, 37, 131, 300})
        EXPECT_EQ(encodeFromBottom(picture, bandRows), whole)
            << bandRows << " rows a band, from the bottom";
    // A segment's middle rows before its ends, and segments completed out of turn.
    for (const int bandRows : {1, 7, 37})
        EXPECT_EQ(encodeFromBottom(picture, bandRows, 3), whole)
            << bandRows << " rows a band, shuffled";
}

TEST(PngEncoder, RefusesRowsGivenTwiceOrOutsideThePicture) {
    const Surface picture = testPicture();
    PngEncoder encoder(picture.width(), picture.height(),
                       [](const void*, std::size_t) { return true; });
    ASSERT_TRUE(encoder.begin());
    std::vector<std::uint8_t> rows(encoder.rowBytes() * 10, 0);
    // Takes rows 100 to 109, which the next call overlaps. The buffer holds ten rows, enough for
    // each call here.
    EXPECT_TRUE(encoder.addPacked(rows.data(), 100, 10));
    EXPECT_FALSE(encoder.addPacked(rows.data(), 105, 10)) << "rows 105 .. 109 came before";
    EXPECT_FALSE(encoder.addPacked(rows.data(), 295, 10)) << "rows 300 .. 304 are not there";
    EXPECT_FALSE(encoder.addPacked(rows.data(), -1, 1));
    // Rows 100 to 109 were the only ones accepted, so the picture is incomplete.
    EXPECT_FALSE(encoder.finish());
}

// The segments of the tallest picture the engine draws are counted without overflow: its
// last rows, in the last segment, are taken like any others.
TEST(PngEncoder, TakesTheLastRowsOfTheTallestPicture) {
    // One grey pixel a row keeps the buffers tiny at this height. The last call's rows end exactly
    // at 2147483647, so rounding up to a whole segment in int arithmetic would overflow.
    constexpr int Height = std::numeric_limits<int>::max();
    PngEncoder encoder(
        1, Height, [](const void*, std::size_t) { return true; }, PngEncoder::Samples::Grey);
    ASSERT_TRUE(encoder.begin());
    std::vector<std::uint8_t> rows(encoder.rowBytes() * 10, 0);
    EXPECT_TRUE(encoder.addPacked(rows.data(), Height - 10, 10));
    EXPECT_TRUE(encoder.addPacked(rows.data(), 0, 10));
    // 20 rows were given, far from all of them.
    EXPECT_FALSE(encoder.finish());
}

TEST(PngEncoder, MissingRowsAreNotAFinishedFile) {
    const Surface picture = testPicture();
    PngEncoder encoder(picture.width(), picture.height(),
                       [](const void*, std::size_t) { return true; });
    ASSERT_TRUE(encoder.begin());
    PixelView half = picture.view();
    // Rows 100 to 299 are never given.
    half.height = 100;
    ASSERT_TRUE(encoder.addRows(half));
    EXPECT_FALSE(encoder.finish());
}

namespace {

struct FeedCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    /// Gives the encoder the picture's rows from the top, in some way of its own.
    bool (*feed)(PngEncoder& encoder, const Surface& picture);
};

const FeedCase feeds[] = {
    {"rows_one_at_a_time",
     [](PngEncoder& encoder, const Surface& picture) {
         for (int y = 0; y < picture.height(); ++y) {
             PixelView row = picture.view();
             row.pixels = picture.row(y);
             row.height = 1;
             // add is told the column where the pixels start but no row, so rows must come in
             // order from the top.
             if (!encoder.add(row, 0))
                 return false;
         }
         return true;
     }},
    {"rows_in_pieces",
     [](PngEncoder& encoder, const Surface& picture) {
         constexpr int Piece = 400;
         for (int y = 0; y < picture.height(); ++y)
             for (int x = 0; x < picture.width(); x += Piece) {
                 PixelView piece = picture.view();
                 piece.pixels = picture.row(y) + x;
                 // A row of 1500 pixels goes in as pieces of 400, 400, 400 and 300, left to right.
                 piece.width = std::min(Piece, picture.width() - x);
                 piece.height = 1;
                 if (!encoder.add(piece, x))
                     return false;
             }
         return true;
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FeedCase; without it a failure would print the parameter's raw bytes.
void PrintTo(const FeedCase& c, std::ostream* os) {
    *os << c.name;
}

class PngEncoderFeed : public ::testing::TestWithParam<FeedCase> {};

} // namespace

// Deflated bytes are kept only until their turn to be written: rows that come from the top,
// whole or in pieces, reuse the same memory, so a tall picture takes no more than a short one.
TEST_P(PngEncoderFeed, ReusesTheMemoryOfWrittenSegments) {
    const Surface picture = testPicture();
    std::vector<const void*> places;
    // Keeps what begin writes out of the record: the 13 data bytes of an IHDR would pass the size
    // test below.
    bool begun = false;
    PngEncoder encoder(picture.width(), picture.height(), [&](const void* b, std::size_t n) {
        if (begun && n > 8) // a segment's deflated bytes, not a chunk's length, type or CRC
            places.push_back(b);
        return true;
    });
    ASSERT_TRUE(encoder.begin());
    begun = true;
    ASSERT_TRUE(GetParam().feed(encoder, picture));
    ASSERT_TRUE(encoder.finish());
    // Must come before front(), which is undefined on an empty vector.
    ASSERT_FALSE(places.empty());
    // Equal counts mean all recorded writes came from one address. A single segment would pass
    // trivially, so the picture must stay tall enough for several.
    EXPECT_EQ(std::count(places.begin(), places.end(), places.front()),
              std::ptrdiff_t(places.size()))
        << "segments written from " << places.size() << " places";
}

INSTANTIATE_TEST_SUITE_P(Feeds, PngEncoderFeed, ::testing::ValuesIn(feeds),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PngEncoder, WritesGreyPicturesOneSampleAPixel) {
    Surface picture = Surface::allocate(300, 41);
    // Red and green stay 0, so the grey values read back below can only have come from blue.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.row(y)[x] = makePixel(0, 0, (x * 3 + y * 5) & 0xFF);
    Bytes bytes;
    PngEncoder encoder(picture.width(), picture.height(), appendingTo(bytes),
                       PngEncoder::Samples::Grey);
    ASSERT_TRUE(encoder.begin() && encoder.addRows(picture.view()) && encoder.finish());
    // The signature (8), the chunk's length and type (8), width and height (8) and bit depth (1)
    // come before this byte; 0 means greyscale.
    EXPECT_EQ(bytes[25], 0) << "colour type";
    const std::optional<Grid> read = readPng(bytes);
    ASSERT_TRUE(read);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int v = (x * 3 + y * 5) & 0xFF;
            // Pixel (100, 10) gives 350 & 0xFF = 94 in all three channels. ASSERT stops at the
            // first wrong pixel instead of reporting up to 12300.
            ASSERT_EQ((*read)[std::size_t(y)][std::size_t(x)], makeColour(v, v, v))
                << x << "," << y;
        }
}
