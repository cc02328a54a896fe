#pragma once

#include "Surface.h"

#include <cstdint>
#include <vector>

namespace voxarel {

/**
 * How the pixels of a line of `source` pixels fall on a line of `target` pixels laid over the
 * same length: for each target pixel, the source pixels it covers and how much of each, in
 * units where a source pixel is `target` long and a target pixel `source` long. Every target
 * pixel's weights add up to `source`.
 */
struct Coverage {
    Coverage(int source, int target);

    std::vector<int> first;           ///< first source pixel of each target pixel
    std::vector<int> count;           ///< how many source pixels it covers
    std::vector<std::int64_t> weight; ///< their overlaps, target after target
    std::vector<std::size_t> offset;  ///< where each target's overlaps start in weight
};

/**
 * Shrinks a picture to width x height, each target pixel the mean of the source area it covers,
 * taking the source rows one at a time in any order: only the small picture's sums are held,
 * never the source picture.
 */
class PixelReducer {
public:
    PixelReducer(int sourceWidth, int sourceHeight, int width, int height);

    /// Adds source row y (sourceWidth pixels); each row once.
    void addRow(int y, const Pixel* row);
    /// The reduced picture; null when the memory cannot be had.
    Surface finish() const;

private:
    int sourceWidth_, sourceHeight_, width_, height_;
    Coverage across_, down_;
    std::vector<std::uint64_t> sums_; ///< red, green and blue sums of every target pixel
    std::vector<std::uint64_t> rowSums_;
};

} // namespace voxarel
