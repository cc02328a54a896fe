/*
 * Exercises Surface's bounds handling, colour layout, cropping and rectangle drawing through
 * single-pixel reads and whole-surface comparisons.
 */
#include "Surface.h"
#include "TestImages.h"

#include <gtest/gtest.h>

using namespace voxarel;
using namespace testing_support;

TEST(Surface, ReadsOutsideGiveTheInvalidColourAndWritesOutsideAreDropped) {
    Surface s = Surface::blank(4, 3);
    EXPECT_EQ(s.pixel(0, 0), White);
    for (const auto& [x, y] :
         {std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, -1}, std::pair{0, 3}})
        EXPECT_EQ(s.pixel(x, y), InvalidColour) << x << "," << y;
    s.setPixel(4, 1, Black);
    s.setPixel(-1, 1, Black);
    s.setPixel(1, 3, Black);
    EXPECT_EQ(coloursOf(s.view()), coloursOf(Surface::blank(4, 3).view()));
}

TEST(Surface, ColoursReadBackAsWritten) {
    Surface s = Surface::blank(2, 1);
    for (const Colour c : {Black, White, makeColour(1, 2, 3), makeColour(255, 0, 128)}) {
        s.setPixel(1, 0, c);
        EXPECT_EQ(s.pixel(1, 0), c);
    }
    // Red sits in the lowest byte and blue in the third, so (1, 2, 3) is 0x00030201.
    static_assert(blueOf(makeColour(1, 2, 3)) == 3 && makeColour(1, 2, 3) == 0x00030201u);
}

TEST(Surface, CropKeepsTheTopLeftPixelsInPlace) {
    Surface s = namedTile(40, 10);
    const std::size_t stride = s.stride();
    // The stride stays as it was, so the kept pixels need not move. Column 39 now lies outside the
    // size and must read as invalid.
    s.crop(39, 9);
    EXPECT_EQ(s.size(), (Size{39, 9}));
    EXPECT_EQ(s.stride(), stride);
    EXPECT_EQ(s.pixel(38, 8), tilePixel(38, 8));
    EXPECT_EQ(s.pixel(39, 8), InvalidColour);
    EXPECT_EQ(s.copy().pixel(38, 8), tilePixel(38, 8));
}

TEST(Surface, RectangleHasAPenFrameAroundABrushField) {
    Surface s = Surface::blank(20, 20);
    s.setPen(Black, 4);
    s.setBrush(makeColour(10, 20, 30));
    // The right and bottom edges are exclusive: the frame covers columns 17 to 20, of which 20 is
    // cut off, so column 16 still belongs to the brush.
    s.rectangle(Box{0, 0, 21, 21}); // reaches past the bitmap: cut off there
    EXPECT_EQ(s.pixel(0, 0), Black);
    EXPECT_EQ(s.pixel(3, 10), Black);
    EXPECT_EQ(s.pixel(4, 10), makeColour(10, 20, 30));
    EXPECT_EQ(s.pixel(16, 16), makeColour(10, 20, 30));
    EXPECT_EQ(s.pixel(17, 10), Black);
}
