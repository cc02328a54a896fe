#pragma once

#include <cstdint>

namespace voxarel {

/// A colour as it crosses an interface: 0x00BBGGRR, red in the low byte, top byte 0.
using Colour = std::uint32_t;

/// A pixel as a surface stores it: 0xFFRRGGBB in a native 32-bit word, the layout that both
/// a BMP file's blue, green, red bytes and a 32-bit display image load without shuffling.
using Pixel = std::uint32_t;

/// What a surface returns for a read outside its pixels.
inline constexpr Colour InvalidColour = 0xFFFFFFFFu;
inline constexpr Colour Black = 0x00000000u;
inline constexpr Colour White = 0x00FFFFFFu;
// No real colour has a non-zero top byte, so the invalid colour never collides with white.
static_assert(InvalidColour != White && (White >> 24) == 0);

constexpr Colour makeColour(int r, int g, int b) {
    return Colour(r & 0xFF) | (Colour(g & 0xFF) << 8) | (Colour(b & 0xFF) << 16);
}
constexpr int redOf(Colour c) {
    return int(c & 0xFF);
}
constexpr int greenOf(Colour c) {
    return int((c >> 8) & 0xFF);
}
constexpr int blueOf(Colour c) {
    return int((c >> 16) & 0xFF);
}

constexpr Pixel makePixel(int r, int g, int b) {
    return 0xFF000000u | (Pixel(r & 0xFF) << 16) | (Pixel(g & 0xFF) << 8) | Pixel(b & 0xFF);
}
constexpr Pixel toPixel(Colour c) {
    return makePixel(redOf(c), greenOf(c), blueOf(c));
}
/// The colour of a pixel; the top byte is dropped.
constexpr Colour fromPixel(Pixel p) {
    return makeColour(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

} // namespace voxarel
