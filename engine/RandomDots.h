#pragma once

#include "Colour.h"
#include "DrawSettings.h"

#include <cstdint>

namespace voxarel {

/// A dot from 64 random bits: their top 24 as red, green and blue, their top 8 as a grey, or
/// their top bit as black or white.
constexpr Pixel dotPixel(std::uint64_t random, DotsColour colour) {
    switch (colour) {
    case DotsColour::Grey: {
        const Pixel v = Pixel(random >> 56);
        return 0xFF000000u | v << 16 | v << 8 | v;
    }
    case DotsColour::BlackWhite:
        return random >> 63 ? 0xFFFFFFFFu : 0xFF000000u;
    case DotsColour::Coloured:
        break;
    }
    return 0xFF000000u | Pixel(random >> 40);
}

/// splitmix64's finaliser: every input bit reaches every output bit.
constexpr std::uint64_t mixBits(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

/// 64 random bits for the dot at (x, y) (both 0 or more) of a seed: a function of the three
/// alone, so that a row can be drawn on any thread, in any order.
constexpr std::uint64_t dotBits(std::uint64_t seed, int x, int y) {
    const std::uint64_t place = std::uint64_t(std::uint32_t(y)) << 32 | std::uint32_t(x);
    return mixBits(seed ^ mixBits(place + 0x9E3779B97F4A7C15ULL));
}

} // namespace voxarel
