#include "InputPictures.h"
#include "Parallel.h"
#include "PngEncoder.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace voxarel;
using namespace testing_support;

namespace {

/// The picture as PNG bytes, fed to the encoder in bands of bandRows rows.
Bytes encode(const Surface& picture, int bandRows) {
    Bytes bytes;
    PngEncoder encoder(picture.width(), picture.height(), [&](const void* b, std::size_t n) {
        bytes.insert(bytes.end(), static_cast<const std::uint8_t*>(b),
                     static_cast<const std::uint8_t*>(b) + n);
        return true;
    });
    EXPECT_TRUE(encoder.begin());
    for (int first = 0; first < picture.height(); first += bandRows) {
        PixelView band = picture.view();
        band.pixels = picture.row(first);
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
        Result<PictureReaderPtr> reader = openInputPicture(path.string());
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
        EXPECT_EQ(encode(picture, 300), one) << threads << " threads";
    }
    setWorkerCount(0);
}

TEST(PngEncoder, MissingRowsAreNotAFinishedFile) {
    const Surface picture = testPicture();
    PngEncoder encoder(picture.width(), picture.height(),
                       [](const void*, std::size_t) { return true; });
    ASSERT_TRUE(encoder.begin());
    PixelView half = picture.view();
    half.height = 100;
    ASSERT_TRUE(encoder.addRows(half));
    EXPECT_FALSE(encoder.finish());
}
