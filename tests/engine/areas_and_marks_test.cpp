/*
 * Checks four steps before a stereogram is drawn: the size a mask is reduced to, whether that size
 * can be drawn, the scaling of the depths, and the placing and drawing of the convergence marks.
 * The size cases run as one table-driven suite whose expected values are worked out for a 1024x768
 * screen. The scaling tests build small masks and compare the resulting depths, and the mark tests
 * draw on plain surfaces and inspect the pixels. No test leaves state for another, so they may run
 * in any order.
 */
#include "DepthMap.h"
#include "DrawSettings.h"
#include "Marks.h"
#include "MaskArea.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace voxarel;
using namespace testing_support;

struct ReductionCase {
    Size mask;
    bool reduce;
    Size expected;
    // Compared with reducedToHeight: true where the height set the final size, false where the
    // width did or nothing was reduced.
    bool suffix;
};

/// "mask_1848x600" or "mask_3000x3000_kept" (not reduced): the case in a test name.
std::string caseName(const ReductionCase& c) {
    // GoogleTest needs unique names made of letters, digits and underscores, so two rows with the
    // same mask and reduce flag would clash.
    return "mask_" + std::to_string(c.mask.width) + "x" + std::to_string(c.mask.height) +
           (c.reduce ? "" : "_kept");
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in ReductionCase's
// namespace.
void PrintTo(const ReductionCase& c, std::ostream* out) {
    *out << caseName(c);
}

class Reduction : public ::testing::TestWithParam<ReductionCase> {};

// The room is the screen less one tile width: 1024 - 100 = 924 columns by 768 rows.
TEST_P(Reduction, OnA1024x768ScreenWithATile100Wide) {
    const ReductionCase c = GetParam();
    const MaskArea area = maskAreaFor(c.mask, 100, c.reduce, Size{1024, 768});
    EXPECT_EQ(area.size.width, c.expected.width);
    EXPECT_EQ(area.size.height, c.expected.height);
    EXPECT_EQ(area.reducedToHeight, c.suffix);
}

// The width is fitted first, then the height if it is still too tall. 500x2000 at 924 wide would
// be 3696 high, so the height rules: 500 x 768 / 2000 = 192. Sizes round to nearest, 922.8 to 923
// and 699.2 to 699, so a very thin mask can reach 0.
INSTANTIATE_TEST_SUITE_P(Sizes, Reduction,
                         ::testing::Values(ReductionCase{{1848, 600}, true, {924, 300}, false},
                                           ReductionCase{{500, 2000}, true, {192, 768}, true},
                                           ReductionCase{{3000, 500}, true, {924, 154}, false},
                                           ReductionCase{{500, 1200}, true, {320, 768}, true},
                                           ReductionCase{{924, 769}, true, {923, 768}, true},
                                           ReductionCase{{925, 700}, true, {924, 699}, false},
                                           ReductionCase{
                                               {924, 768}, true, {924, 768}, false}, // fits
                                           ReductionCase{{3000, 3000}, false, {3000, 3000}, false},
                                           ReductionCase{{3000, 3}, true, {924, 1}, false},
                                           ReductionCase{{10000, 1}, true, {924, 0}, false},
                                           ReductionCase{{1, 100000}, true, {0, 768}, true}),
                         [](const auto& p) { return caseName(p.param); });

TEST(MaskArea, SizeArithmeticDoesNotWrapAround) {
    // The first height, 1820 x 2,359,910, is past 32 bits; the width then rounds to 0.
    const MaskArea area = maskAreaFor(Size{1, 2359910}, 100, true, Size{1920, 1080});
    EXPECT_EQ(area.size.height, 1080);
    EXPECT_EQ(area.size.width, 0);
    EXPECT_FALSE(maskAreaDrawable(area.size));
}

// Reduction can produce such sizes: 3000x3 becomes 924x1 and 1x100000 becomes 0x768.
TEST(MaskArea, DrawableNeedsOneColumnAndTwoRows) {
    EXPECT_TRUE(maskAreaDrawable({1, 2}));
    EXPECT_FALSE(maskAreaDrawable({924, 1}));
    EXPECT_FALSE(maskAreaDrawable({924, 0}));
    EXPECT_FALSE(maskAreaDrawable({0, 768}));
    EXPECT_FALSE(maskAreaDrawable({0, 0}));
}

TEST(MaskArea, ShrinkKeepsThinRaisedLines) {
    // A one-pixel white line on black, shrunk four times: it must not vanish.
    const DepthMap mask = depthMap(400, 40, [](int x, int) { return x == 201 ? 255 : 0; });
    const DepthMap shrunk = mask.scaled(100, 10);
    ASSERT_EQ(shrunk.size(), (Size{100, 10}));
    int brightest = 0;
    for (int x = 0; x < 100; ++x)
        brightest = std::max(brightest, int(shrunk.row(5)[x]));
    // Column 50 averages source columns 200 to 203, one of them white: 255 / 4 is 63, less a
    // tolerance of 8. Picking single pixels could miss the line.
    EXPECT_GE(brightest, 255 / 4 - 8);
}

// Shared pixels count by the part covered: (0 + 90/2) / 1.5 = 30 and (90/2 + 180) / 1.5 = 150. In
// the second case 34 / 4 = 8.5 gives 9.
TEST(MaskArea, ScalingAveragesTheAreaEachPixelCovers) {
    // Three pixels onto two: each target takes one and a half source pixels.
    EXPECT_EQ(valuesOf(depthRows({{0, 90, 180}}).scaled(2, 1)),
              (std::vector<std::vector<int>>{{30, 150}}));
    // Two to one in both directions: plain means, rounded half up.
    EXPECT_EQ(valuesOf(depthRows({{0, 100, 7, 8}, {100, 200, 9, 10}}).scaled(2, 1)),
              (std::vector<std::vector<int>>{{100, 9}}));
    // Growing repeats a pixel over the area it covers.
    EXPECT_EQ(valuesOf(depthRows({{10, 20}}).scaled(4, 2)),
              (std::vector<std::vector<int>>{{10, 10, 20, 20}, {10, 10, 20, 20}}));
}

TEST(MaskArea, ScalingKeepsAnEvenDepthEven) {
    const DepthMap flat = depthMap(1848, 600, [](int, int) { return 77; });
    // An exact halving, uneven shrinks and a slight growth: the weights must add up to one whole
    // in each, or 77 would drift.
    for (const Size size : {Size{924, 300}, Size{923, 599}, Size{7, 3}, Size{1849, 601}}) {
        const DepthMap scaled = flat.scaled(int(size.width), int(size.height));
        ASSERT_EQ(scaled.size(), size);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(scaled.row(y)[x], 77) << x << "," << y;
    }
}

// Each centre is rounded on its own: (72 - 31) / 2 = 20.5 gives 20 and (72 + 31) / 2 = 51.5 gives
// 52, so the marks end up 32 apart, not 31.
TEST(ConvergenceMarks, CentresRoundHalvesToEven) {
    EXPECT_EQ(markCentres(489, 90).left, 200);
    EXPECT_EQ(markCentres(489, 90).right, 290);
    EXPECT_EQ(markCentres(72, 31).left, 20);
    EXPECT_EQ(markCentres(72, 31).right, 52);
}

TEST(ConvergenceMarks, DrawnBlackInsideTheirBoxesWithAWhiteFill) {
    const int xMax = 489, yMax = 300;
    Surface work = Surface::allocate(600, 400);
    // Green is neither mark colour, so whatever is no longer green was drawn.
    work.fill(makeColour(0, 200, 0));
    drawConvergenceMarks(work, markPlacement(xMax, yMax, 90));
    // Half-open column ranges around the centres 200 and 290.
    for (const auto& [left, right] : {std::pair{193, 207}, std::pair{283, 297}}) {
        const int top = yMax - 70, bottom = yMax - 57;
        int minX = 9999, maxX = -1, minY = 9999, maxY = -1;
        for (int y = 0; y < 400; ++y)
            for (int x = left - 10; x < right + 10; ++x) {
                const Colour c = work.pixel(x, y);
                if (c == makeColour(0, 200, 0))
                    continue;
                ASSERT_TRUE(x >= left && x < right && y >= top && y < bottom)
                    << "mark pixel outside its box at " << x << "," << y;
                if (c == Black) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
            }
        // The black must come within a pixel of each box edge; with none found, the starting
        // values fail these checks.
        EXPECT_LE(minX, left + 1);
        EXPECT_GE(maxX, right - 2);
        EXPECT_LE(minY, top + 1);
        EXPECT_GE(maxY, bottom - 2);
        EXPECT_EQ(work.pixel((left + right) / 2, (top + bottom) / 2), White);
        // The ring is the pen's width: two pixels across on the middle row.
        const int middle = (top + bottom) / 2;
        EXPECT_EQ(work.pixel(left, middle), Black);
        EXPECT_EQ(work.pixel(left + 1, middle), Black);
        EXPECT_EQ(work.pixel(left + 2, middle), White);
    }
}

TEST(ConvergenceMarks, CutOffAtTheTopOfALowPicture) {
    Surface work = Surface::blank(300, 58);
    // With yMax 57 the boxes span rows -13 to -1, so drawing must clip them and leave the surface
    // blank.
    drawConvergenceMarks(work, markPlacement(100, 57, 40)); // the boxes end at row 0, exclusive
    EXPECT_EQ(coloursOf(work.view()), coloursOf(Surface::blank(300, 58).view()));
}
