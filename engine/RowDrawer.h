#pragma once

#include "Colour.h"
#include "DepthMap.h"
#include "DrawSettings.h"
#include "Marks.h"
#include "Result.h"
#include "Surface.h"

#include <functional>
#include <memory>

namespace voxarel {

/**
 * The rows of one stereogram, drawn from a tile and a depth map by one drawing method. Row y
 * of the picture reads only row y of the depths and row y mod height of the tile, and each
 * row is drawn on its own: in any order, on any thread, with the same pixels whatever the
 * order. The drawing call of the engine lays the marks over the rows and hands them on.
 */
class RowDrawer {
public:
    virtual ~RowDrawer() = default;

    /// The picture's size.
    virtual int width() const = 0;
    virtual int height() const = 0;
    /// The pixels a drawn row fills, at least width(): a method may compute columns past the
    /// picture's right edge.
    virtual int rowPixels() const { return width(); }
    /// Draws row y (0 .. height() - 1) into out, which holds rowPixels() pixels. Safe to call
    /// from several threads at once.
    virtual void drawRow(int y, Pixel* out) const = 0;

    /// Receives columns x .. x + count - 1 of a row.
    using PieceSink = std::function<void(int x, const Pixel* pixels, int count)>;
    /**
     * Draws row y and hands its first `columns` columns on in pieces of `piece` columns, left
     * to right, the last one shorter: the same pixels as drawRow(). For rows too wide to be
     * held whole; by default the row is drawn whole into memory of the calling thread's.
     */
    virtual void drawRowInPieces(int y, int columns, int piece, const PieceSink& take) const;

    /// Where the convergence marks go in this picture.
    virtual MarkPlacement marks() const = 0;
};

using RowDrawerPtr = std::unique_ptr<const RowDrawer>;

} // namespace voxarel
