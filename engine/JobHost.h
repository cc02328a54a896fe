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
