#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

/// Loads and stores of unsigned integers in a file's byte order, at any address: the one place
/// the picture files' byte orders are spelled out.
namespace voxarel {

/// v with its bytes reversed when the host's order is not `order`. T is an unsigned integer.
template <std::endian order, class T> constexpr T inByteOrder(T v) {
    if constexpr (std::endian::native == order || sizeof(T) == 1)
        return v;
    T r = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i, v >>= 8)
        r = T(r << 8) | (v & 0xFF);
    return r;
}

/// v with its bytes in little-endian order: itself on a little-endian host.
template <class T> constexpr T littleEndian(T v) {
    return inByteOrder<std::endian::little>(v);
}

/// The little-endian unsigned integer T at p.
template <class T> T loadLittleEndian(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return inByteOrder<std::endian::little>(v);
}

/// The big-endian unsigned integer T at p.
template <class T> T loadBigEndian(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return inByteOrder<std::endian::big>(v);
}

/// Stores v at p in little-endian order.
template <class T> void storeLittleEndian(std::uint8_t* p, T v) {
    v = inByteOrder<std::endian::little>(v);
    std::memcpy(p, &v, sizeof v);
}

/// Stores v at p in big-endian order.
template <class T> void storeBigEndian(std::uint8_t* p, T v) {
    v = inByteOrder<std::endian::big>(v);
    std::memcpy(p, &v, sizeof v);
}

} // namespace voxarel
