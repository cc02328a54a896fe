#pragma once

#include "Geometry.h"
#include "Surface.h"

#include <optional>
#include <string_view>

namespace voxarel {

bool tileWidthAccepted(std::int64_t tileWidth);

/// The level for a level text "1" to "10", exactly as written; nothing otherwise.
std::optional<int> parseLevel(std::string_view text);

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

struct MarkCentres {
    int left = 0;
    int right = 0;
};
/// Centres of the two convergence marks: round(xMax / 2 -+ tileW / 2), halves to even.
MarkCentres markCentres(int xMax, int tileW);
/// Draws the two convergence marks with a black pen 2 wide and the surface's brush. The
/// surface's pixel (0, 0) is the picture's (firstColumn, firstRow): a band of rows, or any part
/// of the picture, gets its part of the marks.
void drawConvergenceMarks(Surface& work, int xMax, int yMax, int tileW, int firstRow = 0,
                          int firstColumn = 0);

} // namespace voxarel
