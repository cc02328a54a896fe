/*
 * Draws a stereogram row at N times the width and averages it down. make() checks the inputs and
 * tabulates a shift for each depth; drawRow() then looks shifts up by mask byte, fills the
 * thread's scratch buffers and hands the wide row to average_. The object stays unchanged while
 * drawing, so rows need no order.
 */
#include "OversampledSynthesis.h"

#include "DrawMethods.h"

#include <algorithm>
#include <climits>

namespace voxarel {

namespace {

struct Scratch {
    std::vector<Pixel> tile; ///< the tile's row, N times wider
    std::vector<Pixel> line; ///< the pattern buffer
    std::vector<Pixel> fine; ///< the wide row
};

// One set per thread lets drawRow() run on several threads at once, and the vectors keep their
// capacity between rows.
thread_local Scratch scratch;

} // namespace

std::optional<OversampledSynthesis> OversampledSynthesis::make(const Surface& tile,
                                                               const DepthMap& mask, int W, int H,
                                                               int level, int N, bool crossEyed) {
    if (!RowSynthesis::make(tile, mask, W, H, level) || N < 1 || N > 8 ||
        (long long)(W + tile.width()) * N > INT_MAX)
        return std::nullopt;
    OversampledSynthesis s(tile, mask, SynthesisGeometry::make(tile.width(), level, W, H), N);
    const int M = s.g_.maxShift, D = s.g_.depthStep;
    for (int b = 0; b < 256; ++b) {
        const int depth = crossEyed ? 255 - b : b;
        // Multiplying before dividing keeps the fractions: with N 4 and D 3, depth 10 gives 13
        // fine columns, 3.25 pixels.
        s.shiftOf_[b] = depth == 255 ? N * (M - 1) : N * depth / D;
    }
    return s;
}

void OversampledSynthesis::drawRow(int y, Pixel* out) const {
    Scratch& s = scratch;
    const int N = N_, tileW = g_.tileW * N, W = g_.xMax + 1 - g_.tileW;
    const int xMax = (g_.xMax + 1) * N - 1;
    const Pixel* tileRow = tile_->row(y % tile_->height());
    const std::uint8_t* maskRow = mask_->row(y);
    s.tile.resize(std::size_t(tileW));
    for (int k = 0; k < tileW; ++k)
        s.tile[std::size_t(k)] = tileRow[k / N];
    // The loop overwrites line, so each row starts again from the tile; otherwise rows would
    // depend on drawing order.
    s.line.assign(s.tile.begin(), s.tile.end());
    s.fine.resize(std::size_t(xMax) + 1);
    Pixel* const row = s.fine.data();
    Pixel* const line = s.line.data();
    std::copy(s.tile.begin(), s.tile.end(), row);

    // RowSynthesis's loop, column for column, over the wide row.
    int S = 0;
    int k = 0;
    int x = tileW;
    for (int m = 0; m < W; ++m) {
        const int Z = shiftOf_[maskRow[m]];
        for (int j = 0; j < N; ++j, ++x) {
            if (Z == 0) {
                row[x] = line[k];
                S = 0;
                if (++k == tileW)
                    k = 0;
                continue;
            }
            // When the shift drops from S to Z, the last S - Z columns are drawn again with the
            // new shift, oldest first: from 13 to 9, n runs 4 to 1.
            if (S > Z) {
                for (int n = S - Z; n >= 1; --n) {
                    const int i = n > k ? k - n + tileW : k - n;
                    const int xx = x - n;
                    const Pixel c = line[i];
                    row[xx - Z] = c;
                    row[xx] = c;
                    line[i < Z ? i - Z + tileW : i - Z] = c;
                }
            }
            const Pixel col = line[k];
            row[x - Z] = col;
            row[x] = col;
            // line is circular: with tileW 400, k 5 and Z 13, the colour goes to index 392.
            line[k < Z ? k - Z + tileW : k - Z] = col;
            S = Z;
            if (++k == tileW)
                k = 0;
        }
    }

    average_(row, out, g_.xMax + 1);
}

MarkPlacement OversampledSynthesis::marks() const {
    return markPlacement(g_.xMax, g_.yMax, g_.tileW, MarksAt::Bottom);
}

} // namespace voxarel
