// Fuzz target for the PNG encoder's deflate compressor: any bytes, cut into segments where the
// input's first bytes say, each segment compressed on its own and the outputs joined, as the
// encoder joins its segments. zlib must give the bytes back, and no output may pass the bound
// the compressor promises. The first byte also picks where the hash positions start, so that
// their wrapping past 32 bits is tried too.
// Built as a libFuzzer target with clang; every build also replays the checked-in corpus
// (corpus-deflate/) through the same function (fuzz_replay.cpp).

#include "Deflate.h"
#include "RawInflate.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // Byte 0: the number of cuts (low three bits) and where the positions start (the rest);
    // then a byte for each cut, which says how far along the rest it falls.
    const int cuts = data[0] & 7;
    const std::uint32_t first =
        data[0] >> 3 == 0 ? 1 : 0xFFFFFFFFu - (std::uint32_t(data[0] >> 3) << 14);
    if (size < std::size_t(1 + cuts))
        return 0;
    const std::uint8_t* cutBytes = data + 1;
    const std::uint8_t* payload = data + 1 + cuts;
    const std::size_t bytes = size - 1 - std::size_t(cuts);
    std::vector<std::size_t> ends;
    for (int i = 0; i < cuts; ++i)
        ends.push_back(bytes * cutBytes[i] / 256);
    ends.push_back(bytes);
    voxarel::Deflater deflater(first);
    voxarel::WorkBuffer out;
    std::vector<std::uint8_t> stream;
    std::size_t from = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::size_t to = std::max(from, ends[i]);
        const std::size_t n =
            deflater.compress(payload + from, to - from, i + 1 == ends.size(), out);
        if (n > voxarel::Deflater::bound(to - from))
            std::abort();
        stream.insert(stream.end(), out.data(), out.data() + n);
        from = to;
    }
    std::vector<std::uint8_t> back;
    if (!testing_support::inflateRaw(stream, bytes, back).empty() || back.size() != bytes ||
        !std::equal(back.begin(), back.end(), payload))
        std::abort();
    return 0;
}
