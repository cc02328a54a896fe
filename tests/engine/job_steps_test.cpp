/*
 * Pins down the exact integer results of the steps around a depth picture: sizing a mask, scaling
 * its depth, placing two marks, sizing and cropping the working surface, and parsing a level.
 * Depth tests build a small mask image, pass it through DepthMap::fromImage and compare the stored
 * values, mostly after scaled. Surface tests pass inclusive last coordinates, so a surface must be
 * one pixel larger than xMax, while the finished picture is exactly xMax by yMax. Each test builds
 * its own data, so they can run in any order.
 */
#include "DepthMap.h"
#include "JobSteps.h"
#include "Synthesis.h"
#include "TestImages.h"

#include <gtest/gtest.h>

using namespace voxarel;
using namespace testing_support;

struct ReductionCase {
    QSize mask;
    bool reduce;
    QSize expected;
    // Expected reducedToHeight: true when the height limit set the scale, false when the width
    // limit did or the size stayed as it was.
    bool suffix;
};

class Reduction : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(Reduction, OnA1024x768ScreenWithATile100Wide) {
    const ReductionCase c = GetParam();
    const MaskArea area = maskAreaFor(c.mask, 100, c.reduce, QSize(1024, 768));
    EXPECT_EQ(area.size, c.expected);
    EXPECT_EQ(area.reducedToHeight, c.suffix);
}

// The limits are 1024 - 100 = 924 wide and 768 high, and the other side follows in proportion,
// rounded to nearest: 924x769 gives 924 * 768 / 769 = 922.8, so 923. Extreme shapes may round down
// to 0, as 10000x1 does with 0.09, and that is an accepted result here.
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
                                           ReductionCase{{1, 100000}, true, {0, 768}, true}));

// Reduction can yield such sizes, for example 924x1 from 3000x3, so the result has to be tested
// before drawing.
TEST(MaskArea, DrawableNeedsOneColumnAndTwoRows) {
    EXPECT_TRUE(maskAreaDrawable({1, 2}));
    EXPECT_FALSE(maskAreaDrawable({924, 1}));
    EXPECT_FALSE(maskAreaDrawable({924, 0}));
    EXPECT_FALSE(maskAreaDrawable({0, 768}));
    EXPECT_FALSE(maskAreaDrawable({0, 0}));
}

TEST(MaskArea, ShrinkKeepsThinRaisedLines) {
    // A one-pixel white line on black, shrunk four times: it must not vanish.
    const QImage mask = grayMask(400, 40, [](int x, int) { return x == 201 ? 255 : 0; });
    // Column 201 lands in target column 50, which averages source columns 200 to 203: 255 / 4 is
    // about 64. Picking single source pixels could miss the line entirely.
    const DepthMap shrunk = DepthMap::fromImage(mask).scaled({100, 10});
    ASSERT_EQ(shrunk.size(), QSize(100, 10));
    int brightest = 0;
    for (int x = 0; x < 100; ++x)
        brightest = std::max(brightest, int(shrunk.row(5)[x]));
    // Integer division makes the bound 63 - 8 = 55, leaving some room for rounding.
    EXPECT_GE(brightest, 255 / 4 - 8);
}

namespace {
DepthMap depthRows(const std::vector<std::vector<int>>& rows) {
    return DepthMap::fromImage(maskRows(rows));
}
// Copies width() values per row and widens them to int, so failures print as numbers.
std::vector<std::vector<int>> valuesOf(const DepthMap& map) {
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < map.height(); ++y)
        rows.emplace_back(map.row(y), map.row(y) + map.width());
    return rows;
}
} // namespace

// In the first case the middle pixel is split: (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180) / 1.5 =
// 150. In the second, the right block sums to 34, and 34 / 4 = 8.5 becomes 9.
TEST(MaskArea, ScalingAveragesTheAreaEachPixelCovers) {
    // Three pixels onto two: each target takes one and a half source pixels.
    EXPECT_EQ(valuesOf(depthRows({{0, 90, 180}}).scaled({2, 1})),
              (std::vector<std::vector<int>>{{30, 150}}));
    // Two to one in both directions: plain means, rounded half up.
    EXPECT_EQ(valuesOf(depthRows({{0, 100, 7, 8}, {100, 200, 9, 10}}).scaled({2, 1})),
              (std::vector<std::vector<int>>{{100, 9}}));
    // Growing repeats a pixel over the area it covers.
    EXPECT_EQ(valuesOf(depthRows({{10, 20}}).scaled({4, 2})),
              (std::vector<std::vector<int>>{{10, 10, 20, 20}, {10, 10, 20, 20}}));
}

TEST(MaskArea, ScalingKeepsAnEvenDepthEven) {
    const DepthMap flat = DepthMap::fromImage(grayMask(1848, 600, [](int, int) { return 77; }));
    // An exact half, a slight uneven shrink, a strong shrink and growth by one pixel. The uneven
    // ratios give fractional weights, which must still add up to the whole area or 77 would drift.
    for (const QSize size : {QSize(924, 300), QSize(923, 599), QSize(7, 3), QSize(1849, 601)}) {
        const DepthMap scaled = flat.scaled(size);
        ASSERT_EQ(scaled.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(scaled.row(y)[x], 77) << x << "," << y;
    }
}

TEST(MaskArea, UnreducedMaskIsUsedAsItIs) {
    const QImage mask = grayMask(30, 20, [](int x, int y) { return x * 8 + y; });
    const DepthMap depth = DepthMap::fromImage(mask);
    // Compares the pointers, not the pixels: scaling to the same size must share the buffer
    // instead of copying it.
    EXPECT_EQ(depth.scaled(mask.size()).image().constBits(), depth.image().constBits());
}

TEST(MaskArea, OnlyTheBlueComponentIsKept) {
    QImage mask(3, 2, QImage::Format_RGB32);
    mask.fill(qRgb(255, 0, 0)); // pure red is flat
    // Three different components tell the blue one apart from a gray conversion, where qGray would
    // give 44.
    mask.setPixel(1, 1, qRgb(10, 20, 200));
    const DepthMap depth = DepthMap::fromImage(mask);
    EXPECT_EQ(depth.row(0)[0], 0);
    EXPECT_EQ(depth.row(1)[1], 200);
    EXPECT_EQ(depth.row(1)[2], 0);
}

// The centres are (489 - 90) / 2 = 199.5 and (489 + 90) / 2 = 289.5, giving 200 and 290. For 72
// and 31, 20.5 goes down to 20 but 51.5 up to 52, so each centre is rounded by itself and the
// marks end up 32 apart, not 31.
TEST(ConvergenceMarks, CentresRoundHalvesToEven) {
    EXPECT_EQ(markCentres(489, 90).left, 200);
    EXPECT_EQ(markCentres(489, 90).right, 290);
    EXPECT_EQ(markCentres(72, 31).left, 20);
    EXPECT_EQ(markCentres(72, 31).right, 52);
}

TEST(ConvergenceMarks, DrawnBlackInsideTheirBoxesWithAWhiteFill) {
    const int xMax = 489, yMax = 300;
    Surface work = Surface::blank(2000, 2000);
    // A green ground makes both black and white mark pixels detectable.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            work.setPixel(x, y, makeColour(0, 200, 0));
    drawConvergenceMarks(work, xMax, yMax, 90);
    // Half-open column ranges reaching 7 to either side of the centres 200 and 290.
    for (const auto& [left, right] : {std::pair{193, 207}, std::pair{283, 297}}) {
        const int top = yMax - 70, bottom = yMax - 57;
        // Starting values are out of range on purpose: if no black is found, the bounds below
        // fail.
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
        EXPECT_LE(minX, left + 1);
        EXPECT_GE(maxX, right - 2);
        EXPECT_LE(minY, top + 1);
        EXPECT_GE(maxY, bottom - 2);
        EXPECT_EQ(work.pixel((left + right) / 2, (top + bottom) / 2), White);
    }
}

TEST(ConvergenceMarks, CutOffAtTheTopOfALowPicture) {
    Surface work = Surface::blank(2000, 2000);
    // With yMax 57 the boxes span rows -13 to -1, so nothing may spill into the first visible
    // rows.
    drawConvergenceMarks(work, 100, 57, 40); // the boxes end at row 0, exclusive
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(work.pixel(x, y), White);
}

TEST(WorkingSurface, AtLeast2000SquareAndGrowsToCoverTheArea) {
    Surface work;
    ASSERT_TRUE(ensureWorkingSurface(work, 258, 98));
    EXPECT_EQ(work.image().size(), QSize(2000, 2000));
    // Qt changes this key when the image is replaced or modified, so an equal key shows the bitmap
    // was left alone.
    const qint64 key = work.image().cacheKey();
    ASSERT_TRUE(ensureWorkingSurface(work, 1999, 1999));
    EXPECT_EQ(work.image().cacheKey(), key) << "a fitting surface keeps its bitmap";
    ASSERT_TRUE(ensureWorkingSurface(work, 2300, 100));
    EXPECT_EQ(work.image().size(), QSize(2301, 2000));
}

TEST(FinishedArea, LeavesOutTheLastComputedColumnAndRow) {
    Surface work = Surface::blank(2000, 2000);
    // Column 258 is the last one kept when xMax is 259.
    work.setPixel(258, 10, Black);
    const QImage result = finishedArea(work, 259, 99);
    EXPECT_EQ(result.size(), QSize(259, 99));
    EXPECT_EQ(colourAt(result, 258, 10), Black);
}

TEST(Level, OnlyTheExactTexts1To10) {
    for (int level = 1; level <= 10; ++level)
        EXPECT_EQ(parseLevel(QString::number(level)), level);
    // QString::toInt would accept "03" and "+3" as 3, so a conversion with a range check is not
    // strict enough.
    for (const char* text : {"", "0", "11", " 3", "03", "3 ", "+3", "3.0", "abc"})
        EXPECT_FALSE(parseLevel(QString::fromLatin1(text))) << text;
}
