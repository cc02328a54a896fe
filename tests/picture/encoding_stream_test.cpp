/*
 * Checks that an encoding stream produces the same picture whether it receives whole rows or
 * narrow pieces of a row. GivenRows plays the source: the stream asks it to draw, and it hands
 * pixel views back through a callback. Each format is written once in bands and then in several
 * piece widths to the same path; PNG is compared by decoded pixels, the others byte for byte.
 */
#include "InputPictures.h"
#include "OutputPictures.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace voxarel;
using namespace testing_support;

namespace {

/// A picture handed to a stream in bands of whole rows, or one row at a time in pieces.
class GivenRows final : public PictureRows {
public:
    // The picture is held by reference and must outlive this object. A piece width of 0 selects
    // bands of whole rows.
    GivenRows(const Surface& picture, int pieceWidth) : picture_(picture), piece_(pieceWidth) {}
    int width() const override { return picture_.width(); }
    int height() const override { return picture_.height(); }
    // The height of 23 is not a multiple of 7, so the bands cannot divide it evenly: three full
    // ones leave 2 rows.
    int bandRows() const override { return piece_ > 0 ? 1 : 7; }
    bool inPieces() const override { return piece_ > 0; }
    std::string draw(int first, int count, const PixelsTaker& take) override {
        PixelView rows = picture_.view();
        // Only the start and the height are moved; the stride stays that of the full picture, so
        // the view points into it without copying.
        rows.pixels = picture_.row(first);
        rows.height = count;
        if (piece_ <= 0)
            return take(rows, 0);
        // The last piece takes what is left: 301 columns in pieces of 64 end with one of 45. Each
        // piece is one row high, which matches a band of one row.
        for (int x = 0; x < rows.width; x += piece_) {
            const PixelView piece{rows.pixels + x, std::min(piece_, rows.width - x), 1,
                                  rows.stride};
            // A non-empty text is an error, and it ends the row at once and goes back to the
            // caller.
            if (std::string problem = take(piece, x); !problem.empty())
                return problem;
        }
        return {};
    }

private:
    const Surface& picture_;
    int piece_;
};

Surface testPicture() {
    Surface s = Surface::allocate(301, 23); // a BMP row of 903 bytes takes a byte of padding
    // The components vary differently with x and y, so a piece put at the wrong column or row
    // changes the result.
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            s.row(y)[x] = makePixel(x & 0xFF, (3 * y + x) & 0xFF, (x * y) & 0xFF);
    return s;
}

Bytes written(OutputFormat format, const Surface& picture, int pieceWidth,
              const std::filesystem::path& path) {
    // The output is supplied as a function that opens the file, so the stream receives the means
    // to open it rather than an open file.
    auto stream = EncodingStream::make(format, [&] { return Output::toFile(path); });
    GivenRows rows(picture, pieceWidth);
    EXPECT_EQ(stream->write(rows), "");
    // The file is read back only after finish has reported success, since the stream may still
    // hold data before that.
    EXPECT_EQ(stream->finish(), "");
    return readFile(path);
}

struct Format {
    const char* name;
    OutputFormat format;
};

class RowsInPieces : public ::testing::TestWithParam<Format> {};

} // namespace

TEST_P(RowsInPieces, GiveTheSameFileAsWholeRows) {
    const Surface picture = testPicture();
    TempDir dir;
    const auto path = dir / (std::string("out.") + GetParam().name);
    // Kept in memory because the later runs write over the same file.
    const Bytes whole = written(GetParam().format, picture, 0, path);
    // A width of 1 gives the most pieces, and 300 leaves a single column for the last one.
    for (const int piece : {1, 64, 300}) {
        const Bytes pieces = written(GetParam().format, picture, piece, path);
        if (GetParam().format != OutputFormat::Png) {
            EXPECT_EQ(pieces, whole) << piece << " columns a piece";
            continue;
        }
        // PNG: the segments differ, the pixels may not.
        Result<PictureReaderPtr> reader = openInputPicture(path.string());
        ASSERT_TRUE(reader.ok()) << reader.error();
        Result<Surface> back = (*reader)->readPixels(picture.height());
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(coloursOf(back->view()), coloursOf(picture.view())) << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RowsInPieces,
                         ::testing::Values(Format{"bmp", OutputFormat::Bmp},
                                           Format{"png", OutputFormat::Png},
                                           Format{"ppm", OutputFormat::Ppm},
                                           Format{"pam", OutputFormat::Pam}),
                         [](const auto& param) { return std::string(param.param.name); });
