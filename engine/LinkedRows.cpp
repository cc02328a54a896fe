#include "LinkedRows.h"

#include "DepthPeriods.h"
#include "DrawMethods.h"
#include "RandomDots.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace voxarel {

namespace {

/// What a thread keeps from one row to the next, so that a row allocates nothing once the
/// thread has drawn one as wide.
struct Scratch {
    std::vector<std::uint8_t> depths; ///< the row's depths as drawn
    std::vector<std::uint8_t> seen;   ///< 1 where both eyes see the point
    std::vector<std::int32_t> same;   ///< each fine pixel's partner on its right, or itself
    std::vector<Pixel> fine;          ///< the oversampled row
};

thread_local Scratch scratch;

} // namespace

LinkedRows::LinkedRows(const Surface& tile, const DepthMap& mask, int W, int H, Planes planes,
                       const DrawSettings& settings)
    : tile_(&tile), mask_(&mask), W_(W), H_(H), planes_(planes), N_(settings.oversample),
      magnify_(settings.magnify), crossEyed_(settings.crossEyed),
      freshDots_(settings.dotsSeed.has_value()), seed_(settings.dotsSeed.value_or(0)),
      dotsColour_(settings.dotsColour), marksAt_(settings.marksAt) {
    const long long span = planes.farPeriod - planes.nearPeriod;
    for (int d = 0; d < 256; ++d) {
        period_[d] = scaledPeriod(d, planes, N_);
        halfPeriodFine_[d] = period_[d] / 2;
        halfPeriod_[d] = 255LL * planes.farPeriod - d * span;
    }
    for (int sum = 0; sum <= N_ * 255; ++sum)
        mean_[sum] = std::uint8_t((sum + N_ / 2) / N_);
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

template <class Position>
void LinkedRows::seenByRightEye(const std::uint8_t* depths, std::uint8_t* seen) const {
    Position nearestRight = std::numeric_limits<Position>::max();
    Position at = Position(510) * Position(W_ - 1);
    for (int x = W_ - 1; x >= 0; --x, at -= 510) {
        const Position right = at + Position(halfPeriod_[depths[x]]);
        seen[x] = nearestRight >= right;
        nearestRight = std::min(nearestRight, right);
    }
}

template <int Once>
void LinkedRows::linkPairs(const std::uint8_t* depths, const std::uint8_t* seenRight,
                           std::int32_t* same) const {
    // The pairs of the points both eyes see, left to right, the left eye's test on the way.
    const int W = W_, N = Once ? 1 : N_, fineW = W * N;
    long long farthestLeft = LLONG_MIN, at = 0; // 510 x
    for (int x = 0; x < W; ++x, at += 510) {
        const int d = depths[x];
        const long long left = at - halfPeriod_[d];
        const bool hidden = farthestLeft > left;
        farthestLeft = std::max(farthestLeft, left);
        if (hidden || !seenRight[x])
            continue;
        const int p = period_[d];
        const int first = x * N - halfPeriodFine_[d];
        if (Once) {
            // 0 <= first and first + p < W; no pair fits when p >= W.
            if (p < fineW && unsigned(first) < unsigned(fineW - p))
                link(same, first, first + p);
            continue;
        }
        for (int j = std::max(0, -first); j < N && first + j + p < fineW; ++j)
            link(same, first + j, first + j + p);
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

    // The row's depths as drawn, and which points both eyes see. The mask's column of a point
    // is where it appears midway between the eyes, so the ray from it to the left eye crosses
    // the picture at x - p / 2 and, followed back into the scene, passes over every column x'
    // < x at the depth whose period is 2 (x' - (x - p / 2)): a point x' there hides it when
    // nearer, that is when x' - p' / 2 > x - p / 2. The right eye's the same way round. In
    // 510ths of a pixel, x -+ p / 2 is 510 x -+ (255 far - d (far - near)).
    const std::uint8_t* depths = mask_->row(y);
    if (crossEyed_) {
        s.depths.resize(std::size_t(W));
        for (int x = 0; x < W; ++x)
            s.depths[std::size_t(x)] = std::uint8_t(255 - depths[x]);
        depths = s.depths.data();
    }
    s.seen.resize(std::size_t(W));
    std::uint8_t* const seenRight = s.seen.data();
    if (510LL * W + 255LL * MaxPeriod < INT_MAX)
        seenByRightEye<std::int32_t>(depths, seenRight);
    else
        seenByRightEye<long long>(depths, seenRight);

    s.same.resize(std::size_t(fineW));
    std::int32_t* const same = s.same.data();
    for (int i = 0; i < fineW; ++i)
        same[i] = i;
    if (N == 1)
        linkPairs<1>(depths, seenRight, same);
    else
        linkPairs<0>(depths, seenRight, same);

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
    if (N == 1)
        return;
    for (int x = 0; x < W; ++x) {
        std::uint32_t redBlue = 0, green = 0;
        for (const Pixel *p = fine + std::size_t(x) * std::size_t(N), *end = p + N; p != end; ++p) {
            redBlue += *p & 0x00FF00FFu;
            green += (*p >> 8) & 0xFFu;
        }
        out[x] = 0xFF000000u | Pixel(mean_[redBlue >> 16]) << 16 | Pixel(mean_[green]) << 8 |
                 Pixel(mean_[redBlue & 0xFFFFu]);
    }
}

MarkPlacement LinkedRows::marks() const {
    return markPlacement(W_, H_, planes_.farPeriod, marksAt_);
}

} // namespace voxarel
