#pragma once

#include "DepthMap.h"
#include "RowDrawer.h"
#include "Surface.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace voxarel {

/// The values a synthesis derives from the tile width, the level and the mask area.
struct SynthesisGeometry {
    int tileW = 0;
    int divisor = 0;   ///< C = level + 2
    int maxShift = 0;  ///< M = tileW div C
    int depthStep = 0; ///< D = 256 div M
    int xMax = 0;      ///< last column computed: W + tileW - 1
    int yMax = 0;      ///< last row computed: H - 1

    static SynthesisGeometry make(int tileW, int level, int W, int H);
};

/// Depth shift Z of a mask pixel's blue component b for maximum shift M and depth step D.
constexpr int depthShift(int b, int maxShift, int depthStep) {
    if (b == 0)
        return 0;
    if (b == 255)
        return maxShift - 1;
    return b / depthStep;
}

/// Progress value for row y of rows 0 .. yMax: round(y / yMax * 100). A single row reports 100.
int rowProgress(int y, int yMax);

/**
 * The stereogram of a mask area (the top-left W x H depths of a mask) with a tile, row by row.
 * The tile's height is its period down the picture; a tile cut to its first H rows draws the
 * same.
 *
 * Each row starts as a copy of a tile row (the first strip); every later column x takes the
 * colour of the pattern column k = x mod tileW from a line buffer, writes it both at x and
 * at x - Z (Z the depth shift of mask pixel (x - tileW, y)), and stores it back in the
 * buffer at k - Z, so that the pattern repeats with the shorter period tileW - Z where the
 * mask is raised. When the depth falls back to a non-zero shift, the columns it skips are
 * filled in from the buffer first. Later writes win, so the order of the writes matters.
 *
 * Every row rewrites the line buffer before reading it, so rows are independent: they can
 * be drawn in any order and on several threads, and the pixels do not depend on it.
 */
class RowSynthesis final : public RowDrawer {
public:
    /// Nothing unless the tile is 30 to 256 pixels wide, the level 1 to 10, W >= 1, H >= 1
    /// and the mask covers W x H. The tile and the mask must outlive the object.
    static std::optional<RowSynthesis> make(const Surface& tile, const DepthMap& mask, int W, int H,
                                            int level);

    const SynthesisGeometry& geometry() const { return g_; }

    /// The picture: W + tileW - 1 by H - 1 pixels. The last computed column and row are not
    /// part of it.
    int width() const override { return g_.xMax; }
    int height() const override { return g_.yMax; }
    /// A drawn row holds the last computed column too: xMax + 1 pixels.
    int rowPixels() const override { return g_.xMax + 1; }
    /// Draws row y (0 .. H - 1) into out, which holds xMax + 1 pixels.
    void drawRow(int y, Pixel* out) const override;
    /// Round(xMax / 2 -+ tileW / 2) across, yMax - 70 to yMax - 57 down.
    MarkPlacement marks() const override;
    /// How far left of the column being drawn a write can land, and a little more.
    static constexpr int Reach = 256;
    /**
     * Draws row y and hands its columns 0 .. columns - 1 (columns at most xMax + 1) on in
     * pieces of piece columns, left to right, the last one shorter: a row of any width takes
     * only a piece and Reach columns of memory. The same pixels as drawRow().
     */
    void drawRowInPieces(int y, int columns, int piece, const PieceSink& take) const override;

private:
    template <class Row> void drawColumns(int y, Row& out) const;

    RowSynthesis(const Surface& tile, const DepthMap& mask, SynthesisGeometry g)
        : tile_(&tile), mask_(&mask), g_(g) {}

    const Surface* tile_;
    const DepthMap* mask_;
    SynthesisGeometry g_;
    std::array<std::uint8_t, 256> shiftOf_{}; ///< the shift of every blue value
};

} // namespace voxarel
