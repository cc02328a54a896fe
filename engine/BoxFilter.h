#pragma once

#include "DepthMap.h"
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

/**
 * Shrinks a depth map to width x height as its rows arrive, each target pixel the mean of the
 * source area it covers (partial pixels weighted by the part they cover), in exact integers.
 * The rows come in order, top first or bottom first; only two rows of sums are held, so a
 * reader can shrink a picture while decoding it, and the result does not depend on the order.
 */
class DepthReducer {
public:
    /// Writes into target (width x height); bottomUp: the source's last row comes first.
    DepthReducer(int sourceWidth, int sourceHeight, DepthMap& target, bool bottomUp = false);

    /// Adds the next source row (sourceWidth depths).
    void addRow(const std::uint8_t* row);

private:
    int sourceWidth_, sourceHeight_, width_, height_;
    DepthMap& target_;
    bool bottomUp_;
    Coverage across_;
    std::vector<std::uint64_t> rowSums_; ///< the current source row's sums across
    std::vector<std::uint64_t> sums_;    ///< the target row being filled
    int rowsDone_ = 0;                   ///< target rows finished
    std::int64_t filled_ = 0;            ///< how much of that row is covered, in units of 1/height
};

/// Receives a picture row: its number (0 is the top) and its pixels.
using RowConsumer = std::function<void(int y, const Pixel* row)>;
/// Receives a row of depths: its number (0 is the top) and its depths.
using DepthRowConsumer = std::function<void(int y, const std::uint8_t* row)>;

/**
 * A picture of sourceWidth x sourceHeight shrunk to at most width x height (never grown)
 * from its rows as decode hands them to its consumer, each once, in any order. decode returns
 * empty, or the reason it failed, which becomes the failure's message.
 */
Result<Surface> reduceRows(int sourceWidth, int sourceHeight, int width, int height,
                           const std::function<std::string(const RowConsumer&)>& decode);

} // namespace voxarel
