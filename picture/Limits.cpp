/*
 * Holds the limits the readers share and words the reasons for refusing a picture's size or a
 * short file.
 */
#include "Limits.h"

#include "Geometry.h"

namespace voxarel {

PictureLimits& pictureLimits() {
    // A single object, so a change made through the reference reaches later calls.
    static PictureLimits limits;
    return limits;
}

std::string sizeProblem(std::int64_t width, std::int64_t height, const PictureLimits& limits) {
    if (width < 1 || height < 1)
        return "its header gives an invalid size of " + sizeText(width, height);
    const std::string tooLarge = "it is too large (" + sizeText(width, height) + ")";
    if (width > limits.largestSide || height > limits.largestSide)
        return tooLarge;
    // With the defaults, 65536 x 65536 takes exactly 2^34 bytes and passes; one more column is
    // refused.
    std::uint64_t pixels = 0, bytes = 0;
    if (!checkedProduct(std::uint64_t(width), std::uint64_t(height), pixels) ||
        !checkedProduct(pixels, 4, bytes) || bytes > limits.largestDecodedBytes)
        return tooLarge;
    return {};
}

std::string truncatedProblem(std::int64_t width, std::int64_t height) {
    return "the file is truncated (its header promises " + sizeText(width, height) + ")";
}

} // namespace voxarel
