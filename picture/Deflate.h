#pragma once

#include "PixelMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace voxarel {

/**
 * A quick deflate compressor (RFC 1951) for the rows of a PNG file, one a thread.
 *
 * Each call compresses its bytes on their own, as raw deflate blocks: no match reaches back
 * before them, so calls for the consecutive pieces of a stream can run on any threads and
 * their outputs joined in order make one valid stream. A call ends with an empty stored block
 * on a byte boundary, as a zlib sync flush does, or with the final block when last.
 *
 * The parse is greedy: at each byte the distance of the last match is tried first (a picture
 * drawn from a repeated tile repeats at a distance that changes seldom, and then mostly by one
 * pixel of three bytes), then that distance one pixel shorter and one longer, then one entry
 * of a hash table of four-byte strings. Each block is coded with Huffman codes built for it, or
 * stored when that is smaller, so the output never exceeds the input by more than a few bytes
 * a block.
 */
class Deflater {
public:
    /// Hash positions count from firstPosition; they are 32-bit, and the table is cleared
    /// before they would wrap. Tests start them near the top to see them wrap.
    explicit Deflater(std::uint32_t firstPosition = 1);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    /// The most bytes compress() writes for size bytes of input.
    static std::size_t bound(std::size_t size);

    /// Compresses size bytes of data into out, replacing what it held; the bytes written.
    /// Throws OutOfMemory.
    std::size_t compress(const std::uint8_t* data, std::size_t size, bool last, WorkBuffer& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

/**
 * The lengths of a prefix code for freq[0 .. n) (n at most 286), none longer than limit,
 * which must allow a balanced code (9 bits for 286 symbols, 5 for deflate's 19 code length
 * symbols); symbols of frequency 0 get none. At least two frequencies must be non-zero; the
 * code is then complete. The code is the optimal (Huffman) one when that fits the limit;
 * otherwise the frequencies are halved until it does, which gives a code a little longer than
 * the optimal length-limited one. The codes of a deflate block.
 */
void prefixCodeLengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* lengths);

} // namespace voxarel
