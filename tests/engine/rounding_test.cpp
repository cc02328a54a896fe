/*
 * Pins down the rounding of p / q * r and of plain quotients to whole numbers, with halves going
 * to the even neighbour. Hand-picked cases run through both roundQuotientProduct and its
 * emulation, and the emulation is then compared with native long double arithmetic over many
 * inputs where that type has a 64-bit significand.
 */
#include "Rounding.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <random>
#include <string>

using namespace voxarel;

struct RoundCase {
    std::int64_t p, q, r, expected;
};

/// "23_40_100" (p, q and r; a minus sign as "minus"): the case in a test name.
std::string caseName(const RoundCase& c) {
    // Test names cannot hold a minus sign, so {-3, 2, 1} becomes "minus3_2_1".
    const auto number = [](std::int64_t v) {
        return v < 0 ? "minus" + std::to_string(-v) : std::to_string(v);
    };
    return number(c.p) + "_" + number(c.q) + "_" + number(c.r);
}

// gtest finds this overload through the argument's type and uses it to print a failing case.
void PrintTo(const RoundCase& c, std::ostream* out) {
    *out << "round(" << c.p << " / " << c.q << " * " << c.r << ") = " << c.expected;
}

class RoundQuotientProduct : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundQuotientProduct, GivesExtendedPrecisionResult) {
    const RoundCase c = GetParam();
    // 23 / 40 * 100 is exactly 57.5, which goes to the even 58; an intermediate result slightly
    // too low would give 57.
    EXPECT_EQ(roundQuotientProduct(c.p, c.q, c.r), c.expected);
    EXPECT_EQ(detail::emulatedQuotientProduct(c.p, c.q, c.r), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Witnesses, RoundQuotientProduct,
    ::testing::Values(RoundCase{23, 40, 100, 58}, // 57 in double precision
                      RoundCase{1, 3, 100, 33}, RoundCase{2, 3, 100, 67}, RoundCase{1, 2, 1, 0},
                      RoundCase{3, 2, 1, 2}, RoundCase{5, 2, 1, 2}, RoundCase{-3, 2, 1, -2},
                      RoundCase{7, -2, 1, -4}, RoundCase{113, 435, 145, 38},
                      RoundCase{145, 300, 1, 0},
                      RoundCase{113, 32770, 145, 0}, // 1 x 226 preview: 0.5 to even
                      RoundCase{924, 500, 2000, 3696}, RoundCase{768, 3696, 924, 192},
                      RoundCase{768, 769, 924, 923}, RoundCase{0, 7, 9, 0}),
    [](const auto& p) { return caseName(p.param); });

TEST(Rounding, EmulationMatchesLongDoubleWhereItIsExtended) {
    if constexpr (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "long double is not the 64-bit-significand type here";
    for (std::int64_t yMax = 1; yMax <= 1200; ++yMax)
        for (std::int64_t y = 0; y <= yMax; ++y)
            ASSERT_EQ(detail::emulatedQuotientProduct(y, yMax, 100),
                      detail::nativeQuotientProduct(y, yMax, 100))
                << y << "/" << yMax;
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::int64_t> value(0, 1 << 20);
    for (int i = 0; i < 300000; ++i) {
        // Adding 1 to q keeps the divisor from being zero.
        const std::int64_t p = value(random), q = value(random) + 1, r = value(random);
        ASSERT_EQ(detail::emulatedQuotientProduct(p, q, r), detail::nativeQuotientProduct(p, q, r))
            << p << "/" << q << "*" << r;
    }
}

TEST(Rounding, RoundQuotientIsExactHalvesToEven) {
    EXPECT_EQ(roundQuotient(399, 2), 200); // 199.5
    EXPECT_EQ(roundQuotient(579, 2), 290); // 289.5
    EXPECT_EQ(roundQuotient(41, 2), 20);   // 20.5
    EXPECT_EQ(roundQuotient(103, 2), 52);  // 51.5
    // -2.5 lies between -3 and -2 and goes to the even -2.
    EXPECT_EQ(roundQuotient(-5, 2), -2);
    EXPECT_EQ(roundQuotient(7, 3), 2);
    EXPECT_EQ(roundQuotient(8, 3), 3);
}
