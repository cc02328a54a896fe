#pragma once

#include "Colour.h"

#include <cstdint>

namespace voxarel {

/// The blue, green and red bytes of count pixels, as a BMP file stores them: 3 * count bytes.
void packBgr(const Pixel* in, int count, std::uint8_t* out);

/// The red, green and blue bytes of count pixels, as PNG, PPM and PAM store them.
void packRgb(const Pixel* in, int count, std::uint8_t* out);

/// Bytes 0, 3, 6 and so on of in, count of them: the blue bytes of a row of 24-bit BMP pixels.
void everyThirdByte(const std::uint8_t* in, int count, std::uint8_t* out);

} // namespace voxarel
