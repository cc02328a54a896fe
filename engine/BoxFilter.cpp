/*
 * Shrinks pictures and depth maps by averaging the source area under each target pixel, in whole
 * numbers until one final rounded division. Coverage supplies the horizontal overlaps; each
 * reducer sums a source row across once, then shares it among the target rows it touches.
 * PixelReducer holds sums for the whole target and divides in finish(), while DepthReducer holds
 * one target row and writes it as soon as it is full. reduceRows feeds a decoder's rows into a
 * PixelReducer.
 */
#include "BoxFilter.h"

#include <algorithm>

namespace voxarel {

// Both sizes are laid on one axis of source * target units, where a source pixel is target units
// wide and a target pixel source units. Going from 5 to 2, target 0 spans units 0 to 5 and weighs
// its pixels 2, 2, 1; target 1 weighs 1, 2, 2. The weights of a target pixel add up to source.
Coverage::Coverage(int source, int target) {
    first.resize(std::size_t(target));
    count.resize(std::size_t(target));
    offset.resize(std::size_t(target));
    for (int t = 0; t < target; ++t) {
        const std::int64_t from = std::int64_t(t) * source, to = std::int64_t(t + 1) * source;
        const int firstSource = int(from / target);
        // The end is exclusive. Without the - 1, going from 4 to 2 would add a third pixel of zero
        // weight to target 0.
        const int lastSource = int((to - 1) / target);
        first[std::size_t(t)] = firstSource;
        count[std::size_t(t)] = lastSource - firstSource + 1;
        // The weights of all target pixels share one array, and this is where those of t begin.
        offset[std::size_t(t)] = weight.size();
        for (int s = firstSource; s <= lastSource; ++s) {
            const std::int64_t lo = std::max(from, std::int64_t(s) * target);
            const std::int64_t hi = std::min(to, std::int64_t(s + 1) * target);
            weight.push_back(hi - lo);
        }
    }
}

PixelReducer::PixelReducer(int sourceWidth, int sourceHeight, int width, int height)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), width_(width), height_(height),
      across_(sourceWidth, width), down_(sourceHeight, height),
      sums_(std::size_t(width) * std::size_t(height) * 3, 0), rowSums_(std::size_t(width) * 3, 0) {}

// Rows may come in any order because y selects the sums, but each must come exactly once for the
// division in finish() to be right.
void PixelReducer::addRow(int y, const Pixel* row) {
    // The row's sums across, once; then its share of each target row it lies in.
    for (int X = 0; X < width_; ++X) {
        const std::int64_t* weight = across_.weight.data() + across_.offset[std::size_t(X)];
        const Pixel* src = row + across_.first[std::size_t(X)];
        std::uint64_t r = 0, g = 0, b = 0;
        for (int i = 0; i < across_.count[std::size_t(X)]; ++i) {
            const std::uint64_t w = std::uint64_t(weight[i]);
            r += w * ((src[i] >> 16) & 0xFF);
            g += w * ((src[i] >> 8) & 0xFF);
            b += w * (src[i] & 0xFF);
        }
        rowSums_[3 * std::size_t(X)] = r;
        rowSums_[3 * std::size_t(X) + 1] = g;
        rowSums_[3 * std::size_t(X) + 2] = b;
    }
    // Source row y spans target rows as a target pixel spans source pixels, the other way.
    const std::int64_t from = std::int64_t(y) * height_, to = std::int64_t(y + 1) * height_;
    // Shrinking 5 rows to 2, source row 2 spans units 4 to 6 and gives one unit to each target
    // row.
    for (std::int64_t Y = from / sourceHeight_; Y < height_ && Y * sourceHeight_ < to; ++Y) {
        const std::int64_t lo = std::max(from, Y * sourceHeight_);
        const std::int64_t hi = std::min(to, (Y + 1) * sourceHeight_);
        const std::uint64_t part = std::uint64_t(hi - lo);
        std::uint64_t* out = sums_.data() + std::size_t(Y) * std::size_t(width_) * 3;
        for (std::size_t i = 0; i < rowSums_.size(); ++i)
            out[i] += part * rowSums_[i];
    }
}

Surface PixelReducer::finish() const {
    Surface s = Surface::allocate(width_, height_);
    // The weights add up to sourceWidth_ across and sourceHeight_ down, so this product is the
    // full weight of a target pixel. Adding half of it rounds to nearest, and a flat colour comes
    // out unchanged.
    const std::uint64_t total = std::uint64_t(sourceWidth_) * std::uint64_t(sourceHeight_);
    for (int Y = 0; Y < height_; ++Y) {
        const std::uint64_t* in = sums_.data() + std::size_t(Y) * std::size_t(width_) * 3;
        Pixel* out = s.row(Y);
        for (int X = 0; X < width_; ++X, in += 3)
            out[X] = makePixel(int((in[0] + total / 2) / total), int((in[1] + total / 2) / total),
                               int((in[2] + total / 2) / total));
    }
    return s;
}

// The target's size sets the scale. It is kept by reference and must outlive the reducer.
DepthReducer::DepthReducer(int sourceWidth, int sourceHeight, DepthMap& target, bool bottomUp)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), width_(target.width()),
      height_(target.height()), target_(target), bottomUp_(bottomUp),
      across_(sourceWidth, target.width()), rowSums_(std::size_t(target.width()), 0),
      sums_(std::size_t(target.width()), 0) {}

void DepthReducer::addRow(const std::uint8_t* in) {
    // Rows beyond the last target row are ignored.
    if (rowsDone_ >= height_)
        return;
    const int W = width_, h = sourceHeight_;
    for (int X = 0; X < W; ++X) {
        const std::int64_t* weight = across_.weight.data() + across_.offset[std::size_t(X)];
        const std::uint8_t* src = in + across_.first[std::size_t(X)];
        std::uint64_t sum = 0;
        for (int i = 0; i < across_.count[std::size_t(X)]; ++i)
            sum += std::uint64_t(weight[i]) * src[i];
        rowSums_[std::size_t(X)] = sum;
    }
    // A source row spans height_ units; a target row takes h of them. Taken from the bottom,
    // the rows fall on the target rows from the bottom with the very same overlaps.
    const std::uint64_t total = std::uint64_t(sourceWidth_) * std::uint64_t(h);
    // Rows must arrive in sequence, since filled_ carries over between calls. From 5 rows to 2,
    // rows 0 and 1 add 2 units each; row 2 adds 1, which completes the first target row, and its
    // other unit starts the next.
    for (std::int64_t left = height_; left > 0 && rowsDone_ < height_;) {
        const std::int64_t part = std::min(left, std::int64_t(h) - filled_);
        for (int X = 0; X < W; ++X)
            sums_[std::size_t(X)] += std::uint64_t(part) * rowSums_[std::size_t(X)];
        left -= part;
        filled_ += part;
        if (filled_ == h) {
            std::uint8_t* dst = target_.row(bottomUp_ ? height_ - 1 - rowsDone_ : rowsDone_);
            for (int X = 0; X < W; ++X) {
                dst[X] = std::uint8_t((sums_[std::size_t(X)] + total / 2) / total);
                sums_[std::size_t(X)] = 0;
            }
            filled_ = 0;
            ++rowsDone_;
        }
    }
}

Result<Surface> reduceRows(int sourceWidth, int sourceHeight, int width, int height,
                           const std::function<std::string(const RowConsumer&)>& decode) {
    // Sizes are capped at the source's, so this never enlarges.
    width = std::min(width, sourceWidth);
    height = std::min(height, sourceHeight);
    // An empty size yields an empty surface as a success, and decode is not called.
    if (width <= 0 || height <= 0)
        return Surface();
    PixelReducer reducer(sourceWidth, sourceHeight, width, height);
    // A non-empty string from decode is its error; the sums gathered so far are then discarded.
    if (std::string problem = decode([&](int y, const Pixel* row) { reducer.addRow(y, row); });
        !problem.empty())
        return Result<Surface>::failure(problem);
    return reducer.finish();
}

} // namespace voxarel
