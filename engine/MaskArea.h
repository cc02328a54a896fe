#pragma once

#include "Geometry.h"

namespace voxarel {

/// The mask area a mask is drawn in.
struct MaskArea {
    Size size;                    ///< W x H
    bool reducedToHeight = false; ///< the second reduction ran: the caption carries the suffix
};

/**
 * The mask area for a mask of maskSize and a tile tileW wide. Without reduce, or when the mask
 * fits (height within the screen, width within the screen less the tile), it is the mask's own
 * size. Otherwise the width becomes the screen width less the tile and the height follows in
 * proportion; if that is taller than the screen, the height becomes the screen height and the
 * width follows again. The arithmetic is 64-bit, so no size wraps around.
 */
MaskArea maskAreaFor(Size maskSize, int tileW, bool reduce, Size screen);

/// True when a mask area gives a picture: at least 1 column and 2 rows.
bool maskAreaDrawable(Size area);

} // namespace voxarel
