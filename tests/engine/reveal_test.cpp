// Reading the depth back out of a stereogram: the range of periods, the rule, and where each
// pair's depth goes.

#include "DepthPeriods.h"
#include "RandomDots.h"
#include "Reveal.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace voxarel;
using namespace testing_support;

namespace {

/// Random dots that repeat along every row at `period` pixels, and at `inner` pixels in the
/// columns from `from` to `to`, joined as a linked picture joins them: a surface of one depth
/// standing in front of another.
Surface twoPeriods(int width, int height, int period, int inner, int from, int to) {
    Surface s = Surface::allocate(width, height);
    for (int y = 0; y < height; ++y) {
        Pixel* row = s.row(y);
        for (int x = width - 1; x >= 0; --x) {
            const int p = x >= from && x < to ? inner : period;
            row[x] = x + p < width ? row[x + p] : dotPixel(dotBits(9, x, y), DotsColour::Coloured);
        }
    }
    return s;
}

} // namespace

TEST(Reveal, ReadsEachPeriodByTheRuleAtThePairsMidpoint) {
    // Columns 150 .. 249 repeat at 80 pixels, the rest at 100: with planes 79, 100 the depths
    // are 255 x 20 / 21 and 0, the pairs of column x being x - 40 and x + 40.
    const Surface picture = twoPeriods(400, 20, 100, 80, 150, 250);
    const Planes planes{79, 100};
    const DepthMap depth = revealDepths(picture.view(), planes);
    const int inner = int(std::lround(255.0 * 20 / 21));
    // The pairs of columns 190 to 249 both lie in the part of period 80; left of 150 - 50 and
    // right of 250 + 50 both pairs lie in the part of period 100.
    for (int y = 0; y < 20; ++y) {
        for (int x = 192; x < 208; ++x)
            EXPECT_EQ(depth.row(y)[x], inner) << x << "," << y;
        for (int x = 60; x < 90; ++x)
            EXPECT_EQ(depth.row(y)[x], 0) << x << "," << y;
        for (int x = 310; x < 340; ++x)
            EXPECT_EQ(depth.row(y)[x], 0) << x << "," << y;
    }
}

TEST(Reveal, FindsThePlanesAPictureRepeatsAtAndNotTheirMultiples) {
    const Surface picture = twoPeriods(600, 40, 100, 80, 200, 400);
    const Result<Planes> found = findPlanes(picture.view());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->nearPeriod, 80);
    EXPECT_EQ(found->farPeriod, 100);
}

TEST(Reveal, RefusesAPictureThatDoesNotRepeat) {
    Surface dots = Surface::allocate(300, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x)
            dots.row(y)[x] = dotPixel(dotBits(3, x, y), DotsColour::Coloured);
    Surface flat = Surface::allocate(300, 30);
    flat.fill(White);
    for (const Surface* picture : {&dots, &flat}) {
        const Result<Planes> found = findPlanes(picture->view());
        ASSERT_FALSE(found);
        EXPECT_NE(found.error().find("nothing in it repeats"), std::string::npos);
    }
}
