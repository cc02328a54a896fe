/*
 * Fills work row by row: the first tileW columns copy the tile, and each later pixel takes its
 * colour from a line buffer of one tile width. The mask's blue value gives a shift Z, and the
 * colour is written at x and x - Z and stored back Z places earlier in the buffer. The work
 * surface must hold W + tileW columns and H rows.
 */
#include "ReferenceSynthesis.h"

#include "Rounding.h"

#include <algorithm>
#include <array>

namespace testing_support {

using namespace voxarel;

ReferenceTrace referenceSynthesis(const Surface& tile, const Surface& mask, int W, int H, int level,
                                  Surface& work) {
    ReferenceTrace trace;
    const int tileW = tile.width();
    const int tileH = tile.height();
    const int C = level + 2;
    // M and D both serve as divisors, so tileW must be at least C and M at most 256. With tileW
    // 128 and level 2, M is 32 and D is 8, and a blue of 100 gives the shift 12.
    const int M = tileW / C;
    const int D = 256 / M;
    const int xMax = W + tileW - 1;
    const int yMax = H - 1;
    trace.lowestIndex = tileW;
    trace.highestIndex = -1;

    std::array<Colour, 257> line{};
    const auto use = [&](int index) {
        trace.lowestIndex = std::min(trace.lowestIndex, index);
        trace.highestIndex = std::max(trace.highestIndex, index);
        return std::size_t(index);
    };
    const auto shiftOf = [&](Colour c) {
        const int b = blueOf(c);
        if (b == 0)
            return 0;
        if (b == 255)
            return M - 1;
        return b / D;
    };

    int ty = 0;
    int wraps = 0;
    for (int y = 0; y <= yMax; ++y) {
        trace.progress.push_back(int(roundQuotientProduct(y, yMax, 100)));
        int S = 0;
        for (int x = 0; x <= xMax; ++x) {
            if (x < tileW) {
                // Rewinds the tile at a row's start: with tileH 3, row 3 gives wraps 1 and ty 0.
                if (x == 0 && ty == tileH) {
                    ++wraps;
                    ty = y - tileH * wraps;
                }
                work.setPixel(x, y, tile.pixel(x, ty));
                line[use(x)] = work.pixel(x, y);
                continue;
            }
            const int k = x % tileW;
            const int Z = shiftOf(mask.pixel(x - tileW, y));
            // When the shift falls, say from 5 to 3, the columns x - 2 and x - 1 are redone with
            // the new shift before x itself.
            if (S > Z && Z > 0) {
                for (int n = S - Z; n >= 1; --n) {
                    int j = k - n;
                    if (n > k)
                        j += tileW;
                    const int xx = x - n;
                    work.setPixel(xx - Z, y, line[use(j)]);
                    work.setPixel(xx, y, line[use(j)]);
                    int dst = j - Z;
                    if (j < Z)
                        dst += tileW;
                    line[use(dst)] = work.pixel(xx, y);
                }
            }
            const Colour col = line[use(k)];
            work.setPixel(x - Z, y, col);
            work.setPixel(x, y, col);
            // With tileW 64, k 2 and Z 5, dst is -3 and wraps to 61, which is next looked up 59
            // columns on.
            int dst = k - Z;
            if (k < Z)
                dst += tileW;
            line[use(dst)] = work.pixel(x, y);
            S = Z;
        }
        ++ty;
    }
    return trace;
}

} // namespace testing_support
