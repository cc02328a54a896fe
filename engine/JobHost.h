#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace voxarel {

/**
 * What the generation job asks of the place it runs in. The picture window implements it
 * for the program, the batch renderer without a display; the job calls it in step order.
 * Window effects default to doing nothing.
 */
class JobHost {
public:
    virtual ~JobHost() = default;

    /// The screen size in pixels, read only when a mask is to be reduced to the screen.
    virtual QSize screenSize() const = 0;
    /// The job could not go on; message names the file or value and the reason.
    virtual void reportError(const QString& message) = 0;
    /// The tile is not 30 to 256 pixels wide (after beep()).
    virtual void refuseTile(const QString& tilePath, int tileWidth) = 0;
    /// The finished picture, exactly (W + tileW - 1) x (H - 1) pixels. It shows the job's
    /// working surface and stays valid until the job runs again or ends; copy it to keep it.
    virtual void publishResult(const QImage& result) = 0;

    /// Hide the images of the picture window, the result moved out of sight.
    virtual void prepare() {}
    virtual void setCaption(const QString& /*caption*/) {}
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
