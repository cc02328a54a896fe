#include "ProgramIcon.h"

#include "Surface.h"
#include "Synthesis.h"

#include <QPainter>

#include <algorithm>

QImage programIconImage(int side) {
    side = std::max(side, 40);
    // A real stereogram in miniature: a random-dot tile shifted where a square is raised.
    const int tileW = 30;
    QImage tile(tileW, side, QImage::Format_RGB32);
    unsigned seed = 2026;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < tileW; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int v = int((seed >> 16) & 0xFF);
            tile.setPixel(x, y, qRgb(40 + v / 2, 90 + v / 3, 160 + v / 4));
        }
    const int maskW = side - tileW + 1;
    QImage mask(maskW, side + 1, QImage::Format_RGB32);
    mask.fill(Qt::black);
    QPainter(&mask).fillRect(maskW / 4, side / 4, maskW / 2, side / 2, Qt::white);
    voxarel::Surface work = voxarel::Surface::blank(side + 1, side + 1);
    voxarel::synthesize(voxarel::Surface(tile), voxarel::DepthMap::fromImage(mask), maskW, side + 1,
                        5, work);
    QImage icon = work.image().copy(0, 0, side, side);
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
