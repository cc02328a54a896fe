#pragma once

#include <cstdint>
#include <string>

namespace voxarel {

/// A width and a height in pixels. 64-bit, so that size arithmetic on any header stays exact.
struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
    constexpr bool empty() const { return width <= 0 || height <= 0; }
    friend constexpr bool operator==(Size, Size) = default;
};

/// "W x H pixels", as messages give a size.
inline std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

/// A rectangle as (left, top, right, bottom) with right and bottom exclusive.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
};

} // namespace voxarel
