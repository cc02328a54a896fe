/*
 * Checks that a picture writer produces the same picture whether rows arrive whole or cut into
 * pieces. writePictureFile makes the reference file, then the same path is written again through
 * the sink for each piece width. BMP, PPM and PAM must match the reference byte for byte, while
 * PNG is read back and compared by colour.
 */
#include "Formats.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace voxarel;
using namespace testing_support;

namespace {

Surface testPicture() {
    Surface s = Surface::allocate(301, 23); // a BMP row of 903 bytes takes a byte of padding
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            s.row(y)[x] = makePixel(x & 0xFF, (3 * y + x) & 0xFF, (x * y) & 0xFF);
    return s;
}

/// The picture handed to the sink as rows too wide to be held whole: each row in pieces of
/// pieceWidth columns, left to right, the rows in the order the sink asks for.
Status giveInPieces(PictureSink& sink, const Surface& picture, int pieceWidth) {
    const int width = picture.width(), height = picture.height();
    SinkLayout layout;
    // The layout is filled during begin, so the row order can be read only after it.
    if (Status begun = sink.begin({width, height, width, true}, layout); !begun)
        return begun;
    const bool bottomUp = layout.order == SinkLayout::Order::BottomUp;
    for (int done = 0; done < height; ++done) {
        // Bottom-up with 23 rows, done 0 gives row 22 and done 22 gives row 0.
        const int y = bottomUp ? height - 1 - done : done;
        for (int x = 0; x < width; x += pieceWidth) {
            // The last piece takes what is left: 301 columns at 64 a piece make four full pieces
            // and one of 45.
            const PixelView piece{picture.row(y) + x, std::min(pieceWidth, width - x), 1,
                                  picture.stride()};
            if (Status taken = sink.takePixels(piece, y, x); !taken)
                return taken;
        }
    }
    return sink.end();
}

class RowsInPieces : public ::testing::TestWithParam<Format> {};

} // namespace

TEST_P(RowsInPieces, GiveTheSameFileAsWholeRows) {
    const Surface picture = testPicture();
    const FormatInfo& format = formatInfo(GetParam());
    TempDir dir;
    const auto path = dir / (std::string("out") + format.extension);
    ASSERT_TRUE(writePictureFile(picture.view(), format.format, path));
    // Read now, because the loop below overwrites the same path.
    const Bytes whole = readFile(path);
    // One column is the smallest piece, and 300 leaves a last piece of a single column.
    for (const int piece : {1, 64, 300}) {
        {
            // The inner block destroys the output before the file is read back.
            Result<std::unique_ptr<Output>> out = Output::toFile(path);
            ASSERT_TRUE(out.ok()) << out.error();
            ASSERT_TRUE(giveInPieces(*format.writer(**out, {}), picture, piece));
            ASSERT_EQ((*out)->finish(), "");
        }
        if (format.format != Format::Png) {
            EXPECT_EQ(readFile(path), whole) << piece << " columns a piece";
            continue;
        }
        // PNG: the segments differ, the pixels may not.
        Result<PictureReaderPtr> reader = openPicture(path.string());
        ASSERT_TRUE(reader.ok()) << reader.error();
        Result<Surface> back = (*reader)->readPixels(picture.height());
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(coloursOf(back->view()), coloursOf(picture.view())) << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RowsInPieces,
                         ::testing::Values(Format::Bmp, Format::Png, Format::Ppm, Format::Pam),
                         [](const auto& param) {
                             // GoogleTest builds the test name from this, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(formatInfo(param.param).name);
                         });
