/*
 * Fits a mask to the screen in at most two proportional reductions, and tells whether the
 * resulting area can be drawn.
 */
#include "MaskArea.h"

#include "Rounding.h"

#include <algorithm>

namespace voxarel {

MaskArea maskAreaFor(Size maskSize, int tileW, bool reduce, Size screen) {
    MaskArea area{maskSize, false};
    const std::int64_t room = screen.width - tileW;
    if (!reduce || (maskSize.height <= screen.height && maskSize.width <= room))
        return area;
    // W0 is the mask's width; the first height is scaled from the mask's height.
    std::int64_t width = room;
    std::int64_t height =
        maskSize.width > 0 ? roundQuotientProduct(room, maskSize.width, maskSize.height) : 0;
    // A 2000 x 3000 mask with room 1000 and screen height 900 first becomes 1000 x 1500, then 600
    // x 900.
    if (screen.height < height) {
        const std::int64_t h1 = height;
        height = screen.height;
        width = roundQuotientProduct(screen.height, h1, width);
        area.reducedToHeight = true;
    }
    // A tile wider than the screen makes room negative; the area then ends at 0, which
    // maskAreaDrawable() refuses.
    area.size = Size{std::max<std::int64_t>(width, 0), std::max<std::int64_t>(height, 0)};
    return area;
}

bool maskAreaDrawable(Size area) {
    return area.width >= 1 && area.height >= 2;
}

} // namespace voxarel
