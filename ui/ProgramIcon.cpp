#include "ProgramIcon.h"

#include "Drawing.h"
#include "EngineBridge.h"
#include "Surface.h"

#include <QPainter>

#include <algorithm>

QImage programIconImage(int side) {
    side = std::max(side, 40);
    // A real stereogram in miniature: a random-dot tile shifted where a square is raised.
    const int tileW = 30;
    voxarel::Surface tile = voxarel::Surface::allocate(tileW, side);
    unsigned seed = 2026;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < tileW; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int v = int((seed >> 16) & 0xFF);
            tile.setPixel(x, y, voxarel::makeColour(40 + v / 2, 90 + v / 3, 160 + v / 4));
        }
    const int maskW = side - tileW + 1;
    voxarel::DepthMap mask = voxarel::DepthMap::allocate(maskW, side + 1);
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x < maskW; ++x) {
            const bool raised = x >= maskW / 4 && x < maskW / 4 + maskW / 2 && y >= side / 4 &&
                                y < side / 4 + side / 2;
            mask.row(y)[x] = raised ? 255 : 0;
        }
    voxarel::SurfaceSink picture;
    voxarel::DrawSettings settings;
    settings.level = 5;
    if (!voxarel::draw({tile, mask}, settings, picture))
        return QImage(); // the window keeps the platform's icon
    QImage icon = toQImage(picture.take()).copy();
    QPainter p(&icon);
    p.setPen(QPen(QColor(20, 20, 40), 2));
    p.drawRect(1, 1, side - 2, side - 2);
    return icon;
}

QIcon programIcon() {
    // Drawn once at full size; the small sizes are scaled from it, since the tile alone is
    // 30 pixels wide.
    const QImage full = programIconImage(64);
    QIcon icon;
    for (int side : {16, 32, 48})
        icon.addPixmap(QPixmap::fromImage(
            full.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    icon.addPixmap(QPixmap::fromImage(full));
    return icon;
}
