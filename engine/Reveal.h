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
 * pixels to two thirds of the width (at most 2048). Where the tip of a dip in the cost (the V
 * through a period and its neighbours) costs at most a quarter of the mean, the place repeats,
 * at the shortest period whose tip costs about as little (not at a multiple of it). The
 * periods found at more than 1 in 300 of those places, within a factor of two of the one found
 * most often, give the range: the shortest, and the longest shorter than twice it. Refused,
 * with the reason as a phrase ("nothing in it repeats along its rows: ..."), when nothing
 * repeats.
 */
Result<Planes> findPlanes(const PixelView& picture);

/// Receives one row of revealed periods: periods[x] in pixels, to a fraction, and matched[x]
/// 1 where the picture repeats around x, 0 where the period was filled in.
using RevealedRow = std::function<void(int y, const float* periods, const std::uint8_t* matched)>;

/**
 * Reads the depth back out of a single-image stereogram: for each pixel x, the period p at
 * which the pair x - floor(p / 2), x - floor(p / 2) + p matches best, so that each pair's
 * depth lies at the pair's midpoint. Periods are tried from near - 1 to far + 1; a pair's cost
 * is the sum of the absolute differences of red, green and blue over the 3 x 3 pairs around it
 * (edge rows repeated), and the best whole period p is refined to p -+ c / (c + n), c its cost
 * and n the lower of its neighbours', towards that neighbour: the cost of dots grows with the
 * distance to the true period up to a pixel, and stays at chance's beyond.
 *
 * A pixel matches when the V through the best cost and its neighbours has its tip at most half
 * the mean cost and its own column of pairs is not much worse than the window's; the matches
 * are then decided by the majority of the 3 x 3 pixels around each, and a patch of fewer than
 * 32 matches (neighbours within a pixel of each other) is dropped as chance. Where nothing
 * matches, one eye alone sees the place, past the edge of a nearer surface, and eyes give it
 * to the surface behind: the farthest match, a pixel or more farther than the nearest matches
 * either side on its row, within (far - near) / 2 + 1 pixels around it; failing that, between
 * two surfaces on its row, the farther; and with the same surface either side (a gap between
 * two strokes) the nearest match around it farther than that surface. A hole of fewer than 32
 * pixels in the matches takes the mean of the matches either side on its row (or the farther,
 * between two surfaces). Rows are matched on every core; take() then gets each row once, in
 * order, on the calling thread. The picture is held whole: about 20 bytes a pixel besides it.
 */
void revealPeriods(const PixelView& picture, Planes planes, const RevealedRow& take);

/// The revealed depth of every pixel, 255 (far - p) / (far - near) rounded and held to 0 .. 255:
/// white nearest, as the linked method draws it.
DepthMap revealDepths(const PixelView& picture, Planes planes);

} // namespace voxarel
