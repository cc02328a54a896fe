/*
 * Default piecewise drawing: the whole row goes into a buffer reused per thread, then slices of it
 * are passed on.
 */
#include "RowDrawer.h"

#include <algorithm>
#include <vector>

namespace voxarel {

void RowDrawer::drawRowInPieces(int y, int columns, int piece, const PieceSink& take) const {
    thread_local std::vector<Pixel> row;
    row.resize(std::size_t(rowPixels()));
    drawRow(y, row.data());
    columns = std::min(columns, rowPixels());
    // piece must be positive, or x never advances.
    for (int x = 0; x < columns; x += piece)
        take(x, row.data() + x, std::min(piece, columns - x));
}

} // namespace voxarel
