#pragma once

#include "Geometry.h"
#include "PixelMemory.h"

#include <cstddef>
#include <cstdint>

namespace voxarel {

/**
 * The depth of every pixel of a mask, one byte a pixel: the blue component, all that the
 * synthesis reads of a mask. A quarter of the memory of the 32-bit picture, which matters for
 * the very large masks the program accepts.
 */
class DepthMap {
public:
    DepthMap() = default;
    DepthMap(DepthMap&&) noexcept = default;
    DepthMap& operator=(DepthMap&&) noexcept = default;
    DepthMap(const DepthMap&) = delete;
    DepthMap& operator=(const DepthMap&) = delete;

    /// A map with uninitialised depths; null for an empty size. Throws OutOfMemory when the
    /// memory cannot be had.
    static DepthMap allocate(int width, int height);

    bool isNull() const { return !memory_; }
    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return {width_, height_}; }

    std::uint8_t* row(int y) { return bytes() + std::size_t(width_) * std::size_t(y); }
    const std::uint8_t* row(int y) const { return bytes() + std::size_t(width_) * std::size_t(y); }

    /// The map scaled to width x height: each target pixel is the mean of the source area it
    /// covers. A shrink thus keeps thin raised parts of a mask raised (a little lower)
    /// instead of dropping them. Null when the size is empty.
    DepthMap scaled(int width, int height) const;

private:
    std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(memory_.get()); }

    PixelMemory memory_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace voxarel
