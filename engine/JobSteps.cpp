/*
 * Settles the job's numbers: which tiles, levels and mask areas are usable, how large the mask is
 * drawn and where the marks go. The functions share no state; maskAreaFor() can return an empty
 * area, so its result needs maskAreaDrawable().
 */
#include "JobSteps.h"

#include "Rounding.h"
#include "Synthesis.h"

#include <algorithm>
#include <string>

namespace voxarel {

bool tileWidthAccepted(std::int64_t tileWidth) {
    return tileWidth >= MinTileWidth && tileWidth <= MaxTileWidth;
}

std::optional<int> parseLevel(std::string_view text) {
    for (int level = MinLevel; level <= MaxLevel; ++level)
        if (text == std::to_string(level))
            return level;
    return std::nullopt;
}

MaskArea maskAreaFor(Size maskSize, int tileW, bool reduce, Size screen) {
    MaskArea area{maskSize, false};
    const std::int64_t room = screen.width - tileW;
    if (!reduce || (maskSize.height <= screen.height && maskSize.width <= room))
        return area;
    // W0 is the mask's width; the first height is scaled from the mask's height.
    std::int64_t width = room;
    std::int64_t height =
        maskSize.width > 0 ? roundQuotientProduct(room, maskSize.width, maskSize.height) : 0;
    // A 2000 x 1000 mask, tile 100, screen 1100 x 400: the width becomes 1000 and the height 500,
    // too tall, so the area ends as 800 x 400.
    if (screen.height < height) {
        const std::int64_t h1 = height;
        height = screen.height;
        width = roundQuotientProduct(screen.height, h1, width);
        area.reducedToHeight = true;
    }
    // A tile wider than the screen makes room negative; the area is then empty, not negative.
    area.size = Size{std::max<std::int64_t>(width, 0), std::max<std::int64_t>(height, 0)};
    return area;
}

bool maskAreaDrawable(Size area) {
    return area.width >= 1 && area.height >= 2;
}

MarkCentres markCentres(int xMax, int tileW) {
    // xMax / 2 -+ tileW / 2 is exact in binary floating point, so rounding the sum of halves
    // equals the extended-precision expression.
    return {int(roundQuotient(std::int64_t(xMax) - tileW, 2)),
            int(roundQuotient(std::int64_t(xMax) + tileW, 2))};
}

void drawConvergenceMarks(Surface& work, int xMax, int yMax, int tileW, int firstRow,
                          int firstColumn) {
    work.setPen(Black, 2);
    const MarkCentres c = markCentres(xMax, tileW);
    // With yMax 400 and a band starting at row 320, the marks span 10 to 23 in the band.
    const int top = yMax - 70 - firstRow, bottom = yMax - 57 - firstRow;
    const int left = c.left - firstColumn, right = c.right - firstColumn;
    work.ellipse(Box{left - 7, top, left + 7, bottom});
    work.ellipse(Box{right - 7, top, right + 7, bottom});
}

} // namespace voxarel
