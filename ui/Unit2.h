#pragma once

#include "FileSystem.h"
#include "Geometry.h"
#include "ImageControl.h"
#include "PictureJob.h"
#include "Surface.h"

#include <QMargins>
#include <QSize>
#include <QWidget>

#include <filesystem>
#include <optional>

class QProgressBar;
class QScrollArea;

/// The size of the picture window for a picture, and whether it scrolls each way.
struct PictureRoom {
    QSize size;
    bool wide = false; ///< scrolls left and right
    bool tall = false; ///< scrolls up and down
};

/// The picture window's client size for a picture of `content` pixels shown at the top-left
/// corner of a free screen area of `screen` pixels, in a frame of `frame`, with scroll bars
/// `scrollBar` pixels thick: the picture's own size when all of it is on the screen, else as
/// large as the screen holds, with scroll bars.
PictureRoom pictureRoom(QSize content, QSize screen, QMargins frame, int scrollBar);

/**
 * The picture window: shows the finished stereogram, and runs the draw command's job (see
 * runPictureJob()) with the effects below. While a job draws, it covers the screen, stays on
 * top and shows only the progress bar; afterwards it shrinks to the picture at the screen's
 * top-left corner, at a size the user cannot change. A picture that does not fit the screen
 * with the window's frame is scrolled.
 */
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    ImageControl* Image2; ///< mask surface, never shown
    ImageControl* Image4; ///< always empty
    ImageControl* Image3; ///< the result the user sees and saves
    ImageControl* Image1; ///< tile surface, never shown
    ImageControl* Image5; ///< working surface, never shown
    QProgressBar* ProgressBar1;

    /// Runs the draw command's job from start to end. A request while a job runs is refused:
    /// the job's repaints must not start another.
    JobOutcome runJob(const PictureJobRequest& request);
    bool jobRunning() const { return jobRunning_; }

    bool alwaysOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

    /// The user closes the window: saving is switched off, the window only hides.
    void FormCloseQuery(bool& canClose);

    /// The tile and the mask the shown picture was drawn from; empty while no picture is
    /// shown.
    const std::filesystem::path& resultTile() const { return resultTile_; }
    const std::filesystem::path& resultMask() const { return resultMask_; }
    /// The files themselves, as they were when the picture was drawn: renamed since, or moved
    /// with their folder, they are still these.
    const std::optional<voxarel::filesystem::FileIdentity>& resultTileFile() const {
        return resultTileFile_;
    }
    const std::optional<voxarel::filesystem::FileIdentity>& resultMaskFile() const {
        return resultMaskFile_;
    }

    // The effects of the job's steps, in the order the job runs them.
    /// The screen size in pixels, read only when a mask is to be reduced to the screen.
    voxarel::Size screenSize() const;
    /// The standard error box.
    void reportError(const std::string& message);
    /// The error dialog that refuses a tile's width.
    void refuseTile();
    /// Hide the images of the picture window, the result moved out of sight.
    void prepare();
    /// "Picture", with the suffix that says the mask is drawn smaller.
    void showCaption(bool maskReduced);
    /// The window covers the screen, maximized and on top, until restoreWindow().
    void beginSynthesis();
    void showProgress();
    void setProgress(int percent);
    void hideProgress();
    /// Empty the result, mask and tile images.
    void clearPictures();
    /// Shows the finished picture, taking its pixels over without a copy. Empty, or why it
    /// cannot be shown.
    std::string publishResult(voxarel::Surface result);
    /// The window back to normal, sized to the result at the screen's top-left.
    void restoreWindow();
    /// The main window back to the centre of the screen and to the front.
    void recentreMainWindow();
    void enableSaving();

signals:
    /// The main window's part at the end of a completed job: back to the centre and the front.
    void recentreMainWindowRequested();
    /// Saving is available (at the end of a completed job) or not (this window closed).
    void savingAvailable(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    /// Once the window is closed nothing can be saved until the next completed job, which
    /// draws every picture anew: the pictures go, and their memory back to the system.
    void releasePictures();
    void setOnTop(bool on);
    void setUserResizable(bool on);
    void fitToContents();
    QSize contentsExtent() const;

    QScrollArea* scroll_;
    QWidget* canvas_;
    std::filesystem::path resultTile_;
    std::filesystem::path resultMask_;
    std::optional<voxarel::filesystem::FileIdentity> resultTileFile_;
    std::optional<voxarel::filesystem::FileIdentity> resultMaskFile_;
    bool jobRunning_ = false;
    bool closeWanted_ = false; ///< a close request came while the job ran
};

extern TForm2* Form2;
