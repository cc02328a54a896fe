#pragma once

#include "Geometry.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace voxarel {

/**
 * What any picture file may claim before it is refused, one set for every reader. A header is
 * checked against it completely before anything is allocated: each side first, then the
 * products in checked 64-bit arithmetic, then these limits, then (for a file of known size)
 * what its data could possibly hold. A read then counts what it will hold itself (see
 * holdingProblem()): the same picture may be too large to hold as 32-bit pixels and still be
 * read as depths, or reduced.
 */
struct PictureLimits {
    /// The largest width or height: the engine's sizes are ints.
    std::int64_t largestSide = std::numeric_limits<std::int32_t>::max();
    /// The most pixels a picture may have. Every read goes through all of them, reduced or not,
    /// and a run-length BMP of a few bytes may claim any size: this bounds the time a read
    /// takes, and keeps the sums of a reduction exact. At one byte a pixel, the depths of the
    /// largest picture take largestDecodedBytes.
    std::uint64_t largestPixels = std::uint64_t(1) << 34;
    /// The most bytes one read may hold: 4 a pixel for the pixels of a picture, 1 for its depths.
    /// A reduced read holds the small picture and a few rows of the large one.
    std::uint64_t largestDecodedBytes = std::uint64_t(1) << 34;
    /// The largest ancillary PNG chunk (text, profiles and the like) kept in memory.
    std::size_t largestPngChunk = std::size_t(16) << 20;
    /// All ancillary PNG chunks kept in memory together.
    std::size_t pngChunkCache = std::size_t(64) << 20;
    /// The most bytes a stream skips between a BMP's headers and palette and its pixel data.
    /// Writers leave no gap, or a few bytes of alignment, or at most a colour profile, which
    /// 16 MB holds with room to spare. A stream cannot seek: an offset further on would be
    /// read through, from an endless pipe for as long as the offset says (up to 4 GB).
    std::uint64_t longestBmpGap = std::uint64_t(16) << 20;
    /// The longest text header (Netpbm and PAM, comments included).
    std::size_t longestHeaderText = std::size_t(64) << 10;
    /// The most bytes one byte of deflate data can inflate to (zlib's bound is about 1032).
    std::uint64_t deflateExpansion = 1032;
};

/// The limits every reader applies: the defaults above, unless a program sets others before it
/// reads anything (the fuzz target does, so that each input stays quick).
PictureLimits& pictureLimits();

/// a * b, or false when the product leaves 64 bits.
[[nodiscard]] inline bool checkedProduct(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        return false;
    out = a * b;
    return true;
}

/**
 * Why a picture of width x height cannot be read at all, or empty: each side against the
 * limits first, then the number of pixels. The words are a reader's reason ("it is too large
 * (...)").
 */
std::string sizeProblem(std::int64_t width, std::int64_t height,
                        const PictureLimits& limits = pictureLimits());

/**
 * Why a read that holds rows whole rows of a picture of this size, bytesPerPixel bytes a
 * pixel, cannot be done, or empty: "it is too large (...)", in the picture's own size.
 */
std::string holdingProblem(Size picture, std::int64_t rows, std::uint64_t bytesPerPixel,
                           const PictureLimits& limits = pictureLimits());

/// The reason for a read that came to the end of the file before what it needed.
inline constexpr const char* TruncatedReason = "the file is truncated";

/// The reason for a file that ends before the picture its header promises.
std::string truncatedProblem(std::int64_t width, std::int64_t height);

} // namespace voxarel
