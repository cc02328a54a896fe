#include "LinkedRows.h"

#include "DepthPeriods.h"
#include "DrawMethods.h"
#include "RandomDots.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace voxarel {

namespace {

/// What a thread keeps from one row to the next, so that a row allocates nothing once the
/// thread has drawn one as wide.
struct Scratch {
    std::vector<std::uint8_t> depths;  ///< the row's depths as drawn
    std::vector<std::int32_t> nearest; ///< the nearest period each eye sees at each fine pixel
    std::vector<std::int32_t> same;    ///< each fine pixel's partner on its right, or itself
    std::vector<Pixel> fine;           ///< the oversampled row
};

thread_local Scratch scratch;

} // namespace

LinkedRows::LinkedRows(const Surface& tile, const DepthMap& mask, int W, int H, Planes planes,
                       const DrawSettings& settings)
    : tile_(&tile), mask_(&mask), W_(W), H_(H), planes_(planes), N_(settings.oversample),
      magnify_(settings.magnify), crossEyed_(settings.crossEyed),
      freshDots_(settings.dotsSeed.has_value()), seed_(settings.dotsSeed.value_or(0)),
      dotsColour_(settings.dotsColour), marksAt_(settings.marksAt) {
    for (int d = 0; d < 256; ++d) {
        period_[d] = scaledPeriod(d, planes, N_);
        halfPeriodFine_[d] = period_[d] / 2;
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

int LinkedRows::nearestPad() const {
    // A pair's pixels lie at most half the far period and a mask pixel's N fine pixels beyond
    // the row's ends.
    return halfPeriodFine_[0] + N_;
}

template <int Once>
void LinkedRows::linkPairs(const std::uint8_t* depths, std::int32_t* nearest,
                           std::int32_t* same) const {
    const int W = W_, N = Once ? 1 : N_, fineW = W * N, pad = nearestPad();
    // What each eye sees at each fine pixel: the nearest point (the shortest period) whose pair
    // lands there, the left eye's first, the right eye's after it, each with pad cells either
    // side for the pixels beyond the row's ends.
    std::fill(nearest, nearest + 2 * (std::size_t(fineW) + 2 * std::size_t(pad)),
              std::numeric_limits<std::int32_t>::max());
    std::int32_t* const leftEye = nearest + pad;
    std::int32_t* const rightEye = leftEye + fineW + 2 * pad;
    for (int x = 0; x < W; ++x) {
        const int d = depths[x], p = period_[d], first = x * N - halfPeriodFine_[d];
        for (int j = 0; j < N; ++j) {
            leftEye[first + j] = std::min(leftEye[first + j], p);
            rightEye[first + j + p] = std::min(rightEye[first + j + p], p);
        }
    }
    // A pair is linked where both eyes see its point: nothing there is nearer by two pixels of
    // period or more. Within that, the point lies on the same surface as the nearest
    // (neighbours on a slope whose pairs round to one pixel) and both are linked, the chain
    // joining them.
    for (int x = 0; x < W; ++x) {
        const int d = depths[x], p = period_[d], first = x * N - halfPeriodFine_[d];
        const int nearer = p - 2 * N;
        if (Once) {
            // 0 <= first and first + p < W; no pair fits when p >= W.
            if (p < fineW && unsigned(first) < unsigned(fineW - p) && leftEye[first] > nearer &&
                rightEye[first + p] > nearer)
                link(same, first, first + p);
            continue;
        }
        for (int j = std::max(0, -first); j < N && first + j + p < fineW; ++j) {
            const int l = first + j, r = l + p;
            if (leftEye[l] > nearer && rightEye[r] > nearer)
                link(same, l, r);
        }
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

    // The row's depths as drawn.
    const std::uint8_t* depths = mask_->row(y);
    if (crossEyed_) {
        s.depths.resize(std::size_t(W));
        for (int x = 0; x < W; ++x)
            s.depths[std::size_t(x)] = std::uint8_t(255 - depths[x]);
        depths = s.depths.data();
    }
    s.same.resize(std::size_t(fineW));
    std::int32_t* const same = s.same.data();
    for (int i = 0; i < fineW; ++i)
        same[i] = i;
    s.nearest.resize(2 * (std::size_t(fineW) + 2 * std::size_t(nearestPad())));
    if (N == 1)
        linkPairs<1>(depths, s.nearest.data(), same);
    else
        linkPairs<0>(depths, s.nearest.data(), same);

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
