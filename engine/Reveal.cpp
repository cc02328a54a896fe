#include "Reveal.h"

#include "DepthPeriods.h"
#include "Parallel.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace voxarel {

namespace {

using Plane = std::vector<std::uint8_t>;

/// Red, green and blue of a row, each in a plane of its own.
void splitRow(const Pixel* row, int W, Plane planes[3]) {
    for (int i = 0; i < 3; ++i)
        planes[i].resize(std::size_t(W));
    for (int x = 0; x < W; ++x) {
        planes[0][std::size_t(x)] = std::uint8_t(row[x] >> 16);
        planes[1][std::size_t(x)] = std::uint8_t(row[x] >> 8);
        planes[2][std::size_t(x)] = std::uint8_t(row[x]);
    }
}

constexpr std::uint16_t None = 0xFFFF;

/// sums[x] += |left[x] - right[x]| for x from 0 to count - 1: a loop the compiler vectorises.
void addDifferences(std::uint16_t* __restrict sums, const std::uint8_t* __restrict left,
                    const std::uint8_t* __restrict right, int count) {
    for (int x = 0; x < count; ++x) {
        const std::uint8_t l = left[x], r = right[x];
        sums[x] = std::uint16_t(sums[x] + std::uint8_t(l > r ? l - r : r - l));
    }
}

} // namespace

Result<Planes> findPlanes(const PixelView& picture) {
    const int W = picture.width, H = picture.height;
    const int shortest = 4, longest = std::min(MaxPeriod, 2 * W / 3);
    if (W < 3 || H < 1 || longest < shortest)
        return Result<Planes>::failure("it is too small to hold a stereogram");
    // Up to 16 rows spread over the picture, up to 256 places on each.
    const int rows = std::min(H, 16), step = std::max(1, W / 256);
    const int places = (W - 2 + step - 1) / step, periods = longest - shortest + 1;
    std::vector<int> found(std::size_t(longest) + 1, 0);
    int confident = 0;
    std::mutex foundMutex;
    parallelRows(rows, 1, [&](int begin, int end) {
        std::vector<int> counts(found.size(), 0);
        int sure = 0;
        Plane window[3][3];
        std::vector<std::uint16_t> column(static_cast<std::size_t>(W));
        // cost[(p - shortest) * places + k] of the place x = 1 + k step; None where it does
        // not fit.
        std::vector<std::uint16_t> cost(std::size_t(periods) * std::size_t(places));
        for (int r = begin; r < end; ++r) {
            const int y = rows > 1 ? int((long long)r * (H - 1) / (rows - 1)) : 0;
            for (int i = 0; i < 3; ++i)
                splitRow(picture.row(std::clamp(y - 1 + i, 0, H - 1)), W, window[i]);
            for (int p = shortest; p <= longest; ++p) {
                const int h = p / 2, from = h + 1, to = W - 2 - p + h;
                std::uint16_t* const c =
                    cost.data() + std::size_t(p - shortest) * std::size_t(places);
                std::fill(c, c + places, None);
                if (from > to)
                    continue;
                std::fill(column.begin() + from - 1, column.begin() + to + 2, 0);
                for (auto& row : window)
                    for (const Plane& plane : row)
                        addDifferences(column.data() + from - 1, plane.data() + from - 1 - h,
                                       plane.data() + from - 1 - h + p, to - from + 3);
                for (int k = 0; k < places; ++k) {
                    const int x = 1 + k * step;
                    if (x >= from && x <= to)
                        c[k] = std::uint16_t(column[std::size_t(x - 1)] + column[std::size_t(x)] +
                                             column[std::size_t(x + 1)]);
                }
            }
            for (int k = 0; k < places; ++k) {
                const auto at = [&](int p) {
                    return cost[std::size_t(p - shortest) * std::size_t(places) + std::size_t(k)];
                };
                double total = 0;
                int tried = 0;
                for (int p = shortest; p <= longest; ++p)
                    if (at(p) != None) {
                        total += at(p);
                        ++tried;
                    }
                if (tried < 8 || total <= 0)
                    continue;
                // Where the cost dips, the tip of the V through the dip and its neighbours:
                // where the pair would match exactly, between two whole periods.
                const double mean = total / tried;
                const auto tipAt = [&](int p) {
                    const int before = at(p - 1), c = at(p), after = at(p + 1);
                    if (before == None || after == None || c > before || c > after)
                        return -1.0;
                    return c - std::abs(before - after) / 2.0;
                };
                double leastTip = mean;
                for (int p = shortest + 1; p < longest; ++p)
                    if (const double tip = tipAt(p); tip >= 0)
                        leastTip = std::min(leastTip, tip);
                // The picture repeats here when a dip's tip costs at most a quarter of the
                // mean; the period is the shortest whose tip costs about as little, not a
                // multiple of it.
                if (leastTip > 0.25 * mean)
                    continue;
                for (int p = shortest + 1; p < longest; ++p)
                    if (const double tip = tipAt(p); tip >= 0 && tip <= leastTip + 0.1 * mean) {
                        ++counts[std::size_t(p)];
                        ++sure;
                        break;
                    }
            }
        }
        const std::lock_guard<std::mutex> lock(foundMutex);
        for (std::size_t p = 0; p < found.size(); ++p)
            found[p] += counts[p];
        confident += sure;
    });
    // The periods found at more than 1 in 300 of those places, within a factor of two of the
    // period found most often (pictures can repeat at other distances too, such as the
    // shifted method's copies a shift apart): the shortest of them, and the longest shorter
    // than twice it.
    const int often = std::max(3, confident / 300);
    const int mode = int(std::max_element(found.begin(), found.end()) - found.begin());
    int nearest = 0;
    for (int p = mode / 2 + 1; p <= mode && nearest == 0; ++p)
        if (found[std::size_t(p)] >= often)
            nearest = p;
    if (confident < 32 || nearest == 0)
        return Result<Planes>::failure("nothing in it repeats along its rows: it does not look "
                                       "like a single-image stereogram");
    int farthest = nearest;
    for (int p = nearest; p < 2 * nearest && p <= longest; ++p)
        if (found[std::size_t(p)] >= often)
            farthest = p;
    return Planes{nearest, farthest};
}

namespace {

/// The best period of each pixel of a row by one cost, as the costs of the periods come in
/// order: the best cost, the costs of the periods either side of it, and the mean cost.
struct Best {
    std::vector<std::uint16_t> cost, previous, best, before, after, period, count;
    std::vector<std::uint16_t> centre; ///< the middle column's cost at the best period
    std::vector<std::uint32_t> sum;

    void start(std::size_t w) {
        cost.resize(w);
        previous.assign(w, None);
        best.assign(w, None);
        before.assign(w, None);
        after.assign(w, None);
        period.assign(w, 0);
        count.assign(w, 0);
        sum.assign(w, 0);
        centre.assign(w, None);
    }
    /// Takes cost[] of period p, None where the period does not fit, for columns from .. to,
    /// and middle[], the cost of the middle column of each window, kept for the best period.
    void take(int p, int from, int to, const std::uint16_t* middle) {
        const std::uint16_t* const c = cost.data();
        std::uint16_t* const ce = centre.data();
        const std::uint16_t* const last = previous.data();
        std::uint16_t *const b = best.data(), *const be = before.data(), *const af = after.data(),
                             *const pe = period.data(), *const n = count.data();
        std::uint32_t* const total = sum.data();
        const auto earlier = std::uint16_t(p - 1), now = std::uint16_t(p);
        for (int x = from; x <= to; ++x) {
            const std::uint16_t here = c[x];
            const bool next = pe[x] == earlier, better = here < b[x];
            af[x] = better ? None : next ? here : af[x];
            be[x] = better ? last[x] : be[x];
            pe[x] = better ? now : pe[x];
            b[x] = better ? here : b[x];
            ce[x] = better ? middle[x] : ce[x];
            total[x] += here;
            ++n[x];
        }
        std::swap(cost, previous);
    }
    /**
     * The period of pixel i to a fraction, -1 if none fits, and whether the picture repeats
     * there at all. Near the true period p* the cost grows as |p - p*| times the cost of a
     * pixel's shift: for dots, a shift of a pixel or more costs what chance does, so only the
     * best cost c and the lower of its neighbours' n lie on the V, and p* is p -+ c / (c + n),
     * towards that neighbour. It repeats when the V through the best cost and both neighbours,
     * drawn with the steeper side's slope, has its tip at most `share` of the mean cost.
     */
    std::pair<float, bool> at(std::size_t i, double share) const {
        const int c = best[i];
        if (c == None)
            return {-1.0f, false};
        double shift = 0, tip = c;
        if (before[i] != None && after[i] != None) {
            const int n = std::min(before[i], after[i]);
            if (c + n > 0)
                shift = (before[i] < after[i] ? -1.0 : 1.0) * c / double(c + n);
            const int slope = std::max(before[i], after[i]) - c;
            if (slope > 0)
                tip = c - slope * std::abs(double(before[i] - after[i]) / (2.0 * slope));
        }
        return {float(period[i] + shift), tip * count[i] <= share * double(sum[i])};
    }
};

/// What a thread keeps while it reveals a block of rows.
struct Band {
    Plane split[4][3]; ///< red, green and blue of up to four rows
    int splitRow[4] = {-1, -1, -1, -1};
    std::vector<std::uint16_t> column;
    Best square; ///< by the 3 x 3 pixels around each pair
};

/// A row's periods, -1 where nothing matched, and whether each pixel matched.
struct RowOut {
    float* periods;
    std::uint8_t* matched;
};

void revealRow(const PixelView& picture, Planes planes, int y, Band& b, RowOut out) {
    const int W = picture.width, H = picture.height;
    // The three rows of the window, edge rows repeated; rows already split are kept.
    const Plane* window[3][3];
    int rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = std::clamp(y - 1 + i, 0, H - 1);
    for (int i = 0; i < 3; ++i) {
        int slot = -1;
        for (int j = 0; j < 4 && slot < 0; ++j)
            if (b.splitRow[j] == rows[i])
                slot = j;
        for (int j = 0; j < 4 && slot < 0; ++j)
            if (std::find(rows, rows + 3, b.splitRow[j]) == rows + 3) {
                slot = j;
                splitRow(picture.row(rows[i]), W, b.split[j]);
                b.splitRow[j] = rows[i];
            }
        for (int c = 0; c < 3; ++c)
            window[i][c] = &b.split[slot][c];
    }
    const std::size_t w = std::size_t(W);
    b.column.assign(w, 0);
    b.square.start(w);

    const int first = std::max(1, planes.nearPeriod - 1), last = planes.farPeriod + 1;
    for (int p = first; p <= last; ++p) {
        // Pixels whose 3 x 3 pairs all lie inside the picture.
        const int h = p / 2, from = h + 1, to = W - 2 - p + h;
        std::uint16_t* const cost = b.square.cost.data();
        std::fill(cost, cost + W, None);
        if (from <= to) {
            std::uint16_t* const column = b.column.data();
            std::fill(column + from - 1, column + to + 2, 0);
            for (auto& row : window)
                for (const Plane* plane : row)
                    addDifferences(column + from - 1, plane->data() + from - 1 - h,
                                   plane->data() + from - 1 - h + p, to - from + 3);
            for (int x = from; x <= to; ++x)
                cost[x] = std::uint16_t(column[x - 1] + column[x] + column[x + 1]);
        }
        b.square.take(p, std::max(0, from), std::min(W - 1, to), b.column.data());
    }

    // A pair matches when the tip of its V costs at most half the mean, and the pairs of its own
    // column cost no more than half as much again as the window's share (with a little to
    // spare): next to a nearer surface, the window of a pixel one eye alone sees can match by
    // the surface's pixels in it while the pixel's own pair does not.
    for (std::size_t i = 0; i < w; ++i) {
        const auto [period, matched] = b.square.at(i, 0.5);
        out.periods[i] = period;
        const double mean = double(b.square.sum[i]) / std::max<int>(1, b.square.count[i]);
        out.matched[i] =
            matched && 3.0 * b.square.centre[i] <= 1.5 * b.square.best[i] + 0.05 * mean;
    }
}

/// The longest run of pixels one eye alone can see beside a nearer surface: half the
/// difference of the periods, (far - near) / 2 columns.
int monocularReach(Planes planes) {
    return (planes.farPeriod - planes.nearPeriod + 1) / 2;
}

/// out[i] = the largest of in[i - r .. i + r] (those inside 0 .. n - 1), in[] read with stride.
void slidingLargest(const float* in, std::size_t stride, int n, int r, float* out,
                    std::vector<float>& ahead, std::vector<float>& behind) {
    const int span = 2 * r + 1, size = n + 2 * r;
    ahead.resize(std::size_t(size));
    behind.resize(std::size_t(size));
    auto at = [&](int i) { return i < r || i >= n + r ? -1.0f : in[std::size_t(i - r) * stride]; };
    for (int start = 0; start < size; start += span) {
        const int end = std::min(size, start + span);
        float m = -1;
        for (int i = start; i < end; ++i)
            ahead[std::size_t(i)] = m = std::max(m, at(i));
        m = -1;
        for (int i = end - 1; i >= start; --i)
            behind[std::size_t(i)] = m = std::max(m, at(i));
    }
    for (int i = 0; i < n; ++i)
        out[i] = std::max(behind[std::size_t(i)], ahead[std::size_t(i + span - 1)]);
}

/// What the reveal knows of a pixel while it decides.
enum : std::uint8_t {
    Place = 0, ///< nothing matched: one eye alone sees it
    Match = 1,
    Kept,     ///< a match in a large patch
    Dropped,  ///< a match in a small one
    Hole,     ///< a small patch of places
    Seen,     ///< a large one
    Visiting, ///< in the patch being gathered
};

/**
 * Hands each patch of pixels marked `which` to take(), once: the pixels reached from one
 * another through left, right, upper and lower neighbours i, j for which joins(i, j). While
 * take() runs the patch is marked Visiting; take() marks it anew, other than `which`.
 */
template <class Joins, class Take>
void forEachPatch(std::vector<std::uint8_t>& marks, std::size_t w, std::uint8_t which,
                  const Joins& joins, const Take& take) {
    const std::size_t size = marks.size();
    std::vector<std::size_t> patch;
    for (std::size_t start = 0; start < size; ++start) {
        if (marks[start] != which)
            continue;
        patch.assign(1, start);
        marks[start] = Visiting;
        for (std::size_t k = 0; k < patch.size(); ++k) {
            const std::size_t i = patch[k], x = i % w;
            const std::size_t next[4] = {x > 0 ? i - 1 : i, x + 1 < w ? i + 1 : i,
                                         i >= w ? i - w : i, i + w < size ? i + w : i};
            for (const std::size_t j : next)
                if (marks[j] == which && joins(i, j)) {
                    marks[j] = Visiting;
                    patch.push_back(j);
                }
        }
        take(patch);
    }
}

} // namespace

void revealPeriods(const PixelView& picture, Planes planes, const RevealedRow& take) {
    const int W = picture.width, H = picture.height;
    if (W < 1 || H < 1)
        return;
    const std::size_t w = std::size_t(W), size = w * std::size_t(H);
    std::vector<float> periods(size);
    std::vector<std::uint8_t> matched(size);
    parallelRows(H, 16, [&](int begin, int end) {
        Band band;
        for (int y = begin; y < end; ++y)
            revealRow(picture, planes, y, band,
                      {periods.data() + w * std::size_t(y), matched.data() + w * std::size_t(y)});
    });

    // Whether a pixel matched is decided by the majority of the 3 x 3 pixels around it: a lone
    // pixel of blurred dots (an oversampled picture) can cost as much as chance at its best
    // period, and a lone pixel of dots no pair shares can cost as little; a stroke 3 pixels
    // wide keeps its majority.
    {
        const std::vector<std::uint8_t> raw(matched);
        parallelRows(H, 16, [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                for (int x = 0; x < W; ++x) {
                    const std::size_t i = w * std::size_t(y) + std::size_t(x);
                    int votes = 0, voters = 0;
                    for (int yy = std::max(0, y - 1); yy <= std::min(H - 1, y + 1); ++yy)
                        for (int xx = std::max(0, x - 1); xx <= std::min(W - 1, x + 1); ++xx) {
                            votes += raw[w * std::size_t(yy) + std::size_t(xx)];
                            ++voters;
                        }
                    matched[i] = periods[i] >= 0 && 2 * votes > voters;
                }
        });
    }
    // Small islands of matches are chance: pairs that happen to agree where nothing repeats
    // (as where one eye alone sees, and a chain of pairs joins two pixels at a period of its
    // own). A match stays only in a patch of at least 32 pixels whose neighbours' periods
    // differ by less than a pixel.
    constexpr std::size_t Small = 32;
    forEachPatch(
        matched, w, 1,
        [&](std::size_t i, std::size_t j) { return std::abs(periods[j] - periods[i]) < 1; },
        [&](const std::vector<std::size_t>& patch) {
            for (const std::size_t i : patch)
                matched[i] = patch.size() >= Small ? Kept : Dropped;
        });
    std::vector<float> seenPeriods(size);
    for (std::size_t i = 0; i < size; ++i) {
        matched[i] = matched[i] == Kept ? Match : Place;
        seenPeriods[i] =
            matched[i] == Match ? std::min(periods[i], float(planes.farPeriod)) : -1.0f;
    }
    // Likewise, a small hole in the matches is chance, not a place one eye alone sees, which
    // runs along the whole edge of a nearer surface: it takes the mean of the nearest matched
    // periods either side on its row, or the farther of them when they are two surfaces.
    forEachPatch(
        matched, w, Place, [](std::size_t, std::size_t) { return true; },
        [&](const std::vector<std::size_t>& patch) {
            for (const std::size_t i : patch)
                matched[i] = patch.size() >= Small ? Seen : Hole;
        });
    std::replace(matched.begin(), matched.end(), std::uint8_t(Seen), std::uint8_t(Place));

    // A place that matches nothing is seen by one eye only, past the edge of a nearer surface,
    // and eyes give it to the surface behind. It takes the farthest matched period around it, a
    // pixel or more farther than the farther of the nearest matched periods either side on its
    // row, within the widest place one eye alone can see. Failing that, between two surfaces on
    // its row it takes the farther of them; with the same surface either side, or one only (a
    // margin no pair fits in), it is a gap in that surface too narrow for what lies behind to
    // show to both eyes, and takes the farthest period farther than it in the nearest square
    // around it that holds one (so a gap between two strokes gets the background above or
    // below them), or else that surface's, or else the far period.
    struct Place {
        std::size_t at;
        bool between; ///< between two surfaces of its row
    };
    std::vector<Place> places;
    std::mutex placesMutex;
    parallelRows(H, 16, [&](int begin, int end) {
        std::vector<float> left(w);
        std::vector<Place> found;
        for (int y = begin; y < end; ++y) {
            const std::size_t at = w * std::size_t(y);
            float seen = -1;
            for (std::size_t i = 0; i < w; ++i)
                left[i] = matched[at + i] == Match ? (seen = periods[at + i]) : seen;
            seen = -1;
            for (std::size_t i = w; i-- > 0;) {
                if (matched[at + i] == Match) {
                    seen = periods[at + i];
                    continue;
                }
                const float l = left[i], r = seen;
                if (matched[at + i] == Hole) {
                    periods[at + i] =
                        l >= 0 && r >= 0 && std::abs(l - r) < 1 ? (l + r) / 2 : std::max(l, r);
                    continue;
                }
                periods[at + i] = std::max(l, r);
                // Nothing lies a pixel beyond the far period.
                if (periods[at + i] + 1 <= float(planes.farPeriod))
                    found.push_back({at + i, l >= 0 && r >= 0 && std::abs(l - r) >= 1});
            }
        }
        const std::lock_guard<std::mutex> lock(placesMutex);
        places.insert(places.end(), found.begin(), found.end());
    });
    std::vector<float> farthest(places.empty() ? 0 : size);
    const int reach = monocularReach(planes) + 1;
    for (int r = reach; !places.empty(); r *= 2) {
        parallelRows(H, 16, [&](int begin, int end) {
            std::vector<float> ahead, behind;
            for (int y = begin; y < end; ++y)
                slidingLargest(seenPeriods.data() + w * std::size_t(y), 1, W, r,
                               farthest.data() + w * std::size_t(y), ahead, behind);
        });
        parallelRows(W, 64, [&](int begin, int end) {
            std::vector<float> ahead, behind, column(static_cast<std::size_t>(H));
            for (int x = begin; x < end; ++x) {
                slidingLargest(farthest.data() + std::size_t(x), w, H, r, column.data(), ahead,
                               behind);
                for (int y = 0; y < H; ++y)
                    farthest[std::size_t(y) * w + std::size_t(x)] = column[std::size_t(y)];
            }
        });
        const bool last = r >= std::max(W, H);
        std::size_t kept = 0;
        for (const Place& p : places) {
            float& f = periods[p.at];
            if (farthest[p.at] >= 0 && farthest[p.at] >= f + 1)
                f = farthest[p.at];
            else if (last && f < 0)
                f = float(planes.farPeriod);
            else if (!last && !p.between)
                places[kept++] = p;
        }
        places.resize(kept);
    }
    for (std::size_t i = 0; i < size; ++i)
        if (matched[i] != Match) {
            periods[i] = periods[i] >= 0 ? periods[i] : float(planes.farPeriod);
            matched[i] = 0;
        }
    for (int y = 0; y < H; ++y)
        take(y, periods.data() + w * std::size_t(y), matched.data() + w * std::size_t(y));
}

DepthMap revealDepths(const PixelView& picture, Planes planes) {
    DepthMap map = DepthMap::allocate(picture.width, picture.height);
    revealPeriods(picture, planes, [&](int y, const float* periods, const std::uint8_t*) {
        std::uint8_t* row = map.row(y);
        for (int x = 0; x < picture.width; ++x)
            row[x] = std::uint8_t(
                std::lround(std::clamp(depthOfPeriod(periods[x], planes), 0.0, 255.0)));
    });
    return map;
}

} // namespace voxarel
