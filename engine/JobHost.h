#pragma once

#include "Geometry.h"
#include "PixelMemory.h"
#include "Surface.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace voxarel {

/// What the picture's caption says; the host words it.
enum class Caption {
    Plain,       ///< the picture alone
    MaskReduced, ///< the mask is drawn smaller than the screen's width would allow
};

/**
 * Receives drawn pixels. Usually a band of whole rows (x is 0 and rows.width the picture's
 * width); when a row is too wide to be held whole, one row at a time in pieces from left to
 * right (rows.height is 1 and x the piece's first column). Empty, or why the stream stops.
 */
using PixelsTaker = std::function<std::string(const PixelView& rows, int x)>;

/**
 * How a result stream lays out a row in its file: rowBytes bytes, made by pack from the
 * row's width pixels. Packing runs on the thread that drew the row, right after drawing it,
 * while the row is still in that core's cache. A band's rows are laid out top first, or
 * bottom first with bottomRowFirst.
 */
struct RowFormat {
    std::size_t rowBytes = 0;
    std::function<void(const Pixel* row, std::uint8_t* out)> pack;
    bool bottomRowFirst = false;
};

/// Receives a band of packed rows, first .. first + count - 1, rowBytes apart in the order
/// the format lays them out. Empty, or why the stream stops.
using BytesTaker = std::function<std::string(const std::uint8_t* bytes, int first, int count)>;

/**
 * The rows of the finished picture, drawn on demand a band at a time, so that the whole
 * picture never needs to be held. The job hands it to a result stream, which asks for the
 * bands in the order its format stores them.
 */
class PictureRows {
public:
    virtual ~PictureRows() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    /// The most rows one draw() call takes; 1 when rows come in pieces.
    virtual int bandRows() const = 0;
    /// Draws rows first .. first + count - 1 (count at most bandRows()) and hands them to take,
    /// top first. Empty, or take's reason for stopping.
    [[nodiscard]] virtual std::string draw(int first, int count, const PixelsTaker& take) = 0;
    /**
     * Draws every band in order, from the top or from the bottom, handing each to take. With
     * takeBeside, take may run while the next band is drawn (its own row work then runs on its
     * thread alone). Empty, or take's reason for stopping. By default band after band.
     */
    [[nodiscard]] virtual std::string drawAll(bool bottomUp, bool /*takeBeside*/,
                                              const PixelsTaker& take) {
        const int rows = height();
        for (int done = 0; done < rows;) {
            const int count = std::max(1, std::min(bandRows(), rows - done));
            const int first = bottomUp ? rows - done - count : done;
            if (std::string problem = draw(first, count, take); !problem.empty())
                return problem;
            done += count;
        }
        return {};
    }

    /// True when rows are too wide to be held whole: they come in pieces, and bandRows() is 1.
    virtual bool inPieces() const { return false; }
    /**
     * Draws every band in order like drawAll(), each row packed in format, and hands each
     * band's bytes to take. Whole rows only: not when inPieces(). By default the bands drawn
     * by drawAll() are packed as they come.
     */
    [[nodiscard]] virtual std::string drawPacked(bool bottomUp, bool takeBeside,
                                                 const RowFormat& format, const BytesTaker& take) {
        WorkBuffer bytes;
        int done = 0;
        return drawAll(bottomUp, takeBeside, [&](const PixelView& rows, int x) {
            if (x != 0 || rows.width != width())
                return std::string("Rows drawn in pieces cannot be packed whole.");
            std::uint8_t* const out = bytes.reserve(format.rowBytes * std::size_t(rows.height));
            const int last = rows.height - 1;
            for (int i = 0; i <= last; ++i)
                format.pack(rows.row(format.bottomRowFirst ? last - i : i),
                            out + format.rowBytes * std::size_t(i));
            const int first = bottomUp ? height() - done - rows.height : done;
            done += rows.height;
            return take(out, first, rows.height);
        });
    }

    /**
     * True when the rows can be had soonest from the bottom up (the mask is still being read,
     * bottom row first): a stream free to ask for the bands in either order asks so.
     */
    virtual bool readyFromBottom() const { return false; }
};

/**
 * A place that takes the finished picture as it is drawn: a file being written, for example.
 */
class ResultStream {
public:
    virtual ~ResultStream() = default;
    /// Empty when the stream can take a picture of width x height pixels; else why not, in
    /// its own format's words. Asked before anything is read or drawn.
    [[nodiscard]] virtual std::string refusal(std::int64_t width, std::int64_t height) const = 0;
    /// Takes the whole picture, asking for its bands in the order it writes them. Empty, or
    /// why it could not.
    [[nodiscard]] virtual std::string write(PictureRows& rows) = 0;
};

/**
 * What the generation job asks of the place it runs in. The picture window implements it
 * for the program, the batch renderer without a display; the job calls it in step order and
 * always on the thread that runs it. Window effects default to doing nothing.
 */
class JobHost {
public:
    virtual ~JobHost() = default;

    /// The screen size in pixels, read only when a mask is to be reduced to the screen.
    virtual Size screenSize() const = 0;
    /// The job could not go on; message names the file or value and the reason.
    virtual void reportError(const std::string& message) = 0;
    /// The tile is not 30 to 256 pixels wide (after beep()).
    virtual void refuseTile(int tileWidth) = 0;
    /// Empty when the host can take a whole picture of width x height pixels, else why not in
    /// its own words; asked before anything is read or drawn, when resultStream() is null.
    [[nodiscard]] virtual std::string pictureRefusal(std::int64_t /*width*/,
                                                     std::int64_t /*height*/) const {
        return {};
    }
    /// The finished picture, exactly (W + tileW - 1) x (H - 1) pixels; the host keeps it.
    /// Empty, or why the host could not take it (the picture is then dropped).
    [[nodiscard]] virtual std::string publishResult(Surface result) = 0;
    /// A host that would rather take the picture's rows as they are drawn returns where they
    /// go; publishResult() is then not called.
    virtual ResultStream* resultStream() { return nullptr; }
    /**
     * True when the mask may be read on a thread of its own while the picture is drawn into
     * resultStream() from the rows already read: the stream keeps nothing of a picture that
     * fails, and nothing it does touches the mask's file. Asked once the mask is open.
     */
    virtual bool readMaskWhileDrawing() const { return false; }

    /// Hide the images of the picture window, the result moved out of sight.
    virtual void prepare() {}
    virtual void showCaption(Caption /*caption*/) {}
    /// The picture window covers the screen, maximized and on top, until restoreWindow().
    virtual void beginSynthesis() {}
    virtual void showProgress() {}
    virtual void setProgress(int /*percent*/) {}
    virtual void hideProgress() {}
    virtual void beep() {}
    /// Empty the result, mask and tile images.
    virtual void clearPictures() {}
    /// The picture window back to normal, sized to the result at the screen's top-left.
    virtual void restoreWindow() {}
    /// The main window back to the centre of the screen and to the front.
    virtual void recentreMainWindow() {}
    virtual void enableSaving() {}
};

} // namespace voxarel
