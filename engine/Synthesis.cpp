#include "Synthesis.h"

#include "Rounding.h"

#include <array>
#include <cstring>

namespace voxarel {

SynthesisGeometry SynthesisGeometry::make(int tileW, int level, int W, int H) {
    SynthesisGeometry g;
    g.tileW = tileW;
    g.divisor = level + 2;
    g.maxShift = tileW / g.divisor;
    g.depthStep = g.maxShift > 0 ? 256 / g.maxShift : 0;
    g.xMax = W + tileW - 1;
    g.yMax = H - 1;
    return g;
}

int rowProgress(int y, int yMax) {
    if (yMax <= 0)
        return 100;
    return int(roundQuotientProduct(y, yMax, 100));
}

bool synthesize(const Surface& tile, const DepthMap& mask, int W, int H, int level, Surface& work,
                const ProgressSink& progress) {
    const int tileW = tile.width();
    const int tileH = tile.height();
    if (tileW < MinTileWidth || tileW > MaxTileWidth || tileH < 1 || level < MinLevel ||
        level > MaxLevel || W < 1 || H < 1 || mask.width() < W || mask.height() < H)
        return false;
    const SynthesisGeometry g = SynthesisGeometry::make(tileW, level, W, H);
    if (work.width() <= g.xMax || work.height() <= g.yMax)
        return false;

    // Shift of every blue value, built once; only the blue component of the mask counts.
    std::array<int, 256> shiftOf{};
    for (int b = 0; b < 256; ++b)
        shiftOf[b] = depthShift(b, g.maxShift, g.depthStep);

    // The surfaces share one 32-bit format, so a written pixel reads back unchanged and the
    // line buffer can hold the raw pixels.
    std::array<QRgb, 257> line{};
    int ty = 0;
    for (int y = 0; y <= g.yMax; ++y) {
        if (progress)
            progress(rowProgress(y, g.yMax));
        int S = 0;
        if (ty == tileH)
            ty = 0;
        QRgb* out = work.scanLine(y);
        const QRgb* tileRow = tile.scanLine(ty);
        const uchar* maskRow = mask.row(y);

        std::memcpy(out, tileRow, sizeof(QRgb) * std::size_t(tileW));
        std::memcpy(line.data(), tileRow, sizeof(QRgb) * std::size_t(tileW));

        int k = 0;
        for (int x = tileW; x <= g.xMax; ++x) {
            const int Z = shiftOf[maskRow[x - tileW]];
            if (Z == 0) {
                // The far plane: both writes land on x and the buffer entry stays as it is.
                out[x] = line[std::size_t(k)];
                S = 0;
                if (++k == tileW)
                    k = 0;
                continue;
            }
            if (S > Z) {
                for (int n = S - Z; n >= 1; --n) {
                    const int j = n > k ? k - n + tileW : k - n;
                    const int xx = x - n;
                    const QRgb c = line[std::size_t(j)];
                    out[xx - Z] = c;
                    out[xx] = c;
                    line[std::size_t(j < Z ? j - Z + tileW : j - Z)] = c;
                }
            }
            const QRgb col = line[std::size_t(k)];
            out[x - Z] = col;
            out[x] = col;
            line[std::size_t(k < Z ? k - Z + tileW : k - Z)] = col;
            S = Z;
            if (++k == tileW)
                k = 0;
        }
        ++ty;
    }
    return true;
}

} // namespace voxarel
