#include "JobSteps.h"

#include "Rounding.h"
#include "Synthesis.h"

#include <algorithm>

namespace voxarel {

bool tileWidthAccepted(int tileWidth) {
    return tileWidth >= MinTileWidth && tileWidth <= MaxTileWidth;
}

std::optional<int> parseLevel(const QString& text) {
    for (int level = MinLevel; level <= MaxLevel; ++level)
        if (text == QString::number(level))
            return level;
    return std::nullopt;
}

MaskArea maskAreaFor(QSize maskSize, int tileW, bool reduce, QSize screen) {
    MaskArea area{maskSize, false};
    const int room = screen.width() - tileW;
    if (!reduce || (maskSize.height() <= screen.height() && maskSize.width() <= room))
        return area;
    // W0 is the mask's width; the first height is scaled from the mask's height.
    int width = room;
    int height = maskSize.width() > 0
                     ? int(roundQuotientProduct(room, maskSize.width(), maskSize.height()))
                     : 0;
    if (screen.height() < height) {
        const int h1 = height;
        height = screen.height();
        width = int(roundQuotientProduct(screen.height(), h1, width));
        area.reducedToHeight = true;
    }
    area.size = QSize(std::max(width, 0), std::max(height, 0));
    return area;
}

bool maskAreaDrawable(QSize area) {
    return area.width() >= 1 && area.height() >= 2;
}

bool ensureWorkingSurface(Surface& work, int xMax, int yMax) {
    if (!work.isNull() && work.width() > xMax && work.height() > yMax)
        return true;
    const int width = std::max({WorkingSurfaceSide, xMax + 1, work.width()});
    const int height = std::max({WorkingSurfaceSide, yMax + 1, work.height()});
    work = Surface(); // let the old bitmap go before asking for the new one
    work = Surface::blank(width, height);
    return !work.isNull();
}

MarkCentres markCentres(int xMax, int tileW) {
    // xMax / 2 - tileW / 2 is exact in binary floating point, so rounding the sum of halves
    // equals the extended-precision expression.
    return {int(roundQuotient(std::int64_t(xMax) - tileW, 2)),
            int(roundQuotient(std::int64_t(xMax) + tileW, 2))};
}

void drawConvergenceMarks(Surface& work, int xMax, int yMax, int tileW) {
    work.setPen(Black, 2);
    const MarkCentres c = markCentres(xMax, tileW);
    work.ellipse(Box{c.left - 7, yMax - 70, c.left + 7, yMax - 57});
    work.ellipse(Box{c.right - 7, yMax - 70, c.right + 7, yMax - 57});
}

QImage finishedArea(const Surface& work, int xMax, int yMax) {
    if (xMax <= 0 || yMax <= 0)
        return QImage();
    if (xMax > work.width() || yMax > work.height())
        return QImage();
    const QImage& image = work.image();
    return QImage(image.constBits(), xMax, yMax, image.bytesPerLine(), image.format());
}

} // namespace voxarel
