#pragma once

#include "Colour.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace voxarel {

namespace packing {

/// Packs the 24-bit values of eight pixels, low byte first, into 24 bytes: three 64-bit
/// stores in place of 24 byte stores. Little-endian hosts only.
inline void packEight(const std::uint64_t (&v)[8], std::uint8_t* out) {
    const std::uint64_t q0 = v[0] | v[1] << 24 | v[2] << 48;
    const std::uint64_t q1 = v[2] >> 16 | v[3] << 8 | v[4] << 32 | v[5] << 56;
    const std::uint64_t q2 = v[5] >> 8 | v[6] << 16 | v[7] << 40;
    std::memcpy(out, &q0, 8);
    std::memcpy(out + 8, &q1, 8);
    std::memcpy(out + 16, &q2, 8);
}

} // namespace packing

/// The blue, green and red bytes of count pixels, as a BMP file stores them: 3 * count bytes.
inline void packBgr(const Pixel* in, int count, std::uint8_t* out) {
    int x = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; x + 8 <= count; x += 8, out += 24) {
            std::uint64_t v[8];
            for (int i = 0; i < 8; ++i)
                v[i] = in[x + i] & 0xFFFFFFu;
            packing::packEight(v, out);
        }
    for (; x < count; ++x, out += 3) {
        const Pixel p = in[x];
        out[0] = std::uint8_t(p);
        out[1] = std::uint8_t(p >> 8);
        out[2] = std::uint8_t(p >> 16);
    }
}

/// The red, green and blue bytes of count pixels, as PNG, PPM and PAM store them.
inline void packRgb(const Pixel* in, int count, std::uint8_t* out) {
    int x = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; x + 8 <= count; x += 8, out += 24) {
            std::uint64_t v[8];
            for (int i = 0; i < 8; ++i) {
                const Pixel p = in[x + i];
                v[i] = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
            }
            packing::packEight(v, out);
        }
    for (; x < count; ++x, out += 3) {
        const Pixel p = in[x];
        out[0] = std::uint8_t(p >> 16);
        out[1] = std::uint8_t(p >> 8);
        out[2] = std::uint8_t(p);
    }
}

} // namespace voxarel
