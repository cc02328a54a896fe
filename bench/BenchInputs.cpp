#include "BenchInputs.h"

#include <algorithm>
#include <cmath>

QImage smoothBlobs(int w, int h) {
    QImage mask(w, h, QImage::Format_RGB32);
    const double centres[][3] = {{0.3, 0.3, 0.22}, {0.7, 0.35, 0.18}, {0.5, 0.72, 0.25}};
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double depth = 0;
            for (const auto& c : centres) {
                const double d = std::hypot(x - c[0] * w, y - c[1] * h) / (c[2] * w);
                if (d < 1)
                    depth = std::max(depth, std::sqrt(1 - d * d));
            }
            const int v = int(std::lround(depth * 255));
            line[x] = qRgb(v, v, v);
        }
    }
    return mask;
}

QImage noiseTile(int side) {
    QImage tile(side, side, QImage::Format_RGB32);
    unsigned seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            seed = seed * 1103515245u + 12345u;
            tile.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    return tile;
}
