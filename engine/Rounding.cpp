#include "Rounding.h"

#include <bit>
#include <cmath>
#include <limits>

namespace voxarel {

namespace {

using u64 = std::uint64_t;

/// A positive value m * 2^e with a 64-bit significand (top bit of m set), or zero when m is 0.
struct Extended {
    u64 m = 0;
    int e = 0;
};

/// p / q rounded to a 64-bit significand, halves to even, by binary long division.
Extended divide(u64 p, u64 q) {
    Extended v;
    if (p == 0)
        return v;
    u64 rem = p % q;
    int bits = 0;
    if (u64 whole = p / q; whole != 0) {
        v.m = whole;
        bits = std::bit_width(whole);
    } else {
        for (;;) {
            rem <<= 1;
            --v.e;
            if (rem >= q) {
                rem -= q;
                v.m = 1;
                bits = 1;
                break;
            }
        }
    }
    for (; bits < 64; ++bits) {
        rem <<= 1;
        v.m <<= 1;
        --v.e;
        if (rem >= q) {
            rem -= q;
            v.m |= 1;
        }
    }
    rem <<= 1;
    const bool guard = rem >= q;
    if (guard)
        rem -= q;
    if (guard && (rem != 0 || (v.m & 1))) {
        if (++v.m == 0) {
            v.m = u64(1) << 63;
            ++v.e;
        }
    }
    return v;
}

/// Full 64 x 64 -> 128-bit product, without compiler extensions.
void multiply(u64 a, u64 b, u64& hi, u64& lo) {
    const u64 a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const u64 mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    lo = (p00 & 0xFFFFFFFFu) | (mid << 32);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

/// v * r rounded to a 64-bit significand, halves to even.
Extended multiply(Extended v, u64 r) {
    u64 hi = 0, lo = 0;
    multiply(v.m, r, hi, lo);
    Extended out;
    if (hi == 0 && lo == 0)
        return out;
    const int width = hi ? 64 + std::bit_width(hi) : std::bit_width(lo);
    if (width <= 64) {
        out.m = lo;
        out.e = v.e;
        return out;
    }
    const int s = width - 64; // 1 .. 64
    out.m = s == 64 ? hi : (hi << (64 - s)) | (lo >> s);
    const bool guard = (lo >> (s - 1)) & 1;
    const bool sticky = s > 1 && (lo & ((u64(1) << (s - 1)) - 1)) != 0;
    out.e = v.e + s;
    if (guard && (sticky || (out.m & 1))) {
        if (++out.m == 0) {
            out.m = u64(1) << 63;
            ++out.e;
        }
    }
    return out;
}

/// Nearest integer to m * 2^e, halves to even.
u64 toInteger(Extended v) {
    if (v.m == 0)
        return 0;
    if (v.e >= 0)
        return v.m << v.e;
    const int sh = -v.e;
    if (sh > 64)
        return 0;
    const u64 whole = sh == 64 ? 0 : v.m >> sh;
    const bool guard = (v.m >> (sh - 1)) & 1;
    const bool sticky = sh > 1 && (v.m & ((u64(1) << (sh - 1)) - 1)) != 0;
    return (guard && (sticky || (whole & 1))) ? whole + 1 : whole;
}

u64 magnitude(std::int64_t v) {
    return v < 0 ? u64(0) - u64(v) : u64(v);
}

} // namespace

namespace detail {

std::int64_t emulatedQuotientProduct(std::int64_t p, std::int64_t q, std::int64_t r) {
    const bool negative = (p < 0) != (q < 0) ? r >= 0 : r < 0;
    const u64 value = toInteger(multiply(divide(magnitude(p), magnitude(q)), magnitude(r)));
    return negative ? -std::int64_t(value) : std::int64_t(value);
}

std::int64_t nativeQuotientProduct(std::int64_t p, std::int64_t q, std::int64_t r) {
    // Each operation is rounded to long double; nearbyint uses the default mode, ties to even.
    const long double quotient = static_cast<long double>(p) / static_cast<long double>(q);
    const long double product = quotient * static_cast<long double>(r);
    return static_cast<std::int64_t>(std::nearbyint(product));
}

} // namespace detail

std::int64_t roundQuotientProduct(std::int64_t p, std::int64_t q, std::int64_t r) {
    if constexpr (std::numeric_limits<long double>::digits == 64)
        return detail::nativeQuotientProduct(p, q, r);
    else
        return detail::emulatedQuotientProduct(p, q, r);
}

std::int64_t roundQuotient(std::int64_t p, std::int64_t q) {
    const bool negative = (p < 0) != (q < 0);
    const u64 a = magnitude(p), b = magnitude(q);
    u64 whole = a / b;
    const u64 rem = a % b;
    if (rem > b - rem || (rem == b - rem && (whole & 1)))
        ++whole;
    return negative ? -std::int64_t(whole) : std::int64_t(whole);
}

} // namespace voxarel
