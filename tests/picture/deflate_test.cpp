/*
 * Compresses generated inputs with a Deflater and checks the results by inflating them, by
 * comparing deflaters that start from different states, and by measuring the size against zlib's.
 * One table of generators feeds the three parameterised tests on DeflateCase, each of which
 * rebuilds its input from scratch. The second half runs prefixCodeLengths over tables of
 * frequencies and judges the lengths against huffmanCost, a separate plain Huffman construction.
 * The generators use fixed seeds, so a failure repeats from run to run.
 */
#include "Deflate.h"
#include "RawInflate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <queue>
#include <random>
#include <string>
#include <vector>

using namespace voxarel;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Case {
    const char* name;
    // A plain function pointer, so a lambda in the table can't capture anything.
    Bytes (*make)();
};

Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& v : b)
        v = std::uint8_t(random());
    return b;
}

/// Rows drawn as a stereogram draws them: random pixels repeated at a period that changes
/// every few pixels, each row starting with the tile's own row.
Bytes stereogramRows() {
    std::mt19937 random(7);
    Bytes b;
    for (int row = 0; row < 60; ++row) {
        // Rows 17 apart share a seed and so start with the same tile, which gives matches across
        // rows as well as within one.
        const Bytes tile = randomBytes(3 * 90, unsigned(row % 17));
        std::size_t start = b.size();
        b.push_back(0);
        b.insert(b.end(), tile.begin(), tile.end());
        int period = 90;
        for (int x = 90; x < 1500; ++x) {
            if (random() % 7 == 0)
                period = std::clamp(period + int(random() % 3) - 1, 60, 90);
            // The source is whole pixels back, so colour channels stay aligned. At x = 90 with
            // period 90 it is 270 bytes back, the tile's first byte; no period exceeds 90, so the
            // row's leading 0 is never copied.
            for (int c = 0; c < 3; ++c)
                b.push_back(b[b.size() - std::size_t(3 * period)]);
        }
        (void)start;
    }
    return b;
}

const Case cases[] = {
    {"empty", [] { return Bytes(); }},
    {"one_byte", [] { return Bytes{42}; }},
    {"three_bytes",
     [] {
         return Bytes{1, 2, 3};
     }},
    {"seven_equal_bytes", [] { return Bytes(7, 9); }},
    {"zeros", [] { return Bytes(300000, 0); }},
    // Incompressible: stored blocks, several of the largest size.
    {"random", [] { return randomBytes(200000, 1); }},
    // Repeats at exactly the longest distance deflate allows, and one byte beyond it.
    {"repeat_at_32768",
     [] {
         Bytes b = randomBytes(32768, 2);
         b.insert(b.end(), b.begin(), b.begin() + 20000);
         return b;
     }},
    {"repeat_at_32769",
     [] {
         Bytes b = randomBytes(32769, 3);
         b.insert(b.end(), b.begin(), b.begin() + 20000);
         return b;
     }},
    {"stereogram_rows", stereogramRows},
    // Short repeats among random bytes: far more symbols than one block holds.
    {"many_symbols",
     [] {
         Bytes b = randomBytes(400000, 4);
         // Each step of 9 overwrites 5 bytes and leaves 4 random ones, so matches stay short and
         // literals keep coming between them. Starting at 64 keeps i - 40 inside the buffer.
         for (std::size_t i = 64; i + 5 < b.size(); i += 9)
             std::copy_n(b.begin() + std::ptrdiff_t(i - 40), 5, b.begin() + std::ptrdiff_t(i));
         return b;
     }},
    // Few distinct bytes in skewed proportions: long codes, which must be cut to 15 bits.
    {"skewed_literals",
     [] {
         std::mt19937 random(5);
         Bytes b(200000);
         // k counts the low one bits of the draw, so each value is about half as frequent as the
         // one before: low bits 0111 give k = 3 and the byte 18. The largest product, 240, still
         // fits a byte.
         for (auto& v : b) {
             unsigned r = random(), k = 0;
             while (k < 40 && (r & 1)) {
                 r >>= 1;
                 ++k;
             }
             v = std::uint8_t(k * 6);
         }
         return b;
     }},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class DeflateCase : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(DeflateCase, PiecesJoinedInflateToTheInput) {
    const Bytes input = GetParam().make();
    Deflater deflater;
    WorkBuffer out;
    for (const std::size_t pieces : {1, 3}) {
        Bytes stream;
        // Rounded up so that the pieces cover the input: 7 bytes in 3 pieces go as 3, 3 and 1.
        // Short inputs end in empty pieces, which must work too.
        const std::size_t step = input.size() / pieces + 1;
        for (std::size_t from = 0, i = 0; i < pieces; ++i, from += step) {
            // The inner min keeps the unsigned subtraction from wrapping once from has passed the
            // end: one byte in 3 pieces reaches from = 2.
            const std::size_t size = std::min(step, input.size() - std::min(from, input.size()));
            const std::uint8_t* data = size ? input.data() + from : nullptr;
            // The final flag is set on the last piece alone. The buffer is reused by the next
            // call, so its n bytes are appended to the stream first.
            const std::size_t n = deflater.compress(data, size, i + 1 == pieces, out);
            EXPECT_LE(n + 8, Deflater::bound(size));
            stream.insert(stream.end(), out.data(), out.data() + n);
        }
        Bytes back;
        ASSERT_EQ(testing_support::inflateRaw(stream, input.size(), back), "")
            << pieces << " pieces";
        // Compared as a bool so that a failure prints two sizes rather than hundreds of thousands
        // of bytes.
        EXPECT_TRUE(back == input)
            << pieces << " pieces: " << back.size() << " bytes back of " << input.size();
    }
}

TEST_P(DeflateCase, GivesTheSameBytesWhateverCameBefore) {
    const Bytes input = GetParam().make(), other = randomBytes(50000, 9);
    Deflater fresh, used;
    WorkBuffer a, b;
    const std::size_t n = fresh.compress(input.data(), input.size(), true, a);
    // Unrelated data, not marked final, fills the deflater's state; none of it may influence the
    // next call's output.
    for (int i = 0; i < 3; ++i)
        (void)used.compress(other.data(), other.size(), false, b);
    // The lengths must agree before the bytes are compared, since the comparison reads n bytes
    // from both buffers.
    ASSERT_EQ(used.compress(input.data(), input.size(), true, b), n);
    EXPECT_TRUE(std::equal(a.data(), a.data() + n, b.data()));
}

TEST_P(DeflateCase, GivesTheSameBytesWhereItsHashPositionsWrapAround) {
    // The positions start just below where they would leave 32 bits: the second and third
    // calls cross it. A position of before the wrap taken as within reach would read outside
    // the call's bytes, or match the wrong ones.
    const Bytes input = GetParam().make();
    const std::size_t third = input.size() / 3 + 1;
    Deflater fresh, nearTheTop(0xFFFFFFFFu - 32768 - std::uint32_t(third) - 1000);
    WorkBuffer a, b;
    // Both deflaters get the same pieces in the same order, so the starting position is their one
    // difference. An empty input makes no calls here.
    for (std::size_t from = 0; from < input.size(); from += third) {
        const std::size_t size = std::min(third, input.size() - from);
        const std::size_t n = fresh.compress(input.data() + from, size, false, a);
        ASSERT_EQ(nearTheTop.compress(input.data() + from, size, false, b), n) << from;
        EXPECT_TRUE(std::equal(a.data(), a.data() + n, b.data())) << from;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, DeflateCase, ::testing::ValuesIn(cases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Deflate, CompressesARepeatedPatternAsWellAsZlibsFastestLevel) {
    const Bytes input = stereogramRows();
    Deflater deflater;
    WorkBuffer out;
    const std::size_t ours = deflater.compress(input.data(), input.size(), true, out);
    // Holds the buffer's capacity going in and the compressed length coming out.
    uLongf theirs = compressBound(uLong(input.size()));
    Bytes zlibOut(theirs);
    ASSERT_EQ(compress2(zlibOut.data(), &theirs, input.data(), uLong(input.size()), 1), Z_OK);
    EXPECT_LE(ours, theirs + theirs / 10) << "ours " << ours << ", zlib's " << theirs;
}

namespace {

struct CodeCase {
    const char* name;
    std::vector<std::uint32_t> freq;
    int limit;
};

// For n = 5 this gives 1, 1, 2, 3, 5. Values fit 32 bits up to n = 47.
std::vector<std::uint32_t> fibonacci(int n) {
    std::vector<std::uint32_t> f{1, 1};
    while (int(f.size()) < n)
        f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    return f;
}

/// The bits of an unlimited Huffman code, and its longest code.
std::pair<std::uint64_t, int> huffmanCost(const std::vector<std::uint32_t>& freq) {
    using Node = std::pair<std::uint64_t, int>; // weight, depth below
    // Smallest weight first and, among equal weights, the shallowest subtree. That tie-break gives
    // the least depth an optimal code can have, which the test's strict comparison relies on.
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    for (const auto f : freq)
        if (f)
            queue.push({f, 0});
    std::uint64_t cost = 0;
    int deepest = 0;
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        // A merge puts every symbol below it one bit deeper, so the merged weights add up to the
        // code's total bits: 1, 1, 2 merge as 2 and then 4, and 1*2 + 1*2 + 2*1 is also 6.
        cost += a.first + b.first;
        deepest = std::max(a.second, b.second) + 1;
        queue.push({a.first + b.first, deepest});
    }
    // The last merge makes the root, so deepest is then the whole tree's. With fewer than two used
    // symbols both results are 0.
    return {cost, deepest};
}

const CodeCase codeCases[] = {
    // Fibonacci frequencies give the deepest tree: 24 levels for 25 symbols.
    {"fibonacci_limited_to_15", fibonacci(25), 15},
    {"fibonacci_limited_to_7", fibonacci(19), 7},
    {"fibonacci_that_fits", fibonacci(12), 15},
    {"one_common_many_rare",
     [] {
         std::vector<std::uint32_t> f(286, 1);
         // The common symbol outweighs the 285 others together, so it gets one bit and they share
         // the other branch, at 9 or 10 bits, within the limit.
         f[7] = 1u << 22;
         return f;
     }(),
     15},
    {"all_equal", std::vector<std::uint32_t>(286, 5), 15},
    {"two_symbols", {0, 0, 9, 0, 1}, 15},
    {"gaps",
     [] {
         std::vector<std::uint32_t> f(30, 0);
         for (std::size_t i = 0; i < f.size(); i += 3)
             f[i] = std::uint32_t(i * i + 1);
         return f;
     }(),
     15},
};

void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.name;
}

class PrefixCode : public ::testing::TestWithParam<CodeCase> {};

} // namespace

TEST_P(PrefixCode, IsCompleteWithinTheLimitAndOptimalWhereTheLimitAllows) {
    const CodeCase& c = GetParam();
    // The filler is neither 0 nor within any limit used here, so a length left unwritten fails the
    // checks below.
    std::vector<std::uint8_t> lengths(c.freq.size(), 0xEE);
    prefixCodeLengths(c.freq.data(), int(c.freq.size()), c.limit, lengths.data());
    // Kraft's sum, in units of 2^-limit: exactly 1 for a complete code.
    std::uint64_t kraft = 0, cost = 0;
    for (std::size_t s = 0; s < c.freq.size(); ++s) {
        if (c.freq[s] == 0) {
            EXPECT_EQ(lengths[s], 0) << "symbol " << s;
            continue;
        }
        // These two stop the test on failure because the shift below needs a length between 0 and
        // the limit.
        ASSERT_GE(lengths[s], 1) << "symbol " << s;
        ASSERT_LE(lengths[s], c.limit) << "symbol " << s;
        // With a limit of 15, a length of 3 adds 4096 of the 32768 units; two symbols of one bit
        // each add 16384 twice and fill the code.
        kraft += std::uint64_t(1) << (c.limit - lengths[s]);
        cost += std::uint64_t(c.freq[s]) * lengths[s];
    }
    EXPECT_EQ(kraft, std::uint64_t(1) << c.limit);
    const auto [optimal, deepest] = huffmanCost(c.freq);
    // A tree of 11 levels fits 15, so the cost must equal the optimum. One of 24 levels doesn't,
    // and a cost at or below the optimum would then mean that one of the two calculations is
    // wrong.
    if (deepest <= c.limit)
        EXPECT_EQ(cost, optimal);
    else
        EXPECT_GT(cost, optimal);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, PrefixCode, ::testing::ValuesIn(codeCases),
                         [](const auto& param) { return std::string(param.param.name); });
