#include "Surface.h"
#include "TestImages.h"

#include <gtest/gtest.h>

using namespace voxarel;
using namespace testing_support;

TEST(Surface, ReadsOutsideGiveTheInvalidColourAndWritesOutsideAreDropped) {
    Surface s = Surface::blank(4, 3);
    EXPECT_EQ(s.pixel(0, 0), White);
    EXPECT_NE(White, InvalidColour);
    for (const auto& [x, y] :
         {std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, -1}, std::pair{0, 3}})
        EXPECT_EQ(s.pixel(x, y), InvalidColour) << x << "," << y;
    const QImage before = s.image().copy();
    s.setPixel(4, 1, Black);
    s.setPixel(-1, 1, Black);
    s.setPixel(1, 3, Black);
    EXPECT_EQ(s.image(), before);
}

TEST(Surface, ColoursReadBackAsWritten) {
    Surface s = Surface::blank(2, 1);
    for (const Colour c : {Black, White, makeColour(1, 2, 3), makeColour(255, 0, 128)}) {
        s.setPixel(1, 0, c);
        EXPECT_EQ(s.pixel(1, 0), c);
    }
    // Blue lives in bits 16 to 23 of a colour, red in the low byte.
    EXPECT_EQ(blueOf(makeColour(1, 2, 3)), 3);
    EXPECT_EQ(makeColour(1, 2, 3), 0x00030201u);
}

TEST(Surface, StretchCopyFillsTheTargetRectangleOnly) {
    const Surface source(namedTile(40, 10));
    Surface target = Surface::blank(50, 20);
    target.stretchCopy(source, Box{0, 0, 40, 10}, Box{5, 5, 45, 15});
    EXPECT_EQ(target.pixel(5, 5), tilePixel(0, 0));
    EXPECT_EQ(target.pixel(44, 14), tilePixel(39, 9));
    EXPECT_EQ(target.pixel(4, 5), White);
    EXPECT_EQ(target.pixel(45, 14), White);
    // A shrink averages: two columns of 0 and 200 red become 100.
    const Surface stripes(grayMask(2, 2, [](int x, int) { return x ? 200 : 0; }));
    Surface one = Surface::blank(1, 1);
    one.stretchCopy(stripes, Box{0, 0, 2, 2}, Box{0, 0, 1, 1});
    EXPECT_NEAR(redOf(one.pixel(0, 0)), 100, 1);
}

TEST(Surface, RectangleHasAPenFrameAroundABrushField) {
    Surface s = Surface::blank(20, 20);
    s.setPen(Black, 4);
    s.setBrush(makeColour(10, 20, 30));
    s.rectangle(Box{0, 0, 21, 21}); // reaches past the bitmap: cut off there
    EXPECT_EQ(s.pixel(0, 0), Black);
    EXPECT_EQ(s.pixel(3, 10), Black);
    EXPECT_EQ(s.pixel(4, 10), makeColour(10, 20, 30));
    EXPECT_EQ(s.pixel(16, 16), makeColour(10, 20, 30));
    EXPECT_EQ(s.pixel(17, 10), Black);
}
