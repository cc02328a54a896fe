#pragma once

#include "DepthMap.h"
#include "DrawSettings.h"
#include "Result.h"
#include "RowDrawer.h"
#include "Surface.h"

namespace voxarel {

/// The most times a row may be oversampled, and a tile magnified.
inline constexpr int MaxOversample = 8;
inline constexpr int MaxMagnify = 8;

/**
 * The rows of the stereogram of the mask area (the top-left W x H depths of mask) with tile,
 * drawn as settings say: the method, the oversampling, cross-eyed, the linked method's planes,
 * where the marks go, the tile's magnification and random dots. Default settings give
 * RowSynthesis itself. The tile and the mask must outlive the drawer; a magnified tile is the
 * drawer's own.
 *
 * Refused, with a message that says why: a tile that is not 30 to 256 pixels wide once
 * magnified, a level not 1 to 10, an oversampling or a magnification not 1 to 8, planes
 * with the shifted method or planes not 1 <= near <= far <= 2048, an area smaller than the
 * method draws (1 x 2 for the shifted method, 1 x 1 for the linked one) or larger than the
 * mask, and rows too wide to oversample (2^31 pixels or more).
 */
Result<RowDrawerPtr> makeRowDrawer(const Surface& tile, const DepthMap& mask, int W, int H,
                                   const DrawSettings& settings);

} // namespace voxarel
