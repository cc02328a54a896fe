// The renderer's pictures against Qt's own image readers and writers: what it writes opens in
// another program's reader with the same pixels, and the PNG files Qt writes draw as their BMP
// twins. Built only where Qt is found; render_test.cpp covers the renderer without it.

#include "RenderTesting.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

using namespace voxarel;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

/// A picture read by Qt's own reader, as colours.
Grid readByQt(const fs::path& path, const char* format) {
    QImage image(QString::fromStdString(path.string()), format);
    EXPECT_FALSE(image.isNull()) << path << " does not open in Qt's reader";
    // One 32-bit layout for every source format, with alpha dropped, so grids read from BMP, PNG
    // and PPM can be compared with ==. An image that failed to open stays null here, has height 0
    // and gives an empty grid.
    image = image.convertToFormat(QImage::Format_RGB32);
    Grid rows;
    for (int y = 0; y < image.height(); ++y) {
        rows.emplace_back();
        for (int x = 0; x < image.width(); ++x)
            rows.back().push_back(fromPixel(image.pixel(x, y)));
    }
    return rows;
}

/// The test mask as a PNG written by Qt, in the layout the kind names.
Bytes qtPng(const std::string& kind, int w, int h) {
    // A kind that matches no branch below, such as "rgba", keeps this layout and its varying
    // alpha. Alpha runs from 0 at x = 0 to 247 at x = 19, then wraps to 4 at x = 20.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(level(x, y), level(x, y), level(x, y), (x * 13) % 256));
    // Red, green and blue are equal in every pixel, so the conversion to grey keeps each level
    // exactly.
    if (kind == "grey")
        image = image.convertToFormat(QImage::Format_Grayscale8);
    else if (kind == "grey16") {
        // The samples set as they are: the high byte is the level, the low byte noise.
        image = QImage(w, h, QImage::Format_Grayscale16);
        // At (10, 5) the level is 70 + 15 = 85, or 0x55, and the sample becomes 0x555A.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<quint16*>(image.scanLine(y))[x] =
                    quint16((level(x, y) << 8) | 0x5A);
    } else if (kind == "rgb")
        image = image.convertToFormat(QImage::Format_RGB32);
    else if (kind == "palette") {
        // Entry v is the grey v, so each of the 256 possible levels has an exact match and the
        // conversion loses nothing.
        QList<QRgb> greys;
        for (int v = 0; v < 256; ++v)
            greys << qRgb(v, v, v);
        image = image.convertToFormat(QImage::Format_Indexed8, greys);
    }
    QByteArray bytes;
    // The buffer writes into bytes, which must outlive it. It has no file name to take a format
    // from, so save() is told "PNG".
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

} // namespace

TEST_F(Renderer, WritesPixelsQtReadsAlike) {
    const ProcessResult r = render({"--level", "2", "--marks", "--reduce", "300x150", tile.string(),
                                    mask.string(), path("out.bmp")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Qt reads what the tests' own reader reads (render_test.cpp checks those pixels).
    const std::optional<Grid> ours = readBmp24(readFile(dir / "out.bmp"));
    ASSERT_TRUE(ours);
    EXPECT_EQ(readByQt(dir / "out.bmp", "BMP"), *ours);
}

TEST_F(Renderer, OutputFormatsCarryTheSamePixelsForQt) {
    for (const char* name : {"out.bmp", "out.png", "out.ppm"}) {
        const ProcessResult r = render({tile.string(), mask.string(), path(name)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const Grid expected = readByQt(dir / "out.bmp", "BMP");
    // Stops here if the BMP could not be read, since empty grids would otherwise compare equal
    // below.
    ASSERT_EQ(expected.size(), 199u);
    EXPECT_EQ(readByQt(dir / "out.png", "PNG"), expected);
    EXPECT_EQ(readByQt(dir / "out.ppm", "PPM"), expected);
}

class QtPngMasks : public Renderer, public ::testing::WithParamInterface<std::string> {};

// Both masks take their greys from level(), so the outputs must match byte for byte. That holds
// for "rgba" only if alpha leaves the picture unchanged, and for "grey16" only if the low byte
// does.
TEST_P(QtPngMasks, DrawTheSamePictureAsTheBmpTwin) {
    const int w = 180, h = 70;
    writeFile(dir / "twin.bmp", bmp24(greyPicture(w, h, level).view()));
    writeFile(dir / "mask.png", qtPng(GetParam(), w, h));
    const ProcessResult a = render({"--marks", tile.string(), path("twin.bmp"), path("a.bmp")});
    const ProcessResult b = render({"--marks", tile.string(), path("mask.png"), path("b.bmp")});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(readFile(dir / "b.bmp"), readFile(dir / "a.bmp"));
}

// Each string is both the kind passed to qtPng() and the test's name suffix, so it must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Layouts, QtPngMasks,
                         ::testing::Values("grey", "grey16", "rgb", "rgba", "palette"),
                         [](const auto& p) { return p.param; });

int main(int argc, char** argv) {
    // Created before any test runs and alive until the last ends, because Qt finds its image
    // format plugins through the application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
