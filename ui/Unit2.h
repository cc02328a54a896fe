#pragma once

#include "GenerationJob.h"
#include "ImageControl.h"
#include "JobHost.h"

#include <QMargins>
#include <QSize>
#include <QWidget>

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
 * The picture window: shows the finished stereogram and runs the generation job as its host.
 * While a job draws, it covers the screen, stays on top and shows only the progress bar;
 * afterwards it shrinks to the picture at the screen's top-left corner, at a size the user
 * cannot change. A picture that does not fit the screen with the window's frame is scrolled.
 */
class TForm2 : public QWidget, public voxarel::JobHost {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    ImageControl* Image2; ///< mask surface, never shown
    ImageControl* Image4; ///< always empty
    ImageControl* Image3; ///< the result the user sees and saves
    ImageControl* Image1; ///< tile surface, never shown
    ImageControl* Image5; ///< working surface, never shown
    QProgressBar* ProgressBar1;

    /// Runs the generation job from start to end; the draw button's work. A request while a
    /// job runs is refused: the job's repaints must not start another.
    voxarel::JobOutcome runJob(voxarel::JobRequest request);
    bool jobRunning() const { return jobRunning_; }

    bool alwaysOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

    /// The user closes the window: saving is switched off, the window only hides.
    void FormCloseQuery(bool& canClose);

    // The job's host.
    voxarel::Size screenSize() const override;
    void reportError(const std::string& message) override;
    void refuseTile(int tileWidth) override;
    std::string pictureRefusal(std::int64_t width, std::int64_t height) const override;
    std::string publishResult(voxarel::Surface result) override;
    void prepare() override;
    void showCaption(voxarel::Caption caption) override;
    void beginSynthesis() override;
    void showProgress() override;
    void setProgress(int percent) override;
    void hideProgress() override;
    void beep() override;
    void clearPictures() override;
    void restoreWindow() override;
    void recentreMainWindow() override;
    void enableSaving() override;

signals:
    /// The main window's part at the end of a completed job: back to the centre and the front.
    void recentreMainWindowRequested();
    /// Saving is available (at the end of a completed job) or not (this window closed).
    void savingAvailable(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setOnTop(bool on);
    void setUserResizable(bool on);
    void fitToContents();
    QSize contentsExtent() const;

    QScrollArea* scroll_;
    QWidget* canvas_;
    voxarel::GenerationJob job_;
    bool jobRunning_ = false;
    bool closeWanted_ = false; ///< a close request came while the job ran
};

extern TForm2* Form2;
