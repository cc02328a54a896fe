#pragma once

#include "DepthMap.h"
#include "DrawSettings.h"
#include "Result.h"
#include "Surface.h"

#include <cstdint>
#include <functional>

namespace voxarel {

/**
 * Finds the periods a single-image stereogram repeats at, from up to 256 places on each of up
 * to 16 rows spread over it: at each, the pair cost of revealPeriods() for every period from 4
 * pixels to two thirds of the width (at most 2048). Where the best costs at most a quarter of
 * the mean, the place repeats, at the shortest period that costs about as little (not at a
 * multiple of it). The periods found at more than 1 in 300 of those places, within a factor of
 * two of the one found most often, give the range: the shortest, and the longest shorter than
 * twice it. Refused, with the reason as a phrase
 * ("nothing in it repeats along its rows: ..."), when nothing repeats.
 */
Result<Planes> findPlanes(const PixelView& picture);

/// Receives one row of revealed periods: periods[x] in pixels, to a fraction, and matched[x]
/// 1 where the picture repeats around x, 0 where the period was filled in from the row.
using RevealedRow = std::function<void(int y, const float* periods, const std::uint8_t* matched)>;

/**
 * Reads the depth back out of a single-image stereogram: for each pixel x, the period p at
 * which the pair x - floor(p / 2), x - floor(p / 2) + p matches best, so that each pair's
 * depth lies at the pair's midpoint. Periods are tried from near - 1 to far + 1; a pair's cost
 * is the sum of the absolute differences of red, green and blue over the 3 x 3 pairs around it
 * (edge rows repeated), and the best whole period is refined to a fraction by fitting a V to
 * its cost and its neighbours' (the cost of random dots grows with the distance to the true
 * period). A pixel matches when its best cost is at most a third of its mean cost over the
 * periods; where none does (a surface one eye cannot see, or a pair past the picture's edge),
 * it takes the farther of the nearest matched periods either side of it in its row, as eyes
 * give such places to the background, or the far period when the row has none. Rows go to
 * every core; each row is handed over once, in no particular order, from any thread.
 */
void revealPeriods(const PixelView& picture, Planes planes, const RevealedRow& take);

/// The revealed depth of every pixel, 255 (far - p) / (far - near) rounded and held to 0 .. 255:
/// white nearest, as the linked method draws it.
DepthMap revealDepths(const PixelView& picture, Planes planes);

} // namespace voxarel
