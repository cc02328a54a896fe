#include "PixelPacking.h"

#include <bit>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VOXAREL_SHUFFLE 1
#include <tmmintrin.h>
#endif

namespace voxarel {

namespace {

/// Packs the 24-bit values of eight pixels, low byte first, into 24 bytes: three 64-bit
/// stores in place of 24 byte stores. Little-endian hosts only.
void packEight(const std::uint64_t (&v)[8], std::uint8_t* out) {
    const std::uint64_t q0 = v[0] | v[1] << 24 | v[2] << 48;
    const std::uint64_t q1 = v[2] >> 16 | v[3] << 8 | v[4] << 32 | v[5] << 56;
    const std::uint64_t q2 = v[5] >> 8 | v[6] << 16 | v[7] << 40;
    std::memcpy(out, &q0, 8);
    std::memcpy(out + 8, &q1, 8);
    std::memcpy(out + 16, &q2, 8);
}

#if VOXAREL_SHUFFLE
/// Four pixels at a time through one byte shuffle: 16 bytes stored, 12 of them the pixels'
/// and 4 overwritten by the next four. Stops while eight pixels are left, so that no store
/// reaches past the row; returns the pixels done.
__attribute__((target("ssse3"))) int shufflePack(const Pixel* in, int count, std::uint8_t* out,
                                                 bool rgb) {
    const __m128i order =
        rgb ? _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
            : _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 8 <= count; x += 4, out += 12) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, order));
    }
    return x;
}

/// Sixteen bytes at a time from 48, through three shuffles; returns the bytes done. Reads
/// only within the 3 * count bytes.
__attribute__((target("ssse3"))) int shuffleThirds(const std::uint8_t* in, int count,
                                                   std::uint8_t* out) {
    const __m128i fromA = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i fromB =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i fromC =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    int x = 0;
    for (; x + 16 <= count; x += 16, in += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        const __m128i picked =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, fromA), _mm_shuffle_epi8(b, fromB)),
                         _mm_shuffle_epi8(c, fromC));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), picked);
    }
    return x;
}

bool canShuffle() {
    static const bool can = __builtin_cpu_supports("ssse3");
    return can;
}
#endif

} // namespace

namespace {

/// The 24 bits of a pixel in file order, low byte first: blue, green, red, or with Rgb red,
/// green, blue.
template <bool Rgb> std::uint32_t fileOrder(Pixel p) {
    if constexpr (Rgb)
        return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    else
        return p & 0xFFFFFFu;
}

template <bool Rgb> void pack(const Pixel* in, int count, std::uint8_t* out) {
    int x = 0;
#if VOXAREL_SHUFFLE
    if (canShuffle()) {
        x = shufflePack(in, count, out, Rgb);
        out += 3 * x;
    }
#endif
    if constexpr (std::endian::native == std::endian::little)
        for (; x + 8 <= count; x += 8, out += 24) {
            std::uint64_t v[8];
            for (int i = 0; i < 8; ++i)
                v[i] = fileOrder<Rgb>(in[x + i]);
            packEight(v, out);
        }
    for (; x < count; ++x, out += 3) {
        const std::uint32_t v = fileOrder<Rgb>(in[x]);
        out[0] = std::uint8_t(v);
        out[1] = std::uint8_t(v >> 8);
        out[2] = std::uint8_t(v >> 16);
    }
}

} // namespace

void packBgr(const Pixel* in, int count, std::uint8_t* out) {
    pack<false>(in, count, out);
}

void packRgb(const Pixel* in, int count, std::uint8_t* out) {
    pack<true>(in, count, out);
}

void everyThirdByte(const std::uint8_t* in, int count, std::uint8_t* out) {
    int x = 0;
#if VOXAREL_SHUFFLE
    if (canShuffle())
        x = shuffleThirds(in, count, out);
#endif
    for (; x < count; ++x)
        out[x] = in[3 * std::size_t(x)];
}

} // namespace voxarel
