#pragma once

#include "Colour.h"
#include "Result.h"
#include "Surface.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace voxarel {

/// The picture a sink is about to take.
struct PictureShape {
    int width = 0;
    int height = 0;
    /// The pixels a drawn row fills, at least width: what a row drawn in place needs.
    int rowPixels = 0;
    /// Rows too wide to be held whole: they come in pieces (see PictureSink::takePixels).
    bool inPieces = false;
};

/// How a sink takes its rows; begin() fills it in.
struct SinkLayout {
    enum class Order {
        TopDown,
        BottomUp,
        Soonest, ///< whichever order the depths can be had soonest in
    };
    Order order = Order::TopDown;
    /// A band is handed over while the next one is drawn; the sink's own row work then runs
    /// on its thread alone.
    bool beside = false;
    /**
     * With rowBytes, each row is packed by pack into rowBytes bytes on the thread that drew it,
     * while it is still in that core's cache, and bands come to takeBytes(); without, bands of
     * pixels come to takePixels(). Rows that come in pieces always come as pixels.
     */
    std::size_t rowBytes = 0;
    std::function<void(const Pixel* row, std::uint8_t* out)> pack;
    /// A band's packed rows are laid out bottom row first.
    bool bottomRowFirst = false;
    /// With rowTarget, whole rows are drawn straight into the sink's memory (rowPixels pixels
    /// a row), however wide, and nothing is handed over.
    std::function<Pixel*(int y)> rowTarget;
};

/**
 * Takes a picture's rows as they are drawn: a file being written, a frame of a stream, the
 * memory of a window. The drawing calls begin(), hands every row over once, then calls end();
 * a failure at any point stops the drawing, and its status is the drawing's.
 */
class PictureSink {
public:
    virtual ~PictureSink() = default;

    /// The picture begins. Fills in the layout; or says why the sink cannot take it.
    virtual Status begin(const PictureShape& shape, SinkLayout& layout) = 0;
    /// Rows first .. first + count - 1, packed, layout.rowBytes apart in the order the layout
    /// gives.
    virtual Status takeBytes(const std::uint8_t* bytes, int first, int count);
    /**
     * Rows first .. first + rows.height - 1 as pixels (x is 0 and rows.width the picture's);
     * or, for a picture in pieces, a piece of row first from column x (rows.height is 1), the
     * pieces of a row left to right.
     */
    virtual Status takePixels(const PixelView& rows, int first, int x);
    /// Every row has been handed over.
    virtual Status end() = 0;
};

} // namespace voxarel
