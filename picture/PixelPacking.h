#pragma once

#include "Colour.h"

#include <cstdint>

namespace voxarel {

/// The blue, green and red bytes of count pixels, as a BMP file stores them: 3 * count bytes.
void packBgr(const Pixel* in, int count, std::uint8_t* out);

/// The red, green and blue bytes of count pixels, as PNG, PPM and PAM store them.
void packRgb(const Pixel* in, int count, std::uint8_t* out);

} // namespace voxarel
