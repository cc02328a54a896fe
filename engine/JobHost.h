#pragma once

#include "Geometry.h"
#include "Surface.h"

#include <string>

namespace voxarel {

/// What the picture's caption says; the host words it.
enum class Caption {
    Plain,       ///< the picture alone
    MaskReduced, ///< the mask is drawn smaller than the screen's width would allow
};

/**
 * A place that takes the finished picture a band of rows at a time, as they are drawn, so
 * that the whole picture never needs to be held: a file being written, for example.
 */
class ResultStream {
public:
    virtual ~ResultStream() = default;
    /// True when the rows should come from the bottom of the picture up.
    virtual bool bottomUp() const = 0;
    /// The picture will be width x height pixels. Empty, or why the stream cannot take it.
    virtual std::string begin(int width, int height) = 0;
    /// The next rows, in picture order within the band (rows.row(0) is the topmost). Empty,
    /// or why they could not be taken.
    virtual std::string write(const PixelView& rows) = 0;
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
    /// The finished picture, exactly (W + tileW - 1) x (H - 1) pixels; the host keeps it.
    virtual void publishResult(Surface result) = 0;
    /// A host that would rather take the picture's rows as they are drawn returns where they
    /// go; publishResult() is then not called.
    virtual ResultStream* resultStream() { return nullptr; }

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
