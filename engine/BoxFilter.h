#pragma once

#include "Result.h"
#include "Surface.h"

#include <cstdint>
#include <functional>
#include <string>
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
    /// The reduced picture.
    Surface finish() const;

private:
    int sourceWidth_, sourceHeight_, width_, height_;
    Coverage across_, down_;
    std::vector<std::uint64_t> sums_; ///< red, green and blue sums of every target pixel
    std::vector<std::uint64_t> rowSums_;
};

/// Receives a picture row: its number (0 is the top) and its pixels.
using RowConsumer = std::function<void(int y, const Pixel* row)>;

/**
 * A picture of sourceWidth x sourceHeight shrunk to at most width x height (never grown)
 * from its rows as decode hands them to its consumer, each once, in any order. decode returns
 * empty, or the reason it failed, which becomes the failure's message.
 */
Result<Surface> reduceRows(int sourceWidth, int sourceHeight, int width, int height,
                           const std::function<std::string(const RowConsumer&)>& decode);

} // namespace voxarel
