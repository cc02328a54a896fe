#include "DepthMap.h"

#include "BoxFilter.h"
#include "OutOfMemory.h"

#include <algorithm>
#include <cstring>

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
    DepthReducer reducer(w, h, out);
    for (int y = 0; y < h; ++y)
        reducer.addRow(row(y));
    return out;
}

} // namespace voxarel
