/*
 * Measures how well depth can be read back out of a drawn stereogram. Test masks and a textured
 * tile go through drawPicture, and one of three readers turns the picture into a PeriodMap: the
 * repeat distance found at each pixel and whether it was matched or filled in. DepthRule converts
 * between mask depth and period. bestOffset then finds the sideways shift between picture and
 * mask, and measure uses that shift to compare the two pixel by pixel. The readers share one
 * result type, so the same figures can be taken from each.
 */
#include "Quality.h"

#include "DrawMethods.h"
#include "Parallel.h"
#include "Reveal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>

using namespace voxarel;

namespace quality {

namespace {

// Calls depth for each mask pixel and clamps the answer before narrowing it, so that a value such
// as 256 becomes 255 and does not wrap to 0.
DepthMap maskOf(const std::function<int(int, int)>& depth) {
    DepthMap map = DepthMap::allocate(MaskWidth, MaskHeight);
    for (int y = 0; y < MaskHeight; ++y)
        for (int x = 0; x < MaskWidth; ++x)
            map.row(y)[x] = std::uint8_t(std::clamp(depth(x, y), 0, 255));
    return map;
}

/// Letters drawn as polylines on a grid 4 wide and 6 tall; each polyline ends with {-1, -1}.
struct Glyph {
    char letter;
    std::vector<std::pair<double, double>> points;
};

// Built once, on first use. drawText relies on finding each letter of its text here, so a new word
// needs its letters added first.
const std::vector<Glyph>& glyphs() {
    static const std::vector<Glyph> all = {
        {'A', {{0, 6}, {2, 0}, {4, 6}, {-1, -1}, {0.8, 3.6}, {3.2, 3.6}, {-1, -1}}},
        {'D', {{0, 0}, {0, 6}, {2.5, 6}, {4, 4.5}, {4, 1.5}, {2.5, 0}, {0, 0}, {-1, -1}}},
        {'E', {{4, 0}, {0, 0}, {0, 6}, {4, 6}, {-1, -1}, {0, 3}, {3, 3}, {-1, -1}}},
        {'H', {{0, 0}, {0, 6}, {-1, -1}, {4, 0}, {4, 6}, {-1, -1}, {0, 3}, {4, 3}, {-1, -1}}},
        {'I', {{2, 0}, {2, 6}, {-1, -1}, {1, 0}, {3, 0}, {-1, -1}, {1, 6}, {3, 6}, {-1, -1}}},
        {'L', {{0, 0}, {0, 6}, {4, 6}, {-1, -1}}},
        {'O', {{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}, {-1, -1}}},
        {'P', {{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {0, 3}, {-1, -1}}},
        {'R',
         {{0, 6},
          {0, 0},
          {3, 0},
          {4, 1},
          {4, 2},
          {3, 3},
          {0, 3},
          {-1, -1},
          {2, 3},
          {4, 6},
          {-1, -1}}},
        {'S',
         {{4, 1},
          {3, 0},
          {1, 0},
          {0, 1},
          {0, 2},
          {1, 3},
          {3, 3},
          {4, 4},
          {4, 5},
          {3, 6},
          {1, 6},
          {0, 5},
          {-1, -1}}},
        {'T', {{0, 0}, {4, 0}, {-1, -1}, {2, 0}, {2, 6}, {-1, -1}}},
        {'V', {{0, 0}, {2, 6}, {4, 0}, {-1, -1}}},
        {'X', {{0, 0}, {4, 6}, {-1, -1}, {4, 0}, {0, 6}, {-1, -1}}},
    };
    return all;
}

double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
    // How far along the segment the nearest point lies, held to 0 .. 1 so that strokes end in
    // round caps. A segment of no length counts as its first point.
    const double t =
        length > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0;
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

/// Draws a line of text with letters `height` tall and strokes `stroke` wide, centred.
void drawText(DepthMap& map, const std::string& text, int top, int height, int stroke) {
    const double unit = height / 6.0;
    // A letter's four units, one stroke and a gap of 2.2 units. At height 96 and stroke 8 the unit
    // is 16 and the advance 107.2.
    const double advance = 4 * unit + stroke + 2.2 * unit;
    // The last letter has no gap after it: five letters at that size take 5 * 107.2 - 35.2 = 500.8
    // pixels.
    const double width = text.size() * advance - 2.2 * unit;
    // Glyph points lie on the middle of a stroke, so the first one sits half a stroke inside the
    // text's edge.
    double left = (MaskWidth - width) / 2 + stroke / 2.0;
    for (char c : text) {
        const auto g = std::find_if(glyphs().begin(), glyphs().end(),
                                    [c](const Glyph& glyph) { return glyph.letter == c; });
        std::vector<std::array<double, 4>> segments;
        for (std::size_t i = 0; i + 1 < g->points.size(); ++i) {
            const auto a = g->points[i], b = g->points[i + 1];
            // A pair that touches the end mark {-1, -1} is skipped; this lifts the pen between
            // polylines.
            if (a.first >= 0 && b.first >= 0)
                segments.push_back({left + a.first * unit, top + stroke / 2.0 + a.second * unit,
                                    left + b.first * unit, top + stroke / 2.0 + b.second * unit});
        }
        // Only a box round the letter is tested, with room for the stroke on each side and clipped
        // to the mask so that no write falls outside it.
        for (int y = std::max(0, top - stroke); y < std::min(MaskHeight, top + height + 2 * stroke);
             ++y)
            for (int x = std::max(0, int(left) - stroke);
                 x < std::min(MaskWidth, int(left + 4 * unit) + 2 * stroke); ++x)
                for (const auto& s : segments)
                    if (segmentDistance(x + 0.5, y + 0.5, s[0], s[1], s[2], s[3]) <= stroke / 2.0) {
                        map.row(y)[x] = 255;
                        break;
                    }
        left += advance;
    }
}

} // namespace

DepthMap rampMask() {
    return maskOf([](int x, int) { return int(std::lround(255.0 * x / (MaskWidth - 1))); });
}

DepthMap hemisphereMask() {
    return maskOf([](int x, int y) {
        // Pixel centres lie at + 0.5, so the dome is symmetric about the middle of the mask. Its
        // radius is 150 pixels; at r = 0.6 the level is 255 * 0.8 = 204.
        const double r = std::hypot(x + 0.5 - MaskWidth / 2.0, y + 0.5 - MaskHeight / 2.0) / 150.0;
        return r < 1 ? int(std::lround(255 * std::sqrt(1 - r * r))) : 0;
    });
}

DepthMap squaresMask() {
    return maskOf([](int x, int y) {
        // Twice the distance from the pixel's centre to the mask's centre, which keeps the
        // comparison in whole numbers whether the mask's sides are odd or even.
        const int dx = std::abs(2 * x + 1 - MaskWidth), dy = std::abs(2 * y + 1 - MaskHeight);
        int depth = 0;
        for (int step = 1; step <= 4; ++step) {
            // Half sizes run 200 x 140, 150 x 105, 100 x 70 and 50 x 35 at depths 64, 128, 192 and
            // 255. The steps go inwards, so the smallest rectangle holding the pixel sets its
            // depth.
            const int halfW = 200 - 50 * (step - 1), halfH = 140 - 35 * (step - 1);
            if (dx < 2 * halfW && dy < 2 * halfH)
                depth = step == 4 ? 255 : 64 * step;
        }
        return depth;
    });
}

DepthMap lettersMask() {
    DepthMap map = maskOf([](int, int) { return 0; });
    // A line covers its height plus one stroke: rows 20 to 124, 141 to 218 and 240 to 297, so the
    // three do not overlap.
    drawText(map, "SIRDS", 20, 96, 8);
    drawText(map, "DEPTH", 141, 72, 5);
    drawText(map, "VOXAREL", 240, 54, 3);
    return map;
}

Surface texturedTile(int side, std::uint64_t seed) {
    // The engine's sequence is fixed by the C++ standard, and plain remainders are used in place
    // of the library's distributions, whose results may differ between implementations. A seed
    // therefore names one tile.
    std::mt19937_64 random(seed);
    Surface tile = Surface::allocate(side, side);
    std::vector<std::array<double, 3>> colour(std::size_t(side) * std::size_t(side),
                                              {150, 120, 90});
    for (int disc = 0; disc < side * side / 40; ++disc) {
        // The order of the draws is part of the result: centre, radius, then three colours. An
        // added or moved call changes every later disc. Later discs cover earlier ones.
        const double cx = double(random() % unsigned(side)), cy = double(random() % unsigned(side));
        const double r = 3 + double(random() % 8);
        const std::array<double, 3> c = {double(random() % 256), double(random() % 256),
                                         double(random() % 256)};
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Distances wrap round the tile's edges, so that it joins up with itself.
                const double dx = std::min(std::abs(x - cx), side - std::abs(x - cx));
                const double dy = std::min(std::abs(y - cy), side - std::abs(y - cy));
                const double d = std::hypot(dx, dy);
                if (d < r) {
                    // Full colour at the disc's centre, falling to three quarters at its rim, so
                    // the inside of a disc is not flat.
                    const double shade = 0.75 + 0.25 * (1 - d / r);
                    for (int k = 0; k < 3; ++k)
                        colour[std::size_t(y * side + x)][std::size_t(k)] =
                            c[std::size_t(k)] * shade;
                }
            }
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const auto& c = colour[std::size_t(y * side + x)];
            tile.row(y)[x] = makePixel(int(c[0]), int(c[1]), int(c[2]));
        }
    return tile;
}

// Depth 0 gives farPeriod and depth 255 nearPeriod under both kinds. The second one follows a
// perspective curve, with mu chosen so that z = 1 lands on nearPeriod. With periods 100 and 80, E
// is 200 and mu 1/3, so z = 0.5 gives about 90.9 where the linear rule gives 90.
double DepthRule::period(double depth) const {
    const double far = planes.farPeriod, near = planes.nearPeriod, z = depth / 255.0;
    if (kind == Linear)
        return far - z * (far - near);
    const double E = 2 * far, mu = 2 * (far - near) / (2 * far - near);
    return (1 - mu * z) * E / (2 - mu * z);
}

// The inverse of period(). The result is not clamped: a period beyond either plane gives a depth
// below 0 or above 255, which heldDepth cuts off.
double DepthRule::depth(double period) const {
    const double far = planes.farPeriod, near = planes.nearPeriod;
    // With equal planes every depth has the same period, and both formulas below would divide by
    // zero.
    if (far == near)
        return 0;
    if (kind == Linear)
        return 255.0 * (far - period) / (far - near);
    const double E = 2 * far, mu = 2 * (far - near) / (2 * far - near);
    return 255.0 * (E - 2 * period) / (mu * (E - period));
}

PeriodMap revealWithOurs(const Surface& picture, Planes planes) {
    PeriodMap map{picture.width(), picture.height(), {}, {}};
    // Both arrays get their full size first, because the callback copies into them by row number.
    // Each call touches the slice of its own row y, so the order of the rows does not matter.
    map.period.resize(std::size_t(map.width) * std::size_t(map.height));
    map.matched.resize(map.period.size());
    revealPeriods(picture.view(), planes, [&](int y, const float* periods, const std::uint8_t* m) {
        std::copy_n(periods, map.width, map.period.begin() + std::ptrdiff_t(y) * map.width);
        std::copy_n(m, map.width, map.matched.begin() + std::ptrdiff_t(y) * map.width);
    });
    return map;
}

// For each candidate period p, compares the window p / 2 to the left of a pixel with the one p
// further right, and keeps the p of highest correlation. The answer thus belongs to the midpoint
// of the pair. Weakly supported matches are then dropped and the gaps filled from matches around
// them.
PeriodMap revealWithCorrelation(const Surface& picture, Planes planes) {
    // Red, green and blue over 3 x 3 pixels: 27 samples a window.
    const int W = picture.width(), H = picture.height(), R = 1, n = 3 * (2 * R + 1) * (2 * R + 1);
    const std::size_t size = std::size_t(W) * std::size_t(H);
    std::array<std::vector<double>, 3> value;
    for (int c = 0; c < 3; ++c) {
        value[std::size_t(c)].resize(size);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                value[std::size_t(c)][std::size_t(y * W + x)] =
                    double((picture.row(y)[x] >> (16 - 8 * c)) & 0xFF);
    }
    // Window sums over the three colours of the values and of their squares.
    auto windowSum = [&](auto&& term) {
        // The outermost pixels keep a sum of 0. The correlation loop does not read those, since it
        // skips any pair whose windows would cross the picture's edge.
        std::vector<double> s(size, 0.0);
        for (int y = R; y < H - R; ++y)
            for (int x = R; x < W - R; ++x) {
                double t = 0;
                for (int dy = -R; dy <= R; ++dy)
                    for (int dx = -R; dx <= R; ++dx)
                        t += term(std::size_t((y + dy) * W + x + dx));
                s[std::size_t(y * W + x)] = t;
            }
        return s;
    };
    const std::vector<double> sum =
        windowSum([&](std::size_t i) { return value[0][i] + value[1][i] + value[2][i]; });
    const std::vector<double> sumSquares = windowSum([&](std::size_t i) {
        return value[0][i] * value[0][i] + value[1][i] * value[1][i] + value[2][i] * value[2][i];
    });

    // One period beyond each plane is tried too, so that a match on a plane has a neighbour on
    // both sides for the sub-pixel step. Periods below 1 are left out.
    const int first = std::max(1, planes.nearPeriod - 1), last = planes.farPeriod + 1;
    const int count = last - first + 1;
    // correlation[(p - first) * W * H + y * W + x]; -2 where the pair does not fit.
    std::vector<float> correlation(std::size_t(count) * size, -2.0f);
    // The work is split by candidate period. Each k writes its own slab of correlation and each
    // block has its own product buffer, so blocks share no writes.
    parallelRows(count, 1, [&](int begin, int end) {
        std::vector<double> product(size);
        for (int k = begin; k < end; ++k) {
            // Half the period, rounded down: p = 7 pairs x - 3 with x + 4.
            const int p = first + k, h = p / 2;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const int a = x - h, b = a + p;
                    // The products are worked out once a pixel and then summed by all the windows
                    // that cover it. Pairs that do not fit leave 0, which no accepted window
                    // reads.
                    double t = 0;
                    if (a >= 0 && b < W)
                        for (const auto& v : value)
                            t += v[std::size_t(y * W + a)] * v[std::size_t(y * W + b)];
                    product[std::size_t(y * W + x)] = t;
                }
            for (int y = R; y < H - R; ++y)
                for (int x = R; x < W - R; ++x) {
                    const int a = x - h, b = a + p;
                    if (a - R < 0 || b + R >= W)
                        continue;
                    double cross = 0;
                    for (int dy = -R; dy <= R; ++dy)
                        for (int dx = -R; dx <= R; ++dx)
                            cross += product[std::size_t((y + dy) * W + x + dx)];
                    const std::size_t ia = std::size_t(y * W + a), ib = std::size_t(y * W + b);
                    // n times the sum of squares less the square of the sum is the variance times
                    // n * n. Dividing by the root of both gives a score of -1 .. 1 that does not
                    // change with a window's brightness or contrast. A flat window has no variance
                    // and scores 0, which also avoids a division by zero.
                    const double va = n * sumSquares[ia] - sum[ia] * sum[ia];
                    const double vb = n * sumSquares[ib] - sum[ib] * sum[ib];
                    const double c = va > 1e-9 && vb > 1e-9
                                         ? (n * cross - sum[ia] * sum[ib]) / std::sqrt(va * vb)
                                         : 0.0;
                    correlation[std::size_t(k) * size + std::size_t(y * W + x)] = float(c);
                }
        }
    });

    PeriodMap map{W, H, std::vector<float>(size, -1.0f), std::vector<std::uint8_t>(size, 0)};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y * W + x);
            int best = -1;
            // The comparison is strict, so among equal scores the smallest period, the nearest
            // depth, is kept.
            for (int k = 0; k < count; ++k)
                if (best < 0 || correlation[std::size_t(k) * size + i] >
                                    correlation[std::size_t(best) * size + i])
                    best = k;
            const double c0 = correlation[std::size_t(best) * size + i];
            // Also rejects pixels where no pair fitted, since their best score is still -2.
            if (c0 < 0.5)
                continue;
            double shift = 0;
            if (best > 0 && best + 1 < count) {
                const double cm = correlation[std::size_t(best - 1) * size + i];
                const double cp = correlation[std::size_t(best + 1) * size + i];
                // A peak of straight sides, the steeper one's slope on both (the correlation
                // of dots falls off linearly with the shift).
                const double slope = c0 - std::min(cm, cp);
                // Both neighbours must have fitted. With scores 0.6, 0.9 and 0.8 the slope is 0.3
                // and the shift 0.2 / 0.6, so the period read is a third of a pixel longer than
                // the best candidate.
                if (cm > -2 && cp > -2 && slope > 0)
                    shift = std::clamp((cp - cm) / (2 * slope), -0.5, 0.5);
            }
            map.period[i] = float(first + best + shift);
            map.matched[i] = 1;
        }
    // A match counts only with at least 12 other matches within a pixel of its period among
    // the 5 x 5 pixels around it.
    std::vector<std::uint8_t> supported(map.matched.size(), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y * W + x);
            if (!map.matched[i])
                continue;
            // The border gets no allowance: a corner pixel has just 8 others in reach and so
            // cannot pass. The verdicts go to a separate array, so that dropping one match does
            // not alter the count for the next.
            int agree = 0;
            for (int yy = std::max(0, y - 2); yy <= std::min(H - 1, y + 2); ++yy)
                for (int xx = std::max(0, x - 2); xx <= std::min(W - 1, x + 2); ++xx) {
                    const std::size_t j = std::size_t(yy * W + xx);
                    agree +=
                        j != i && map.matched[j] && std::abs(map.period[j] - map.period[i]) < 1;
                }
            supported[i] = agree >= 12;
        }
    map.matched = supported;
    // An unmatched pixel lies behind something: it takes the farthest of the periods of the
    // first matched pixels met along the eight directions from it (rows, columns, diagonals).
    std::vector<float> filled(map.period);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = std::size_t(y * W + x);
            if (map.matched[i])
                continue;
            float farthest = -1;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0)
                        continue;
                    // Walks until it meets a match or leaves the picture. Filled values go to a
                    // copy and are not marked as matched, so a filled pixel is not a source for
                    // another.
                    for (int xx = x + dx, yy = y + dy; xx >= 0 && xx < W && yy >= 0 && yy < H;
                         xx += dx, yy += dy)
                        if (map.matched[std::size_t(yy * W + xx)]) {
                            farthest = std::max(farthest, map.period[std::size_t(yy * W + xx)]);
                            break;
                        }
                }
            // The candidates reach past farPeriod, so the value is capped there. With no match in
            // any direction the pixel is put on the far plane.
            filled[i] = farthest >= 0 ? std::min(farthest, float(planes.farPeriod))
                                      : float(planes.farPeriod);
        }
    // matched stays 0 for the filled pixels, which is how measure tells them from real readings.
    map.period = filled;
    return map;
}

// Tries the same pairs and candidates as revealWithCorrelation, but scores them by the sum of
// absolute colour differences, where 0 is a perfect match. It has no support test, and gaps are
// filled along the row alone.
PeriodMap revealWithSad(const Surface& picture, Planes planes) {
    const int W = picture.width(), H = picture.height();
    const int first = std::max(1, planes.nearPeriod - 1), last = planes.farPeriod + 1;
    // Rows are clamped to the picture, so the top and bottom rows can be matched as well. Columns
    // are not, so the caller has to keep x inside.
    const auto channel = [&](int x, int y, int c) {
        return int((picture.row(std::clamp(y, 0, H - 1))[x] >> (16 - 8 * c)) & 0xFF);
    };
    PeriodMap map{W, H, std::vector<float>(std::size_t(W) * std::size_t(H), -1.0f),
                  std::vector<std::uint8_t>(std::size_t(W) * std::size_t(H), 0)};
    parallelRows(H, 4, [&](int begin, int end) {
        // One buffer a block, rewritten for each pixel. A cost of -1 marks a candidate whose
        // windows do not fit.
        std::vector<double> cost(std::size_t(last - first + 1));
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < W; ++x) {
                double total = 0;
                int tried = 0;
                for (int p = first; p <= last; ++p) {
                    const int a = x - p / 2, b = a + p;
                    double sad = -1;
                    if (a - 1 >= 0 && b + 1 < W) {
                        sad = 0;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                for (int c = 0; c < 3; ++c)
                                    sad += std::abs(channel(a + dx, y + dy, c) -
                                                    channel(b + dx, y + dy, c));
                        total += sad;
                        ++tried;
                    }
                    cost[std::size_t(p - first)] = sad;
                }
                int best = -1;
                for (int k = 0; k <= last - first; ++k)
                    if (cost[std::size_t(k)] >= 0 &&
                        (best < 0 || cost[std::size_t(k)] < cost[std::size_t(best)]))
                        best = k;
                // The best cost may be at most half the mean of those tried: with 20 candidates
                // summing to 20000, at most 500. The test of best comes first and keeps tried from
                // being 0 in the division.
                if (best < 0 || cost[std::size_t(best)] > 0.5 * total / tried)
                    continue;
                double shift = 0;
                if (best > 0 && best < last - first && cost[std::size_t(best - 1)] >= 0 &&
                    cost[std::size_t(best + 1)] >= 0) {
                    const double before = cost[std::size_t(best - 1)],
                                 after = cost[std::size_t(best + 1)],
                                 least = cost[std::size_t(best)];
                    const double slope = std::max(before, after) - least;
                    // The correlation reader's peak turned upside down. Costs 600, 100 and 300
                    // give a slope of 500 and a shift of 300 / 1000 = 0.3, towards the neighbour
                    // with the lower cost.
                    if (slope > 0)
                        shift = std::clamp((before - after) / (2 * slope), -0.5, 0.5);
                }
                const std::size_t i = std::size_t(y) * std::size_t(W) + std::size_t(x);
                map.period[i] = float(first + best + shift);
                map.matched[i] = 1;
            }
    });
    // An unmatched pixel takes the farther of the nearest matches either side on its row.
    for (int y = 0; y < H; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(W);
        std::vector<float> left(std::size_t(W), -1.0f);
        float seen = -1;
        // Notes for each column the last match at or before it. This pass must finish before the
        // next one, which writes filled periods into the row.
        for (int x = 0; x < W; ++x)
            left[std::size_t(x)] = seen =
                map.matched[row + std::size_t(x)] ? map.period[row + std::size_t(x)] : seen;
        seen = -1;
        for (int x = W - 1; x >= 0; --x) {
            const std::size_t i = row + std::size_t(x);
            if (map.matched[i]) {
                seen = map.period[i];
                continue;
            }
            // No match on a side is -1 and loses to any real period. If both sides are -1 the
            // pixel falls to farPeriod.
            const float farther = std::max(left[std::size_t(x)], seen);
            map.period[i] =
                farther >= 0 ? std::min(farther, float(planes.farPeriod)) : float(planes.farPeriod);
        }
    }
    return map;
}

namespace {

struct Area {
    int left, right, top, bottom; ///< mask columns and rows, right and bottom exclusive
};

Area measuredArea(Planes planes) {
    // Half the far period rounded up, plus 2, so that the widest candidate and its window fit
    // beside each measured column when picture and mask line up. A far period of 100 gives 52.
    const int margin = (planes.farPeriod + 1) / 2 + 2;
    return {margin, MaskWidth - margin, 2, MaskHeight - 3};
}

// Readers may report periods slightly beyond the planes. Their depth is held to the mask's range,
// so the error at one pixel is at most 255.
double heldDepth(const DepthRule& rule, double period) {
    return std::clamp(rule.depth(period), 0.0, 255.0);
}

double meanErrorAt(const PeriodMap& read, const DepthMap& mask, const DepthRule& rule, int offset) {
    const Area a = measuredArea(rule.planes);
    double total = 0;
    long long count = 0;
    for (int y = a.top; y < std::min(a.bottom, read.height); ++y)
        for (int x = a.left; x < a.right; ++x) {
            // An offset is a picture column less its mask column. Columns that fall outside the
            // picture are left out of the mean.
            const int px = x + offset;
            if (px < 0 || px >= read.width)
                continue;
            total += std::abs(heldDepth(rule, read.at(px, y)) - mask.row(y)[x]);
            ++count;
        }
    // With no overlap the result is larger than any real error, so such an offset loses to every
    // one that does overlap.
    return count ? total / double(count) : 1e9;
}

} // namespace

int bestOffset(const PeriodMap& read, const DepthMap& mask, const DepthRule& rule) {
    const int far = rule.planes.farPeriod;
    int best = 0;
    double least = 1e18;
    // Tries each shift from one far period left of the mask to one far period beyond the picture's
    // extra width. A picture 100 wider with a far period of 100 is tried from -100 to 200; on a
    // tie the smallest offset stays.
    for (int o = -far; o <= read.width - mask.width() + far; ++o) {
        const double e = meanErrorAt(read, mask, rule, o);
        if (e < least) {
            least = e;
            best = o;
        }
    }
    return best;
}

// Sorts each measured pixel by how its period differs from the mask's. Off by a pixel or more is a
// wrong plane; if it was also matched and no mask depth nearby explains it, it is an echo.
// Percentages are of the pixels compared. Set ramp only for a mask whose depth rises in a straight
// line across the columns, since planes is judged against such a line.
Figures measure(const PeriodMap& read, const DepthMap& mask, const DepthRule& rule, int offset,
                bool ramp) {
    Figures f;
    f.offset = offset;
    const Area a = measuredArea(rule.planes);
    // How far from a pixel its period may be found in the mask before the reading counts as an
    // echo. A depth edge displaced by no more than this is a wrong plane but no echo.
    const int radius = rule.planes.farPeriod - rule.planes.nearPeriod;
    const int W = a.right - a.left, H = std::min(a.bottom, read.height) - a.top;
    // One cell for each measured pixel: 0 for none, 1 for an echo, 2 for an echo already assigned
    // to a piece.
    std::vector<std::uint8_t> echo(std::size_t(W) * std::size_t(H), 0);
    // The period of every depth, worked out once, since the search for nearby depths below looks
    // it up many times a pixel.
    std::array<double, 256> periodOf{};
    for (int d = 0; d < 256; ++d)
        periodOf[std::size_t(d)] = rule.period(d);
    double error = 0;
    long long count = 0, wrong = 0, echoes = 0, unmatched = 0;
    for (int y = a.top; y < a.top + H; ++y)
        for (int x = a.left; x < a.right; ++x) {
            const int px = x + offset;
            if (px < 0 || px >= read.width)
                continue;
            ++count;
            const double p = read.at(px, y);
            const int d = mask.row(y)[x];
            error += std::abs(heldDepth(rule, p) - d);
            const bool matched =
                read.matched[std::size_t(y) * std::size_t(read.width) + std::size_t(px)];
            unmatched += !matched;
            if (std::abs(p - periodOf[std::size_t(d)]) < 1)
                continue;
            ++wrong;
            // A filled pixel can be on the wrong plane, but it is a guess and not a reading, so it
            // is not called an echo.
            if (!matched)
                continue;
            bool near = false;
            for (int yy = std::max(0, y - radius);
                 yy <= std::min(mask.height() - 1, y + radius) && !near; ++yy)
                for (int xx = std::max(0, x - radius); xx <= std::min(mask.width() - 1, x + radius);
                     ++xx)
                    if (std::abs(p - periodOf[mask.row(yy)[xx]]) < 1) {
                        near = true;
                        break;
                    }
            if (!near) {
                echo[std::size_t(y - a.top) * std::size_t(W) + std::size_t(x - a.left)] = 1;
                ++echoes;
            }
        }
    // Nothing overlapped, so only the offset has been set; going on would divide by zero.
    if (count == 0)
        return f;
    f.meanError = error / double(count);
    f.wrongPlane = 100.0 * double(wrong) / double(count);
    f.echo = 100.0 * double(echoes) / double(count);
    f.unmatched = 100.0 * double(unmatched) / double(count);

    // Pieces: 8-connected groups of echo pixels.
    std::vector<int> stack;
    for (int start = 0; start < W * H; ++start) {
        if (echo[std::size_t(start)] != 1)
            continue;
        int size = 0;
        stack.push_back(start);
        // Cells are marked when pushed, not when popped, so each enters the stack once and size
        // counts it once.
        echo[std::size_t(start)] = 2;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            ++size;
            const int x = i % W, y = i / W;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && nx < W && ny >= 0 && ny < H &&
                        echo[std::size_t(ny * W + nx)] == 1) {
                        echo[std::size_t(ny * W + nx)] = 2;
                        stack.push_back(ny * W + nx);
                    }
                }
        }
        // Groups of fewer than 40 pixels still count in the echo percentage but not as pieces.
        f.echoPieces += size >= 40;
    }

    if (ramp) {
        // The median depth of each column against the straight line through them.
        std::vector<double> xs, ds;
        for (int x = a.left; x < a.right; ++x) {
            const int px = x + offset;
            if (px < 0 || px >= read.width)
                continue;
            std::vector<double> column;
            for (int y = a.top; y < a.top + H; ++y)
                column.push_back(heldDepth(rule, read.at(px, y)));
            // Puts the median in the middle place without a full sort; for an even count it is the
            // upper of the two middle values. Isolated misreadings in a column thus hardly move
            // its depth.
            std::nth_element(column.begin(), column.begin() + std::ptrdiff_t(column.size() / 2),
                             column.end());
            xs.push_back(x);
            ds.push_back(column[column.size() / 2]);
        }
        const double n = double(xs.size());
        double sx = 0, sd = 0, sxx = 0, sxd = 0;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            sx += xs[i];
            sd += ds[i];
            sxx += xs[i] * xs[i];
            sxd += xs[i] * ds[i];
        }
        // The least-squares line through the column medians. It needs at least two columns, as the
        // divisor is 0 for one.
        const double slope = (n * sxd - sx * sd) / (n * sxx - sx * sx);
        const double intercept = (sd - slope * sx) / n;
        double squares = 0;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double r = ds[i] - (intercept + slope * xs[i]);
            squares += r * r;
        }
        const double rms = std::sqrt(squares / n);
        // Rounding to even steps of size q leaves an error of q / sqrt(12), so this is the number
        // of such steps in 255. An rms of 2.31 means steps of about 8, or about 32 planes. A
        // perfect line gives 9999 in place of a division by zero.
        f.planes = rms > 0 ? 255.0 / (std::sqrt(12.0) * rms) : 9999;
    }
    return f;
}

Surface drawPicture(const DepthMap& mask, const Surface& tile, const DrawSettings& settings) {
    auto drawer = makeRowDrawer(tile, mask, mask.width(), mask.height(), settings);
    // A refusal by makeRowDrawer, with its message, becomes an exception, so callers get either a
    // whole picture or none.
    if (!drawer)
        throw std::runtime_error(drawer.error());
    const RowDrawer& rows = **drawer;
    Surface picture = Surface::allocate(rows.width(), rows.height());
    parallelRows(rows.height(), 8, [&](int begin, int end) {
        // The buffer is as long as rowPixels() asks, and only the first width() pixels are copied
        // to the picture. Each block has its own buffer and writes its own rows.
        std::vector<Pixel> row(std::size_t(rows.rowPixels()));
        for (int y = begin; y < end; ++y) {
            rows.drawRow(y, row.data());
            std::copy_n(row.begin(), rows.width(), picture.row(y));
        }
    });
    return picture;
}

} // namespace quality
