#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace voxarel {

/// v with its bytes in little-endian order: itself on a little-endian host, swapped on a
/// big-endian one (compilers make the swap one instruction). T is an unsigned integer.
template <class T> T littleEndian(T v) {
    if constexpr (std::endian::native == std::endian::little)
        return v;
    T r = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i, v >>= 8)
        r = T(r << 8) | (v & 0xFF);
    return r;
}

/// The little-endian unsigned integer T at any address.
template <class T> T loadLittleEndian(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return littleEndian(v);
}

} // namespace voxarel
