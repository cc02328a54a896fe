#pragma once

#include <QRgb>

#include <cstdint>

namespace voxarel {

/// A colour as it crosses an interface: 0x00BBGGRR, red in the low byte, top byte 0.
using Colour = std::uint32_t;

/// What a surface returns for a read outside its pixels. No real colour has a non-zero top byte,
/// so this never collides with white (0x00FFFFFF).
inline constexpr Colour InvalidColour = 0xFFFFFFFFu;
inline constexpr Colour Black = 0x00000000u;
inline constexpr Colour White = 0x00FFFFFFu;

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

/// Converts to the opaque 32-bit pixel of a QImage (0xFFRRGGBB).
constexpr QRgb toRgb(Colour c) {
    return 0xFF000000u | (QRgb(redOf(c)) << 16) | (QRgb(greenOf(c)) << 8) | QRgb(blueOf(c));
}
/// Converts a QImage pixel to a colour; the alpha byte is dropped.
constexpr Colour fromRgb(QRgb p) {
    return makeColour(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

} // namespace voxarel
