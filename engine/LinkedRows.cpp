#include "LinkedRows.h"

#include "DepthPeriods.h"
#include "DrawMethods.h"
#include "Factor.h"
#include "RandomDots.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace voxarel {

namespace {

/// What a thread keeps from one row to the next, so that a row allocates nothing once the
/// thread has drawn one as wide.
struct Scratch {
    std::vector<std::uint8_t> seen;    ///< 1 where the right eye sees the fine pixel's point
    std::vector<std::int32_t> nearest; ///< the nearest period each eye sees at each fine pixel
    std::vector<std::int32_t> same;    ///< each fine pixel's partner on its right, or itself
    std::vector<Pixel> fine;           ///< the oversampled row
};

thread_local Scratch scratch;

} // namespace

LinkedRows::LinkedRows(const Surface& tile, const DepthMap& mask, int W, int H, Planes planes,
                       const DrawSettings& settings)
    : tile_(&tile), mask_(&mask), W_(W), H_(H), planes_(planes), N_(settings.oversample),
      magnify_(settings.magnify), freshDots_(settings.dotsSeed.has_value()),
      seed_(settings.dotsSeed.value_or(0)), dotsColour_(settings.dotsColour),
      marksAt_(settings.marksAt), average_(N_) {
    // Cross-eyed, the depths count the other way: the tables are indexed by the mask's value
    // as it is stored, so that no row is turned around before it is drawn.
    for (int d = 0; d < 256; ++d) {
        period_[d] = scaledPeriod(settings.crossEyed ? 255 - d : d, planes, N_);
        halfPeriodFine_[d] = period_[d] / 2;
    }
}

inline void LinkedRows::link(std::int32_t* same, int left, int right) const {
    // Each pixel keeps one partner on its right; a new pair is moved along the chain it meets
    // until it fits between two links or is found there already.
    for (int k = same[left]; k != left && k != right; k = same[left]) {
        if (k < right) {
            left = k;
        } else {
            same[left] = right;
            left = right;
            right = k;
        }
    }
    same[left] = right;
}

inline void LinkedRows::linkFresh(std::int32_t* same, int left, int right) const {
    // Most pairs start from a pixel that has no partner yet: nothing to walk.
    if (same[left] == left)
        same[left] = right;
    else
        link(same, left, right);
}

int LinkedRows::nearestPad() const {
    // A pair's pixels lie at most half the far period and a mask pixel's N fine pixels beyond
    // the row's ends. The far period is the first of the table, or cross-eyed the last.
    return std::max(halfPeriodFine_[0], halfPeriodFine_[255]) + N_;
}

template <int N>
void LinkedRows::linkPairs(const std::uint8_t* depths, std::int32_t* nearest, std::uint8_t* seen,
                           std::int32_t* same) const {
    const int W = W_, fineW = W * N, pad = nearestPad();
    // What an eye sees at a fine pixel: the nearest point (the shortest period) whose pair
    // lands there; nearest[] holds it for one eye at a time, with pad cells either side for the
    // pixels beyond the row's ends. Only a nearer point hides another, and a nearer point
    // lands on the same pixel for the right eye only from the right of it (half its period,
    // rounded up, is shorter), for the left eye only from the left: so the right eye's pass
    // goes leftwards, the left eye's rightwards, each asking what the points before it took.
    //
    // A point is seen where nothing there is nearer by two pixels of period or more. Within
    // that, the point lies on the same surface as the nearest (neighbours on a slope whose
    // pairs round to one pixel) and both are linked, the chain joining them.
    //
    // The N fine pixels of a mask pixel share its period and lie side by side in nearest[]:
    // they are read, tested and written as one block.
    const std::int32_t* const period = period_;
    const std::int32_t* const half = halfPeriodFine_;
    const auto clear = [&] {
        std::fill(nearest, nearest + std::size_t(fineW) + 2 * std::size_t(pad),
                  std::numeric_limits<std::int32_t>::max());
    };
    std::int32_t* const eye = nearest + pad;
    clear();
    for (int x = W - 1; x >= 0; --x) {
        const int d = depths[x], p = period[d];
        if constexpr (N == 1) {
            const int r = x - half[d] + p;
            seen[x] = eye[r] > p - 2;
            eye[r] = std::min(eye[r], p);
            continue;
        }
        std::int32_t* const at = eye + (x * N - half[d] + p);
        std::uint8_t* const right = seen + std::size_t(x) * std::size_t(N);
        std::int32_t e[N];
        std::memcpy(e, at, sizeof e);
        for (int j = 0; j < N; ++j) {
            right[j] = e[j] > p - 2 * N;
            e[j] = std::min(e[j], p);
        }
        std::memcpy(at, e, sizeof e);
    }
    clear();
    for (int x = 0; x < W; ++x) {
        const int d = depths[x], p = period[d], first = x * N - half[d];
        if constexpr (N == 1) {
            const bool both = eye[first] > p - 2 && seen[x];
            eye[first] = std::min(eye[first], p);
            if (both && p < fineW && unsigned(first) < unsigned(fineW - p))
                linkFresh(same, first, first + p);
            continue;
        }
        std::int32_t* const at = eye + first;
        const std::uint8_t* const right = seen + std::size_t(x) * std::size_t(N);
        std::int32_t e[N];
        std::memcpy(e, at, sizeof e);
        unsigned both = 0; // bit j: both eyes see fine pixel j's point
        for (int j = 0; j < N; ++j) {
            both |= unsigned((e[j] > p - 2 * N) & (right[j] != 0)) << j;
            e[j] = std::min(e[j], p);
        }
        std::memcpy(at, e, sizeof e);
        if (both == 0)
            continue;
        // Near the row's ends, only the pairs that fit: 0 <= first + j and first + j + p < W N;
        // none does when p >= W N.
        if (first < 0 || first + (N - 1) + p >= fineW) {
            const int from = std::max(0, -first), to = std::min(N, fineW - p - first);
            if (from >= to)
                continue;
            both &= (1u << to) - (1u << from); // bits from .. to - 1, 0 <= from < to <= N
        }
        for (int j = 0; j < N; ++j)
            if (both >> j & 1u)
                linkFresh(same, first + j, first + j + p);
    }
}

Pixel LinkedRows::rootPixel(int x, int y, const Pixel* tileRow) const {
    if (freshDots_)
        return dotPixel(dotBits(seed_, x / magnify_, y / magnify_), dotsColour_);
    return tileRow[x % tile_->width()];
}

void LinkedRows::drawRow(int y, Pixel* out) const {
    Scratch& s = scratch;
    const int W = W_, N = N_, fineW = W * N;

    const std::uint8_t* const depths = mask_->row(y);
    s.same.resize(std::size_t(fineW));
    std::int32_t* const same = s.same.data();
    for (int i = 0; i < fineW; ++i)
        same[i] = i;
    s.nearest.resize(std::size_t(fineW) + 2 * std::size_t(nearestPad()));
    s.seen.resize(std::size_t(fineW));
    // One loop for each oversampling, the N fine pixels of a mask pixel unrolled.
    withFactor(N, [&](auto n) {
        linkPairs<decltype(n)::value>(depths, s.nearest.data(), s.seen.data(), same);
    });

    // Coloured from the right. The unlinked pixels of one mask column (N of them, oversampled)
    // take the same pixel of the tile, or the same dot: it is worked out once.
    const Pixel* tileRow = tile_->row(y % tile_->height());
    Pixel* const fine = N == 1 ? out : (s.fine.resize(std::size_t(fineW)), s.fine.data());
    int rootColumn = -1; // the mask column of the pixel in root
    Pixel root = 0;
    for (int i = fineW - 1; i >= 0; --i) {
        if (same[i] != i) {
            fine[i] = fine[same[i]];
            continue;
        }
        if (rootColumn < 0 || i < rootColumn * N) {
            rootColumn = i / N;
            root = rootPixel(rootColumn, y, tileRow);
        }
        fine[i] = root;
    }
    if (N > 1)
        average_(fine, out, W);
}

MarkPlacement LinkedRows::marks() const {
    return markPlacement(W_, H_, planes_.farPeriod, marksAt_);
}

} // namespace voxarel
