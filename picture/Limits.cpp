/*
 * Decides whether a picture's claimed dimensions are acceptable, returning an empty string for yes
 * and a reason otherwise. Both checks use the shared limits unless the caller passes its own.
 */
#include "Limits.h"

namespace voxarel {

PictureLimits& pictureLimits() {
    static PictureLimits limits;
    return limits;
}

std::string sizeProblem(std::int64_t width, std::int64_t height, const PictureLimits& limits) {
    if (width < 1 || height < 1)
        return "its header gives an invalid size of " + sizeText(width, height);
    const std::string tooLarge = "it is too large (" + sizeText(width, height) + ")";
    if (width > limits.largestSide || height > limits.largestSide)
        return tooLarge;
    std::uint64_t pixels = 0;
    // Sides can pass singly and fail together: 200,000 x 100,000 is 20,000,000,000 pixels, above
    // the default 2^34 (17,179,869,184).
    if (!checkedProduct(std::uint64_t(width), std::uint64_t(height), pixels) ||
        pixels > limits.largestPixels)
        return tooLarge;
    return {};
}

std::string holdingProblem(Size picture, std::int64_t rows, std::uint64_t bytesPerPixel,
                           const PictureLimits& limits) {
    std::uint64_t pixels = 0, bytes = 0;
    // Negatives are refused before the unsigned casts would make them huge. By default, 100,000 x
    // 100,000 passes at 1 byte a pixel but not at 4.
    if (picture.width < 0 || rows < 0 ||
        !checkedProduct(std::uint64_t(picture.width), std::uint64_t(rows), pixels) ||
        !checkedProduct(pixels, bytesPerPixel, bytes) || bytes > limits.largestDecodedBytes)
        return "it is too large (" + sizeText(picture.width, picture.height) + ")";
    return {};
}

std::string truncatedProblem(std::int64_t width, std::int64_t height) {
    return "the file is truncated (its header promises " + sizeText(width, height) + ")";
}

} // namespace voxarel
