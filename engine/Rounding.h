#pragma once

#include <cstdint>

namespace voxarel {

/**
 * round(p / q * r): the quotient first, then the product, each in extended precision
 * (a 64-bit significand), and the result rounded to the nearest integer, halves to even.
 * Near-ties depend on that precision: round(23 / 40 * 100) is 58 here and 57 in double.
 * Where long double is not the 64-bit-significand type, an exact emulation gives the same
 * integers. |p|, |r| and q must stay below 2^62, and q must not be 0.
 */
std::int64_t roundQuotientProduct(std::int64_t p, std::int64_t q, std::int64_t r);

/// round(p / q), halves to even, computed exactly.
std::int64_t roundQuotient(std::int64_t p, std::int64_t q);

namespace detail {
/// The emulation behind roundQuotientProduct, exposed so it can be checked on every platform.
std::int64_t emulatedQuotientProduct(std::int64_t p, std::int64_t q, std::int64_t r);
/// The long double evaluation (only meaningful where long double has a 64-bit significand).
std::int64_t nativeQuotientProduct(std::int64_t p, std::int64_t q, std::int64_t r);
} // namespace detail

} // namespace voxarel
