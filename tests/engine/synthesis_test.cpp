/*
 * Checks the stereogram synthesis from several sides: rows worked out by hand, the repeat period
 * at constant depth, refusals, and a step-by-step reference. Most tests go through draw(), which
 * makes a RowSynthesis from a tile and a mask and computes each row onto a fresh surface. When
 * progress is asked for, draw() also runs the engine's drawing call and holds its picture to the
 * same rows. The expected values are written as tile pixels, so a wrong pixel tells which tile
 * column should have been there.
 */
#include "Drawing.h"
#include "ReferenceSynthesis.h"
#include "Synthesis.h"
#include "TestImages.h"
#include "ThreadCounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>

using namespace voxarel;
using namespace testing_support;

namespace {

/// Every computed row of the synthesis, the last column and row included, on a fresh
/// surface of the computed area; and with progress, the picture of the engine's drawing call
/// (all but the last column and row) checked against it and its progress told.
Surface draw(const Surface& tile, const DepthMap& mask, int level,
             std::vector<int>* progress = nullptr) {
    const int W = mask.width(), H = mask.height();
    // A computed row is the tile's width plus one column per mask column: a 10-pixel mask with a
    // 30-pixel tile gives 40.
    Surface work = Surface::blank(W + tile.width(), H);
    const std::optional<RowSynthesis> rows = RowSynthesis::make(tile, mask, W, H, level);
    // EXPECT, not ASSERT: a fatal assertion can't be used in a function that returns a value. The
    // early return keeps the empty optional from being dereferenced and hands back the blank
    // surface.
    EXPECT_TRUE(rows);
    if (!rows)
        return work;
    for (int y = 0; y < H; ++y)
        rows->drawRow(y, work.row(y));
    if (progress) {
        DrawSettings settings;
        settings.level = level;
        SurfaceSink sink;
        EXPECT_TRUE(
            voxarel::draw({tile, mask}, settings, sink, [&](int p) { progress->push_back(p); }));
        const Surface picture = sink.take();
        // With a 3 x 4 mask and a 30-pixel tile the computed area is 33 x 4 and the picture 32 x
        // 3.
        EXPECT_EQ(picture.size(), (Size{work.width() - 1, H - 1}));
        // Compares only the picture's columns, so the extra computed column of work is left out.
        for (int y = 0; y < picture.height(); ++y)
            EXPECT_TRUE(std::equal(picture.row(y), picture.row(y) + picture.width(), work.row(y)))
                << "row " << y << " of the drawing call";
    }
    return work;
}

// A pixel of the tile, by its column and row there; the place in the picture comes from its
// position in the list.
struct Expected {
    int x, y;
};

} // namespace

TEST(DepthShift, TablesForTheNarrowestTile) {
    // Tile 30 wide, level 1: M = 10, D = 25.
    const auto g1 = SynthesisGeometry::make(30, 1, 1, 2);
    ASSERT_EQ(g1.maxShift, 10);
    ASSERT_EQ(g1.depthStep, 25);
    for (int b = 0; b < 256; ++b) {
        // The shift is b / 25, so 250 to 254 reach 10, but white gives M - 1 = 9, one less than
        // its neighbours.
        const int expected = b == 255 ? 9 : b >= 250 ? 10 : b / 25;
        EXPECT_EQ(depthShift(b, g1.maxShift, g1.depthStep), expected) << b;
    }
    // Level 10: M = 2, D = 128.
    const auto g10 = SynthesisGeometry::make(30, 10, 1, 2);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(depthShift(b, g10.maxShift, g10.depthStep), b < 128 ? 0 : 1) << b;
    // Just under white can shift further than white itself.
    const auto g78 = SynthesisGeometry::make(78, 1, 1, 2);
    // 252 / 9 = 28 goes past M, as the quotient isn't clamped; only white is held to M - 1.
    EXPECT_EQ(depthShift(252, g78.maxShift, g78.depthStep), 28);
    EXPECT_EQ(depthShift(255, g78.maxShift, g78.depthStep), 25);
}

struct WorkedExample {
    const char* name;
    int tileW, tileH, level;
    std::vector<std::vector<int>> mask;
    int firstColumn;
    std::vector<std::vector<Expected>> rows; ///< expected tile pixel for each listed column
};

// GoogleTest calls this to show the parameter; without it a failure would list the struct's raw
// bytes.
void PrintTo(const WorkedExample& e, std::ostream* out) {
    *out << e.name;
}

class WorkedExamples : public ::testing::TestWithParam<WorkedExample> {};

// The rule behind the lists: mask column m with shift s is drawn at column tileW + m - s and
// repeats the pixel tileW - s to its left. Where the shift falls, a gap opens and is filled at the
// period of the new, smaller shift; at the end of the row the gap is filled at the full tile
// width.
TEST_P(WorkedExamples, ListedColumnsShowTheseTilePixels) {
    const WorkedExample& e = GetParam();
    const Surface work = draw(namedTile(e.tileW, e.tileH), depthRows(e.mask), e.level);
    // Only the rows listed are checked: RaisedBand has two mask rows and lists one.
    for (std::size_t y = 0; y < e.rows.size(); ++y)
        for (std::size_t i = 0; i < e.rows[y].size(); ++i) {
            const int x = e.firstColumn + int(i);
            const Expected t = e.rows[y][i];
            EXPECT_EQ(work.pixel(x, int(y)), tilePixel(t.x, t.y))
                << "row " << y << " column " << x << " should show t" << t.x << "/" << t.y;
        }
}

namespace {
// Both ends of a range are included, so {28, 49} stands for 22 pixels.
std::vector<Expected> tileRun(std::initializer_list<std::pair<int, int>> ranges, int row = 0) {
    std::vector<Expected> out;
    for (auto [from, to] : ranges)
        for (int x = from; x <= to; ++x)
            out.push_back({x, row});
    return out;
}
std::vector<Expected> tileList(std::initializer_list<int> xs, int row = 0) {
    std::vector<Expected> out;
    for (int x : xs)
        out.push_back({x, row});
    return out;
}
// White on columns 5 to 9. At level 10 white shifts by 1, so mask column 5 lands on column 30 + 5
// - 1 = 34 and covers t4; column 39 is left open after the band and filled from column 9, which is
// why t9 appears twice.
const std::vector<int> bandRow{0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0};
} // namespace

// In StepDownRunsFillInTwice the values 100, 50 and 0 give shifts 4, 2 and 0. Mask column 4 lands
// on 30 and column 5 on 33, so 31 and 32 are filled at period 28 with t3 and t4; column 6 lands on
// 34 and column 7 on 37, so 35 and 36 are filled at period 30 with t5 and t6. In
// ShiftBeyondMaximum the shift is 28 and the period 50, until the last 28 columns go back to
// period 78 and start at t42.
INSTANTIATE_TEST_SUITE_P(
    Examples, WorkedExamples,
    ::testing::Values(
        WorkedExample{"RaisedBand",
                      30,
                      1,
                      10,
                      {bandRow, bandRow},
                      30,
                      {tileList({0, 1, 2, 3, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 14})}},
        WorkedExample{
            "StepDownRunsFillInTwice",
            30,
            1,
            1,
            {{0, 0, 100, 100, 100, 50, 50, 0, 0, 0}, {0, 0, 100, 100, 100, 50, 50, 0, 0, 0}},
            26,
            {tileList({26, 27, 2, 3, 4, 3, 4, 5, 6, 5, 6, 7, 8, 9})}},
        WorkedExample{"ShiftRestartsEveryRow",
                      30,
                      2,
                      1,
                      {{100, 100, 100, 100, 100}, {50, 50, 50, 50, 50}, {0, 0, 0, 0, 0}},
                      26,
                      {tileList({0, 1, 2, 3, 4, 1, 2, 3, 4}),
                       tileList({26, 27, 0, 1, 2, 3, 4, 3, 4}, 1),
                       tileList({26, 27, 28, 29, 0, 1, 2, 3, 4})}},
        WorkedExample{"ShiftBeyondMaximum",
                      78,
                      1,
                      1,
                      {std::vector<int>(120, 252), std::vector<int>(120, 252)},
                      78,
                      {tileRun({{28, 49}, {0, 27}, {28, 49}, {0, 19}, {42, 49}, {0, 19}})}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Synthesis, BlackMaskRepeatsTheTileBothWays) {
    // The tile is shorter than the mask in one case and taller in the other.
    for (const auto& [tileH, maskH] : {std::pair{3, 7}, std::pair{9, 4}}) {
        const DepthMap mask = depthMap(20, maskH, [](int x, int) { return x % 7; });
        // Every blue value here is below D (level 3, tile 40: D = 32), so they are all black.
        const Surface work = draw(namedTile(40, tileH), mask, 3);
        // The computed row has 20 + 40 = 60 columns, so 59 is the last. With the 3-row tile, mask
        // row 5 shows tile row 2; with the 9-row tile only its first four rows are used.
        for (int y = 0; y < maskH; ++y)
            for (int x = 0; x <= 59; ++x)
                ASSERT_EQ(work.pixel(x, y), tilePixel(x % 40, y % tileH)) << x << "," << y;
    }
}

// The shift is the one expected for a tile of 40 at level 3: white gives 8 - 1 = 7, and 128 / 32 =
// 4.
struct PeriodCase {
    int blue;
    int maskWidth;
    int shift;
};

/// "blue255_mask100": the case in a test name.
std::string caseName(const PeriodCase& c) {
    return "blue" + std::to_string(c.blue) + "_mask" + std::to_string(c.maskWidth);
}

void PrintTo(const PeriodCase& c, std::ostream* out) {
    *out << caseName(c) << ", shift " << c.shift;
}

class ConstantDepth : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(ConstantDepth, RowRepeatsWithTheShorterPeriod) {
    // Tile 40 wide, level 3: M = 8, D = 32.
    const PeriodCase c = GetParam();
    const int tileW = 40, period = tileW - c.shift;
    const Surface work =
        draw(namedTile(tileW, 1), depthMap(c.maskWidth, 2, [&](int, int) { return c.blue; }), 3);
    const int xMax = c.maskWidth + tileW - 1;
    // The last c.shift columns are left out because they are filled at the full tile width. For
    // white on a 5-pixel mask xMax is 44, so only columns 33 to 37 are compared.
    for (int x = period; x <= xMax - c.shift; ++x)
        ASSERT_EQ(work.pixel(x, 0), work.pixel(x - period, 0)) << x;
    // The first strip loses its last Z columns (only W of them when the mask is narrower).
    const int overwritten = std::min(c.shift, c.maskWidth);
    // For that narrow mask columns 33 to 37 are overwritten and 38 and 39 still show the tile. The
    // check works both ways: an overwritten column must not show its own tile pixel.
    for (int x = period; x < tileW; ++x)
        EXPECT_EQ(work.pixel(x, 0) == tilePixel(x), x >= period + overwritten) << x;
}

INSTANTIATE_TEST_SUITE_P(Masks, ConstantDepth,
                         ::testing::Values(PeriodCase{255, 100, 7}, PeriodCase{255, 5, 7},
                                           PeriodCase{128, 100, 4}),
                         [](const auto& p) { return caseName(p.param); });

TEST(Synthesis, ReportsProgressOncePerRow) {
    std::vector<int> progress;
    draw(namedTile(30, 1), depthMap(3, 4, [](int, int) { return 0; }), 3, &progress);
    // Four computed rows give four reports, though the picture has only three rows. Row y reports
    // y x 100 / 3, rounded: row 2 is 66.7 and gives 67.
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 67, 100}));
}

// Each refused call differs from the accepted one at the end in a single argument, so that
// argument alone must cause the refusal.
TEST(Synthesis, RefusesWhatItCannotDraw) {
    const DepthMap mask = depthMap(10, 2, [](int, int) { return 0; });
    const Surface narrow = namedTile(29, 1), wide = namedTile(257, 1), tile = namedTile(30, 1);
    EXPECT_FALSE(RowSynthesis::make(narrow, mask, 10, 2, 3));
    EXPECT_FALSE(RowSynthesis::make(wide, mask, 10, 2, 3));
    EXPECT_FALSE(RowSynthesis::make(tile, mask, 10, 2, 11));
    EXPECT_FALSE(RowSynthesis::make(tile, mask, 11, 2, 3)) << "wider than the mask";
    EXPECT_TRUE(RowSynthesis::make(tile, mask, 10, 2, 3));
}

TEST(Synthesis, MatchesTheStepByStepRulesForEveryTileWidthAndLevel) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyBlue(0, 255);
    std::vector<int> allBlues(256);
    for (int b = 0; b < 256; ++b)
        allBlues[std::size_t(b)] = b;
    for (int tileW = MinTileWidth; tileW <= MaxTileWidth; ++tileW) {
        const Surface tile = namedTile(tileW, 2);
        // Row 0: every blue value in a shuffled order; row 1: falling from white to black,
        // the longest fill-ins; row 2: deep drops to small shifts; row 3: random.
        std::shuffle(allBlues.begin(), allBlues.end(), random);
        // Row 2 alternates 254 with values from 1 to 39, so the shift drops at every second
        // column.
        const auto level = [&](int x, int y) {
            switch (y) {
            case 0:
                return allBlues[std::size_t(x)];
            case 1:
                return 255 - x;
            case 2:
                return x % 2 ? 254 : 1 + x % 40;
            default:
                return anyBlue(random);
            }
        };
        const Surface maskPicture = greyPicture(256, 4, level);
        // Takes the depths from the picture instead of calling level again: row 3 draws new random
        // values on each call, and the two syntheses would get different masks.
        const DepthMap mask =
            depthMap(256, 4, [&](int x, int y) { return blueOf(maskPicture.pixel(x, y)); });
        for (int lv = MinLevel; lv <= MaxLevel; ++lv) {
            // Larger than the computed area, so that a pixel the reference writes outside that
            // area also shows as a difference.
            Surface fast = Surface::blank(600, 8);
            Surface reference = Surface::blank(600, 8);
            std::vector<int> progress;
            const Surface computed = draw(tile, mask, lv, &progress);
            for (int y = 0; y < computed.height(); ++y)
                std::copy_n(computed.row(y), computed.width(), fast.row(y));
            const ReferenceTrace trace =
                referenceSynthesis(tile, maskPicture, 256, 4, lv, reference);
            ASSERT_EQ(coloursOf(fast.view()), coloursOf(reference.view()))
                << "tile " << tileW << " level " << lv;
            ASSERT_EQ(progress, trace.progress);
            // Equal pictures don't show where the reference looked in the tile; its indexes must
            // also stay within the tile's columns, 0 to 29 for a tile of 30.
            ASSERT_GE(trace.lowestIndex, 0) << "tile " << tileW << " level " << lv;
            ASSERT_LE(trace.highestIndex, tileW - 1) << "tile " << tileW << " level " << lv;
        }
    }
}

TEST(Synthesis, RunsOfOneShiftDrawnAtOnceMatchColumnByColumn) {
    // Whole rows draw a run of columns of one shift at once; rows drawn in pieces go column by
    // column. Masks of runs of every length, long and short, near and far, at every level.
    std::mt19937 random(11);
    for (const int tileW : {30, 31, 77, 100, 256}) {
        const Surface tile = namedTile(tileW, 3);
        std::vector<std::vector<int>> rows(6);
        for (auto& row : rows) {
            while (row.size() < 1500) {
                // About a third of the runs are up to 600 columns long, longer than any tile here;
                // the others are at most 40.
                const int length = 1 + int(random() % 3 == 0 ? random() % 600 : random() % 40);
                const int v = random() % 4 == 0 ? 0 : random() % 4 == 0 ? 255 : int(random() % 256);
                row.insert(row.end(), std::size_t(length), v);
            }
            row.resize(1500); // the last run is cut so that every row is as wide as the mask
        }
        const DepthMap mask = depthRows(rows);
        for (int level = MinLevel; level <= MaxLevel; ++level) {
            const std::optional<RowSynthesis> synthesis =
                RowSynthesis::make(tile, mask, mask.width(), mask.height(), level);
            ASSERT_TRUE(synthesis);
            const int columns = synthesis->rowPixels();
            for (int y = 0; y < mask.height(); ++y) {
                std::vector<Pixel> whole(static_cast<std::size_t>(columns)),
                    pieces(static_cast<std::size_t>(columns));
                synthesis->drawRow(y, whole.data());
                // Each piece is copied to its own column x, so one that is misplaced or skipped
                // shows as a difference from the whole row.
                synthesis->drawRowInPieces(y, columns, 300, [&](int x, const Pixel* p, int n) {
                    std::copy_n(p, n, pieces.begin() + x);
                });
                ASSERT_EQ(whole, pieces)
                    << "tile " << tileW << ", level " << level << ", row " << y;
            }
        }
    }
}

TEST(Synthesis, SecondCallGivesTheSamePixels) {
    const Surface tile = namedTile(64, 5);
    const DepthMap mask = depthMap(90, 30, [](int x, int y) { return (x * 7 + y * 13) % 256; });
    // Each draw() makes its own RowSynthesis, so a difference would mean that one drawing leaves
    // something behind for the next.
    EXPECT_EQ(coloursOf(draw(tile, mask, 2).view()), coloursOf(draw(tile, mask, 2).view()));
}

TEST(Synthesis, SamePixelsAndProgressWhateverTheThreadCount) {
    // Large enough to be split over threads; every row reports once, in order.
    const Surface tile = namedTile(97, 13);
    const DepthMap mask = depthMap(900, 700, [](int x, int y) { return (x * x + y * 3) % 256; });
    // The surface returned comes from draw()'s own row loop; the picture of the drawing call is
    // held to it inside draw(), so its pixels are checked at each thread count as well.
    const auto drawn = [&] {
        std::vector<int> progress;
        const Surface work = draw(tile, mask, 4, &progress);
        return std::pair{coloursOf(work.view()), progress};
    };
    EXPECT_TRUE(sameWhateverTheThreadCount(drawn));
    const std::vector<int> progress = drawn().second;
    // One report per mask row, although the picture has 699 rows.
    ASSERT_EQ(progress.size(), 700u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
}
