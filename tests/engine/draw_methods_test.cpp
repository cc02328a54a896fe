// The drawing methods behind makeRowDrawer(): what each promises of its pixels, checked on
// whole pictures, and through the reveal where the promise is about what a viewer sees.

#include "DepthPeriods.h"
#include "DrawMethods.h"
#include "Magnify.h"
#include "OversampledSynthesis.h"
#include "RandomDots.h"
#include "Reveal.h"
#include "Synthesis.h"
#include "TestImages.h"
#include "ThreadCounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

using namespace voxarel;
using namespace testing_support;

namespace {

constexpr std::uint64_t Seed = 5;

/// A tile of random dots, as the renderer's random tile makes them from the seed.
Surface dotsTile(int width, int height) {
    std::mt19937_64 random(Seed);
    Surface tile = Surface::allocate(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            tile.row(y)[x] = dotPixel(random(), DotsColour::Coloured);
    return tile;
}

/// Every row of the drawer's picture, drawn in order on the calling thread.
Surface drawAll(const RowDrawer& rows) {
    Surface picture = Surface::allocate(rows.width(), rows.height());
    std::vector<Pixel> row(std::size_t(rows.rowPixels()));
    for (int y = 0; y < rows.height(); ++y) {
        rows.drawRow(y, row.data());
        std::copy_n(row.begin(), rows.width(), picture.row(y));
    }
    return picture;
}

RowDrawerPtr drawer(const Surface& tile, const DepthMap& mask, const DrawSettings& settings) {
    Result<RowDrawerPtr> made = makeRowDrawer(tile, mask, mask.width(), mask.height(), settings);
    EXPECT_TRUE(made) << made.error();
    return made ? std::move(*made) : nullptr;
}

/// Squares stacked at 64, 128, 192 and 255 on a black ground: edges where the depth steps.
DepthMap steppedMask(int width, int height) {
    return depthMap(width, height, [&](int x, int y) {
        const int dx = std::abs(2 * x + 1 - width), dy = std::abs(2 * y + 1 - height);
        int depth = 0;
        for (int step = 1; step <= 4; ++step)
            if (dx < width * (5 - step) / 5 && dy < height * (5 - step) / 5)
                depth = step == 4 ? 255 : 64 * step;
        return depth;
    });
}

/// A mask with a bit of everything: noise, a ramp, steps up and down, white and black.
DepthMap mixedMask(int width, int height) {
    std::mt19937 random(11);
    return depthMap(width, height, [&](int x, int y) {
        if (y % 7 == 3)
            return int(random() % 256);
        if (x < width / 3)
            return x * 255 / (width / 3);
        return ((x / 9 + y / 5) % 3) * 127 + (x % 13 == 0 ? 1 : 0);
    });
}

DepthMap inverted(const DepthMap& mask) {
    return depthMap(mask.width(), mask.height(),
                    [&](int x, int y) { return 255 - mask.row(y)[x]; });
}

bool samePixels(const Surface& a, const Surface& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (!std::equal(a.row(y), a.row(y) + a.width(), b.row(y)))
            return false;
    return true;
}

} // namespace

TEST(DrawMethods, DefaultSettingsGiveTheProgramsOwnRows) {
    const Surface tile = namedTile(73, 19);
    const DepthMap mask = mixedMask(150, 40);
    const RowDrawerPtr rows = drawer(tile, mask, DrawSettings{});
    const auto own = RowSynthesis::make(tile, mask, mask.width(), mask.height(), 3);
    ASSERT_TRUE(rows && own);
    EXPECT_TRUE(samePixels(drawAll(*rows), drawAll(*own)));
    EXPECT_EQ(rows->marks().left.left, own->marks().left.left);
    EXPECT_EQ(rows->marks().right.top, own->marks().right.top);
}

TEST(DrawMethods, OversamplingOnceDrawsTheShiftedMethodsVeryPixels) {
    // The wide-row loop with a tile magnified once and shifts in whole pixels is the program's
    // loop: every tile width's and level's table, masks that step up and down.
    const DepthMap mask = mixedMask(120, 12);
    for (const int tileW : {30, 77, 256})
        for (const int level : {1, 3, 10}) {
            const Surface tile = namedTile(tileW, 7);
            const auto once = OversampledSynthesis::make(tile, mask, mask.width(), mask.height(),
                                                         level, 1, false);
            const auto own = RowSynthesis::make(tile, mask, mask.width(), mask.height(), level);
            ASSERT_TRUE(once && own);
            EXPECT_TRUE(samePixels(drawAll(*once), drawAll(*own)))
                << "tile " << tileW << " wide, level " << level;
        }
}

struct Method {
    const char* name;
    DrawMethod method;
    int oversample;
    bool dots; ///< a random-dot tile with fresh dots
};

void PrintTo(const Method& m, std::ostream* out) {
    *out << m.name;
}

class EveryMethod : public ::testing::TestWithParam<Method> {
protected:
    DrawSettings settings() const {
        DrawSettings s;
        s.method = GetParam().method;
        s.oversample = GetParam().oversample;
        if (GetParam().dots)
            s.dotsSeed = Seed;
        return s;
    }
};

TEST_P(EveryMethod, CrossEyedIsThePictureOfTheInvertedMask) {
    const Surface tile = GetParam().dots ? dotsTile(64, 16) : namedTile(64, 16);
    const DepthMap mask = mixedMask(180, 24);
    DrawSettings crossed = settings();
    crossed.crossEyed = true;
    const RowDrawerPtr a = drawer(tile, mask, crossed);
    const DepthMap flipped = inverted(mask);
    const RowDrawerPtr b = drawer(tile, flipped, settings());
    ASSERT_TRUE(a && b);
    const Surface pa = drawAll(*a), pb = drawAll(*b);
    EXPECT_TRUE(samePixels(pa, pb));
    // And not the picture of the mask itself.
    const RowDrawerPtr c = drawer(tile, mask, settings());
    EXPECT_FALSE(samePixels(pa, drawAll(*c)));
}

TEST_P(EveryMethod, RowsAreTheSameInAnyOrderOnAnyThread) {
    // Each row is drawn from scratch: drawing the rows backwards on four threads, with a
    // wider picture's rows drawn on the same threads in between, changes no pixel.
    const Surface tile = GetParam().dots ? dotsTile(50, 9) : namedTile(50, 9);
    const DepthMap mask = steppedMask(160, 48), wide = mixedMask(400, 48);
    const RowDrawerPtr rows = drawer(tile, mask, settings());
    const RowDrawerPtr other = drawer(tile, wide, settings());
    ASSERT_TRUE(rows && other);
    const Surface inOrder = drawAll(*rows);
    Surface shuffled = Surface::allocate(rows->width(), rows->height());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::vector<Pixel> row(std::size_t(rows->rowPixels()));
            std::vector<Pixel> otherRow(std::size_t(other->rowPixels()));
            for (int y = rows->height() - 1 - t; y >= 0; y -= 4) {
                other->drawRow(y, otherRow.data());
                rows->drawRow(y, row.data());
                std::copy_n(row.begin(), rows->width(), shuffled.row(y));
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(samePixels(inOrder, shuffled));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, EveryMethod,
    ::testing::Values(Method{"Shifted", DrawMethod::Shifted, 1, false},
                      Method{"ShiftedOversampled", DrawMethod::Shifted, 3, false},
                      Method{"Linked", DrawMethod::Linked, 1, false},
                      Method{"LinkedDots", DrawMethod::Linked, 1, true},
                      Method{"LinkedDotsOversampled", DrawMethod::Linked, 2, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DrawMethods, LinkedPictureIsTheMasksSizeWithMarksTheFarPeriodApart) {
    const Surface tile = dotsTile(100, 100);
    const DepthMap mask = steppedMask(400, 200);
    DrawSettings s;
    s.method = DrawMethod::Linked;
    s.planes = Planes{60, 90};
    const RowDrawerPtr bottom = drawer(tile, mask, s);
    s.marksAt = MarksAt::Top;
    const RowDrawerPtr top = drawer(tile, mask, s);
    ASSERT_TRUE(bottom && top);
    EXPECT_EQ(bottom->width(), 400);
    EXPECT_EQ(bottom->height(), 200);
    for (const RowDrawer* rows : {bottom.get(), top.get()}) {
        const MarkPlacement m = rows->marks();
        EXPECT_EQ((m.left.left + m.left.right) / 2, 155);
        EXPECT_EQ((m.right.left + m.right.right) / 2, 245);
    }
    // At the top, as far below the top edge as they are above the bottom one.
    EXPECT_EQ(bottom->marks().left.bottom, 200 - 57);
    EXPECT_EQ(top->marks().left.top, 57);
}

TEST(DrawMethods, LinkedPeriodsWiderThanThePictureLinkNothing) {
    // No pair fits in a row narrower than every period: each pixel is the tile's own, however
    // finely it is drawn.
    const Surface tile = namedTile(40, 6);
    const DepthMap mask = mixedMask(100, 12);
    for (const int oversample : {1, 2}) {
        DrawSettings s;
        s.method = DrawMethod::Linked;
        s.planes = Planes{120, 190};
        s.oversample = oversample;
        const RowDrawerPtr rows = drawer(tile, mask, s);
        ASSERT_TRUE(rows);
        const Surface picture = drawAll(*rows);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ASSERT_EQ(picture.row(y)[x] & 0xFFFFFFu, tile.row(y % 6)[x % 40] & 0xFFFFFFu)
                    << x << "," << y << " oversampled " << oversample;
    }
}

TEST(DrawMethods, MagnifiedTileIsDrawnAsThatTile) {
    const Surface tile = namedTile(40, 6);
    const Surface big = magnified(tile, 3);
    ASSERT_EQ(big.width(), 120);
    ASSERT_EQ(big.height(), 18);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            ASSERT_EQ(big.row(y)[x], tile.row(y / 3)[x / 3]) << x << "," << y;
    const DepthMap mask = mixedMask(200, 30);
    DrawSettings s;
    s.magnify = 3;
    const RowDrawerPtr rows = drawer(tile, mask, s);
    const auto own = RowSynthesis::make(big, mask, mask.width(), mask.height(), 3);
    ASSERT_TRUE(rows && own);
    EXPECT_TRUE(samePixels(drawAll(*rows), drawAll(*own)));
}

struct Refusal {
    const char* name;
    DrawSettings settings;
    int tileW;
    const char* words;
};

void PrintTo(const Refusal& r, std::ostream* out) {
    *out << r.name;
}

class RefusedSettings : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedSettings, SayWhy) {
    const Refusal& r = GetParam();
    const Surface tile = namedTile(r.tileW, 4);
    const DepthMap mask = mixedMask(100, 10);
    const Result<RowDrawerPtr> made = makeRowDrawer(tile, mask, 100, 10, r.settings);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find(r.words), std::string::npos) << made.error();
}

DrawSettings with(void (*change)(DrawSettings&)) {
    DrawSettings s;
    change(s);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedSettings,
    ::testing::Values(Refusal{"OversampleNine", with([](DrawSettings& s) { s.oversample = 9; }), 60,
                              "oversampling must be 1 to 8"},
                      Refusal{"MagnifiedTooWide", with([](DrawSettings& s) { s.magnify = 5; }), 60,
                              "256 pixels wide once magnified, not 300"},
                      Refusal{"PlanesWithTheShiftedMethod", with([](DrawSettings& s) {
                                  s.planes = Planes{50, 60};
                              }),
                              60, "Planes are for the linked method"},
                      Refusal{"NearBeyondFar", with([](DrawSettings& s) {
                                  s.method = DrawMethod::Linked;
                                  s.planes = Planes{61, 60};
                              }),
                              60, "1 <= near <= far <= 2048"},
                      Refusal{"LevelEleven", with([](DrawSettings& s) { s.level = 11; }), 60,
                              "level must be 1 to 10"}),
    [](const auto& p) { return std::string(p.param.name); });

namespace {

/// Pixels (of the area every pair of the far period fits in) whose read period is a whole
/// pixel or more from the period of every mask depth within (far - near) pixels of them,
/// where the picture matched: the picture repeats there at a depth the mask does not have.
struct Echo {
    int area = 0;
    int largestPiece = 0;
};

Echo echoOf(const std::vector<float>& periods, const std::vector<std::uint8_t>& matched, int width,
            const DepthMap& mask, Planes planes, int offset) {
    const int radius = planes.farPeriod - planes.nearPeriod;
    const int margin = planes.farPeriod / 2 + 2;
    const auto period = [&](int depth) {
        return planes.farPeriod - depth / 255.0 * (planes.farPeriod - planes.nearPeriod);
    };
    const int W = mask.width(), H = mask.height();
    std::vector<std::uint8_t> echo(std::size_t(W) * std::size_t(H), 0);
    Echo e;
    for (int y = 2; y < H - 3; ++y)
        for (int x = margin; x < W - margin; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x + offset);
            if (!matched[at])
                continue;
            bool near = false;
            for (int yy = std::max(0, y - radius); yy <= std::min(H - 1, y + radius) && !near; ++yy)
                for (int xx = std::max(0, x - radius); xx <= std::min(W - 1, x + radius) && !near;
                     ++xx)
                    near = std::abs(periods[at] - period(mask.row(yy)[xx])) < 1;
            if (!near) {
                echo[std::size_t(y) * std::size_t(W) + std::size_t(x)] = 1;
                ++e.area;
            }
        }
    std::vector<int> stack;
    for (int start = 0; start < W * H; ++start) {
        if (echo[std::size_t(start)] != 1)
            continue;
        int size = 0;
        stack.assign(1, start);
        echo[std::size_t(start)] = 2;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            ++size;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = i % W + dx, y = i / W + dy;
                    if (x >= 0 && x < W && y >= 0 && y < H && echo[std::size_t(y * W + x)] == 1) {
                        echo[std::size_t(y * W + x)] = 2;
                        stack.push_back(y * W + x);
                    }
                }
        }
        e.largestPiece = std::max(e.largestPiece, size);
    }
    return e;
}

struct Read {
    std::vector<float> periods;
    std::vector<std::uint8_t> matched;
};

Read readBack(const Surface& picture, Planes planes) {
    Read r;
    const std::size_t w = std::size_t(picture.width());
    r.periods.resize(w * std::size_t(picture.height()));
    r.matched.resize(r.periods.size());
    revealPeriods(picture.view(), planes, [&](int y, const float* p, const std::uint8_t* m) {
        std::copy_n(p, w, r.periods.begin() + std::ptrdiff_t(w * std::size_t(y)));
        std::copy_n(m, w, r.matched.begin() + std::ptrdiff_t(w * std::size_t(y)));
    });
    return r;
}

} // namespace

TEST(LinkedMethod, RevealedBackHasNoEchoOnASteppedMask) {
    // The shifted method echoes its old pattern a period to the right of every step, which
    // the same check finds; the linked picture repeats only at the mask's depths, and where
    // they lie.
    const Surface tile = dotsTile(100, 100);
    const DepthMap mask = steppedMask(480, 240);
    const Planes planes = defaultPlanes(100, 3);
    DrawSettings s;
    const Surface shifted = drawAll(*drawer(tile, mask, s));
    const Read shiftedRead = readBack(shifted, planes);
    // The shifted method sets a pair's depth half its period right of the mask's pixel.
    const Echo before = echoOf(shiftedRead.periods, shiftedRead.matched, shifted.width(), mask,
                               planes, planes.farPeriod / 2);
    EXPECT_GE(before.largestPiece, 40);

    s.method = DrawMethod::Linked;
    s.dotsSeed = Seed;
    for (const int oversample : {1, 4}) {
        s.oversample = oversample;
        const Surface linked = drawAll(*drawer(tile, mask, s));
        const Read read = readBack(linked, planes);
        const Echo after = echoOf(read.periods, read.matched, linked.width(), mask, planes, 0);
        EXPECT_LT(after.largestPiece, 40) << "oversampled " << oversample << " times";
        EXPECT_LE(after.area, 480 * 240 / 1000) << "oversampled " << oversample << " times";
        // And the depth lies over the mask.
        double error = 0;
        int count = 0;
        for (int y = 2; y < mask.height() - 3; ++y)
            for (int x = 52; x < mask.width() - 52; ++x, ++count)
                error += std::abs(depthOfPeriod(read.periods[std::size_t(y * 480 + x)], planes) -
                                  mask.row(y)[x]);
        EXPECT_LT(error / count, 5.0) << "oversampled " << oversample << " times";
    }
}

TEST(LinkedMethod, ANearStrokeHidesOnlyThePairsItTakesAndASlopeHidesNothing) {
    // Level 1 with a 100-pixel tile: black repeats at 100 pixels, white at 64. A white stroke
    // 3 pixels wide takes the pixels 32 either side of its columns; a black point d columns
    // from it wants the pixels 50 either side of it, the same ones only 18 to 20 columns away.
    // Every other black point is seen by both eyes and linked, however near the stroke (a
    // wall under the stroke would hide 18 columns either side). Left of it, a gentle ramp,
    // whose neighbours' pairs round now and then to the same pixel: all of it is linked.
    const int W = 420, H = 3, stroke = 300;
    const DepthMap mask = depthMap(W, H, [](int x, int) {
        if (x < 200)
            return x * 255 / 199;
        return x >= stroke && x < stroke + 3 ? 255 : 0;
    });
    const Planes planes = defaultPlanes(100, 1);
    ASSERT_EQ(planes.nearPeriod, 64);
    DrawSettings s;
    s.method = DrawMethod::Linked;
    s.level = 1;
    s.dotsSeed = Seed;
    const Surface picture = drawAll(*drawer(dotsTile(100, 100), mask, s));
    const Pixel* row = picture.row(1);
    const auto linked = [&](int x) {
        const int p = scaledPeriod(mask.row(1)[x], planes, 1), first = x - p / 2;
        return row[first] == row[first + p];
    };
    for (int x = 50; x < 200 - 50; ++x)
        EXPECT_TRUE(linked(x)) << "ramp column " << x;
    int hiddenLinked = 0;
    for (int x = stroke - 40; x < stroke + 43; ++x) {
        const int d = x < stroke ? stroke - x : x - stroke - 2;
        const bool hidden = (x < stroke || x >= stroke + 3) && d >= 16 && d <= 18;
        if (!hidden)
            EXPECT_TRUE(linked(x)) << "column " << x;
        else
            hiddenLinked += linked(x);
    }
    // The hidden points' pixels show the stroke to one eye and a fresh dot to the other.
    EXPECT_EQ(hiddenLinked, 0);
}

namespace {

/// The depth planes a ramp shows: the columns' median periods against the straight line that
/// fits them, (far - near) / (sqrt(12) x the root mean square distance): n for a staircase of
/// n equal steps over the planes.
double planesSeen(const Read& read, int width, int height, Planes planes, int first, int last) {
    std::vector<double> xs, medians;
    for (int x = first; x < last; ++x) {
        std::vector<float> column;
        for (int y = 2; y < height - 3; ++y)
            column.push_back(read.periods[std::size_t(y * width + x)]);
        std::nth_element(column.begin(), column.begin() + std::ptrdiff_t(column.size() / 2),
                         column.end());
        xs.push_back(x);
        medians.push_back(column[column.size() / 2]);
    }
    const double n = double(xs.size());
    double sx = 0, sm = 0, sxx = 0, sxm = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        sx += xs[i];
        sm += medians[i];
        sxx += xs[i] * xs[i];
        sxm += xs[i] * medians[i];
    }
    const double slope = (n * sxm - sx * sm) / (n * sxx - sx * sx), base = (sm - slope * sx) / n;
    double squares = 0;
    for (std::size_t i = 0; i < xs.size(); ++i)
        squares += std::pow(medians[i] - base - slope * xs[i], 2);
    return (planes.farPeriod - planes.nearPeriod) / (std::sqrt(12.0) * std::sqrt(squares / n));
}

} // namespace

TEST(LinkedMethod, OversamplingShowsMoreDepthPlanesOnARamp) {
    const Surface tile = dotsTile(100, 100);
    const int W = 480, H = 40;
    const DepthMap ramp = depthMap(W, H, [](int x, int) { return x * 255 / (W - 1); });
    const Planes planes = defaultPlanes(100, 3);
    DrawSettings s;
    s.method = DrawMethod::Linked;
    s.dotsSeed = Seed;
    std::vector<double> seen;
    for (const int oversample : {1, 2, 4}) {
        s.oversample = oversample;
        const Surface picture = drawAll(*drawer(tile, ramp, s));
        seen.push_back(planesSeen(readBack(picture, planes), W, H, planes, 55, W - 55));
    }
    // A pixel of period a plane: 21 of them at level 3 with a 100-pixel tile.
    EXPECT_NEAR(seen[0], planes.farPeriod - planes.nearPeriod, 4);
    EXPECT_GT(seen[1], 1.6 * seen[0]);
    EXPECT_GT(seen[2], 2.5 * seen[0]);
}
