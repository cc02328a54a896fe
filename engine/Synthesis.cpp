#include "Synthesis.h"

#include "Marks.h"
#include "Parallel.h"
#include "Rounding.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
                                               int H, int level, bool crossEyed) {
    const int tileW = tile.width();
    if (tileW < MinTileWidth || tileW > MaxTileWidth || tile.height() < 1 || level < MinLevel ||
        level > MaxLevel || W < 1 || H < 1 || mask.width() < W || mask.height() < H)
        return std::nullopt;
    RowSynthesis s(tile, mask, SynthesisGeometry::make(tileW, level, W, H));
    for (int b = 0; b < 256; ++b)
        s.shiftOf_[std::size_t(b)] =
            std::uint8_t(depthShift(crossEyed ? 255 - b : b, s.g_.maxShift, s.g_.depthStep));
    // The blue values of each shift, when they are one interval.
    s.lowest_.fill(255);
    s.highest_.fill(0);
    std::array<int, 256> count{};
    for (int b = 0; b < 256; ++b) {
        const std::size_t z = s.shiftOf_[std::size_t(b)];
        s.lowest_[z] = std::uint8_t(std::min<int>(s.lowest_[z], b));
        s.highest_[z] = std::uint8_t(std::max<int>(s.highest_[z], b));
        ++count[z];
    }
    for (std::size_t z = 0; z < 256; ++z)
        if (count[z] == 0 || count[z] != s.highest_[z] - s.lowest_[z] + 1) {
            s.lowest_[z] = 1; // no interval: runs are found through the table
            s.highest_[z] = 0;
        }
    return s;
}

namespace {

/// A whole row in memory: column x is out[x].
struct WholeRow {
    static constexpr bool Whole = true;
    Pixel* out;
    Pixel* first(int) const { return out; }
    Pixel& operator[](int x) const { return out[x]; }
    void reach(int) const {}
};

/// Runs of one shift shorter than this are drawn column by column.
constexpr int ShortestRun = 12;

/// The first index from `from` on, below `to`, whose byte is outside lo .. hi; to if none.
int endOfInterval(const std::uint8_t* bytes, int from, int to, std::uint8_t lo, std::uint8_t hi) {
    const std::uint8_t width = std::uint8_t(hi - lo);
    int i = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: b is within lo .. hi exactly when b - lo, wrapped, is at most
    // hi - lo.
    const __m128i low = _mm_set1_epi8(char(lo)), span = _mm_set1_epi8(char(width));
    for (; i + 16 <= to; i += 16) {
        const __m128i b =
            _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), low);
        const int inside = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, span), b));
        if (inside != 0xFFFF)
            return i + std::countr_one(unsigned(inside));
    }
#endif
    while (i < to && std::uint8_t(bytes[i] - lo) <= width)
        ++i;
    return i;
}

/// count pixels of the cyclic pattern (period pixels, from index start on) into out.
void copyCyclic(Pixel* out, int count, const Pixel* pattern, int period, int start) {
    while (count > 0) {
        const int n = std::min(count, period - start);
        std::memcpy(out, pattern + start, sizeof(Pixel) * std::size_t(n));
        out += n;
        count -= n;
        start = 0;
    }
}

/**
 * A row drawn through a window of columns that slides along it. A write for column x lands on
 * x or at most 255 columns to its left (the shifts and the fill-in stay within a tile), so once
 * the synthesis reaches the window's end, its first `piece` columns are final: they are handed
 * on and the window moves on by as many.
 */
class SlidingRow {
public:
    static constexpr bool Whole = false;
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
        if constexpr (Row::Whole) {
            // A run of columns of one shift, with no fill-in at its start, is drawn at once:
            // the run's colours repeat with the period tileW - Z, their first period being
            // what the line buffer holds from column k on (see drawRun()).
            if (Z == 0 || Z == S) {
                int end = x + 1;
                if (lowest_[std::size_t(Z)] <= highest_[std::size_t(Z)])
                    end = tileW + endOfInterval(maskRow, end - tileW, g_.xMax + 1 - tileW,
                                                lowest_[std::size_t(Z)], highest_[std::size_t(Z)]);
                else
                    while (end <= g_.xMax && shiftOf_[maskRow[end - tileW]] == Z)
                        ++end;
                if (end - x >= ShortestRun) {
                    drawRun(out.out, line.data(), x, end, Z, k);
                    k = (k + (end - x)) % tileW;
                } else {
                    // A short run: column by column, with the shift known and no fill-in.
                    for (int xx = x; xx < end; ++xx) {
                        const Pixel col = line[std::size_t(k)];
                        out[xx - Z] = col;
                        out[xx] = col;
                        if (Z != 0)
                            line[std::size_t(k < Z ? k - Z + tileW : k - Z)] = col;
                        if (++k == tileW)
                            k = 0;
                    }
                }
                S = Z;
                x = end - 1;
                continue;
            }
        }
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

void RowSynthesis::drawRun(Pixel* out, Pixel* line, int x0, int x1, int Z, int k) const {
    /*
     * Column by column, each column x of the run (k its pattern column) takes c = line[k],
     * writes it at x - Z and at x, and stores it in line[k - Z]. The entry read at x was last
     * stored at x - (tileW - Z): so the colours c repeat with the period P = tileW - Z, their
     * first P being the line buffer as it stood at the run's start. Later writes win: column
     * y ends with c[y + Z] where y + Z is in the run, else with c[y]. The buffer ends with the
     * stores of the last tileW columns.
     */
    const int T = g_.tileW, P = T - Z, length = x1 - x0;
    if (Z == 0) {
        copyCyclic(out + x0, length, line, T, k); // the buffer is only read
        return;
    }
    // c[x] lands on out[x - Z]: the first period from the buffer, then each colour P later.
    Pixel* const c = out + x0 - Z;
    copyCyclic(c, std::min(length, P), line, T, k);
    for (int i = P; i < length; i += P)
        std::memcpy(c + i, c + i - P, sizeof(Pixel) * std::size_t(std::min(P, length - i)));
    // The last Z columns keep the colours written at their own columns.
    const int kept = std::min(Z, length);
    std::memcpy(out + x1 - kept, out + x1 - kept - Z, sizeof(Pixel) * std::size_t(kept));
    // Each column x stores c[x] in line[kx - Z], kx its pattern column: the last tileW
    // columns, at most, store their colours one after another round the buffer.
    const int first = std::max(0, length - T), stored = length - first;
    int d = (k + first) % T - Z;
    if (d < 0)
        d += T;
    const int before = std::min(stored, T - d);
    std::memcpy(line + d, c + first, sizeof(Pixel) * std::size_t(before));
    std::memcpy(line, c + first + before, sizeof(Pixel) * std::size_t(stored - before));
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
