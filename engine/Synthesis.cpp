#include "Synthesis.h"

#include "Marks.h"
#include "Parallel.h"
#include "Rounding.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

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

std::optional<RowSynthesis> RowSynthesis::make(const Surface& tile, const DepthMap& mask, int W,
                                               int H, int level) {
    const int tileW = tile.width();
    if (tileW < MinTileWidth || tileW > MaxTileWidth || tile.height() < 1 || level < MinLevel ||
        level > MaxLevel || W < 1 || H < 1 || mask.width() < W || mask.height() < H)
        return std::nullopt;
    RowSynthesis s(tile, mask, SynthesisGeometry::make(tileW, level, W, H));
    for (int b = 0; b < 256; ++b)
        s.shiftOf_[std::size_t(b)] = std::uint8_t(depthShift(b, s.g_.maxShift, s.g_.depthStep));
    return s;
}

namespace {

/// A whole row in memory: column x is out[x].
struct WholeRow {
    Pixel* out;
    Pixel* first(int) const { return out; }
    Pixel& operator[](int x) const { return out[x]; }
    void reach(int) const {}
};

/**
 * A row drawn through a window of columns that slides along it. A write for column x lands on
 * x or at most 255 columns to its left (the shifts and the fill-in stay within a tile), so once
 * the synthesis reaches the window's end, its first `piece` columns are final: they are handed
 * on and the window moves on by as many.
 */
class SlidingRow {
public:
    SlidingRow(Pixel* window, int piece, int columns, const RowSynthesis::PieceSink& take)
        : window_(window), piece_(piece), size_(piece + RowSynthesis::Reach), columns_(columns),
          take_(take) {}
    Pixel* first(int) const { return window_; }
    Pixel& operator[](int x) const { return window_[x - base_]; }
    void reach(int x) {
        if (x - base_ < size_)
            return;
        hand(piece_);
        std::memmove(window_, window_ + piece_, sizeof(Pixel) * std::size_t(RowSynthesis::Reach));
        base_ += piece_;
    }
    /// The columns left once the row is drawn.
    void finish(int xMax) { hand(xMax + 1 - base_); }

private:
    void hand(int count) {
        count = std::min(count, columns_ - base_);
        if (count > 0)
            take_(base_, window_, count);
    }

    Pixel* window_;
    int piece_, size_, columns_;
    const RowSynthesis::PieceSink& take_;
    int base_ = 0; ///< the column of window_[0]
};

} // namespace

template <class Row> void RowSynthesis::drawColumns(int y, Row& out) const {
    const int tileW = g_.tileW;
    const Pixel* tileRow = tile_->row(y % tile_->height());
    const std::uint8_t* maskRow = mask_->row(y);
    // The surfaces share one format, so a written pixel reads back unchanged and the line
    // buffer holds the raw pixels.
    std::array<Pixel, 257> line;
    std::memcpy(out.first(tileW), tileRow, sizeof(Pixel) * std::size_t(tileW));
    std::memcpy(line.data(), tileRow, sizeof(Pixel) * std::size_t(tileW));

    int S = 0;
    int k = 0;
    for (int x = tileW; x <= g_.xMax; ++x) {
        out.reach(x);
        const int Z = shiftOf_[maskRow[x - tileW]];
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
                const Pixel c = line[std::size_t(j)];
                out[xx - Z] = c;
                out[xx] = c;
                line[std::size_t(j < Z ? j - Z + tileW : j - Z)] = c;
            }
        }
        const Pixel col = line[std::size_t(k)];
        out[x - Z] = col;
        out[x] = col;
        line[std::size_t(k < Z ? k - Z + tileW : k - Z)] = col;
        S = Z;
        if (++k == tileW)
            k = 0;
    }
}

MarkPlacement RowSynthesis::marks() const {
    return markPlacement(g_.xMax, g_.yMax, g_.tileW);
}

void RowSynthesis::drawRow(int y, Pixel* out) const {
    WholeRow row{out};
    drawColumns(y, row);
}

void RowSynthesis::drawRowInPieces(int y, int columns, int piece, const PieceSink& take) const {
    // The window must hold the first strip, written before the first column is reached.
    piece = std::max(piece, g_.tileW);
    std::vector<Pixel> window(std::size_t(piece) + Reach);
    SlidingRow row(window.data(), piece, columns, take);
    drawColumns(y, row);
    row.finish(g_.xMax);
}

} // namespace voxarel
