#pragma once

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

/// The marks of a picture of the default drawing: centred on markCentres(), 14 pixels wide,
/// rows yMax - 70 to yMax - 57.
MarkPlacement markPlacement(int xMax, int yMax, int tileW);

/// Draws the two marks with a black pen 2 wide and the surface's brush. The surface's pixel
/// (0, 0) is the picture's (firstColumn, firstRow): any part of the picture gets its part of
/// the marks.
void drawConvergenceMarks(Surface& work, const MarkPlacement& marks, int firstRow = 0,
                          int firstColumn = 0);

} // namespace voxarel
