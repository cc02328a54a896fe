#pragma once

#include "DrawSettings.h"
#include "Surface.h"

namespace voxarel {

struct MarkCentres {
    int left = 0;
    int right = 0;
};
/// Centres of the two convergence marks: round(xMax / 2 -+ tileW / 2), halves to even.
MarkCentres markCentres(int xMax, int tileW);

/// Where the two convergence marks of a picture go: an ellipse in each of two boxes of the
/// same rows. Boxes may reach past the picture; what lies outside is cut off.
struct MarkPlacement {
    Box left;
    Box right;
};

/**
 * Where the two marks of a picture width x height go when they stand separation pixels apart:
 * boxes 14 wide centred on markCentres(width, separation), on rows height - 70 to height - 58,
 * or at the top on rows 57 to 69, as far from the top edge as they are from the bottom one.
 * The default drawing's marks are those of its picture (width xMax, height yMax) with the
 * tile's width apart, at the bottom.
 */
MarkPlacement markPlacement(int width, int height, int separation, MarksAt at = MarksAt::Bottom);

/// Draws the two marks with a black pen 2 wide and the surface's brush. The surface's pixel
/// (0, 0) is the picture's (firstColumn, firstRow): any part of the picture gets its part of
/// the marks.
void drawConvergenceMarks(Surface& work, const MarkPlacement& marks, int firstRow = 0,
                          int firstColumn = 0);

} // namespace voxarel
