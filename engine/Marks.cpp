#include "Marks.h"

#include "Rounding.h"

namespace voxarel {

MarkCentres markCentres(int xMax, int tileW) {
    // xMax / 2 -+ tileW / 2 is exact in binary floating point, so rounding the sum of halves
    // equals the extended-precision expression.
    return {int(roundQuotient(std::int64_t(xMax) - tileW, 2)),
            int(roundQuotient(std::int64_t(xMax) + tileW, 2))};
}

MarkPlacement markPlacement(int xMax, int yMax, int tileW) {
    const MarkCentres c = markCentres(xMax, tileW);
    const int top = yMax - 70, bottom = yMax - 57;
    return {Box{c.left - 7, top, c.left + 7, bottom}, Box{c.right - 7, top, c.right + 7, bottom}};
}

void drawConvergenceMarks(Surface& work, const MarkPlacement& marks, int firstRow,
                          int firstColumn) {
    work.setPen(Black, 2);
    for (const Box& box : {marks.left, marks.right})
        work.ellipse(Box{box.left - firstColumn, box.top - firstRow, box.right - firstColumn,
                         box.bottom - firstRow});
}

} // namespace voxarel
