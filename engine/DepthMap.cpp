#include "DepthMap.h"

#include "BoxFilter.h"
#include "OutOfMemory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace voxarel {

DepthMap DepthMap::allocate(int width, int height) {
    DepthMap map;
    if (width <= 0 || height <= 0)
        return map;
    map.memory_ = allocatePixelMemory(std::size_t(width) * std::size_t(height));
    if (!map.memory_)
        throw OutOfMemory("a depth map of " + sizeText(width, height));
    map.width_ = width;
    map.height_ = height;
    return map;
}

DepthMap DepthMap::scaled(int W, int H) const {
    if (isNull() || W <= 0 || H <= 0)
        return DepthMap();
    DepthMap out = allocate(W, H);
    const int w = width_, h = height_;
    if (W == w && H == h) {
        std::memcpy(out.bytes(), bytes(), std::size_t(w) * std::size_t(h));
        return out;
    }
    // Every target pixel is the mean of the source area it covers, partial pixels weighted by
    // the part they cover: exact box filtering in integers, a row of sums at a time.
    const Coverage across(w, W);
    const std::uint64_t total = std::uint64_t(w) * std::uint64_t(h); // every target's weight
    std::vector<std::uint64_t> rowSums(std::size_t(W), 0);
    std::vector<std::uint64_t> sums(std::size_t(W), 0);
    int Y = 0;
    std::int64_t filled = 0; // how much of target row Y is covered so far, in units of 1/H
    for (int y = 0; y < h && Y < H; ++y) {
        const std::uint8_t* in = row(y);
        for (int X = 0; X < W; ++X) {
            const std::int64_t* weight = across.weight.data() + across.offset[std::size_t(X)];
            const std::uint8_t* src = in + across.first[std::size_t(X)];
            std::uint64_t sum = 0;
            for (int i = 0; i < across.count[std::size_t(X)]; ++i)
                sum += std::uint64_t(weight[i]) * src[i];
            rowSums[std::size_t(X)] = sum;
        }
        // Source row y spans H units; target row Y takes h of them.
        for (std::int64_t left = H; left > 0 && Y < H;) {
            const std::int64_t part = std::min(left, std::int64_t(h) - filled);
            for (int X = 0; X < W; ++X)
                sums[std::size_t(X)] += std::uint64_t(part) * rowSums[std::size_t(X)];
            left -= part;
            filled += part;
            if (filled == h) {
                std::uint8_t* dst = out.row(Y);
                for (int X = 0; X < W; ++X) {
                    dst[X] = std::uint8_t((sums[std::size_t(X)] + total / 2) / total);
                    sums[std::size_t(X)] = 0;
                }
                filled = 0;
                ++Y;
            }
        }
    }
    return out;
}

} // namespace voxarel
