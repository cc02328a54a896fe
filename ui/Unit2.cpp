#include "Unit2.h"

#include "EngineBridge.h"
#include "Placement.h"
#include "Seams.h"
#include "Texts.h"
#include "Unit4.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(PictureCaption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    layout->addWidget(scroll_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    // The window follows the picture, however small: no minimum from the scroll area.
    scroll_->setMinimumSize(1, 1);
    canvas_ = new QWidget;
    canvas_->resize(794, 579);
    scroll_->setWidget(canvas_);

    const auto image = [this](const char* name, QRect at) {
        auto* control = new ImageControl(canvas_);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(at);
        return control;
    };
    Image2 = image("Image2", {24, 120, 89, 105});
    Image2->setCenter(true);
    Image2->setStretch(true);
    Image4 = image("Image4", {-1000, 160, 105, 105});
    Image4->hide();
    Image3 = image("Image3", {0, 0, 105, 105});
    Image1 = image("Image1", {-1000, 32, 105, 105});
    Image5 = image("Image5", {0, 0, 89, 97});
    Image5->hide();
    ProgressBar1 = new QProgressBar(canvas_);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(16, 16, 534, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);

    resize(794, 579);
}

JobOutcome TForm2::runJob(const PictureJobRequest& request) {
    if (jobRunning_)
        return {JobStatus::Failed, "A picture is being drawn already."};
    jobRunning_ = true;
    closeWanted_ = false;
    JobOutcome outcome = runPictureJob(*this, request);
    jobRunning_ = false;
    if (outcome.status == JobStatus::Completed) {
        // Absolute: the current directory may change before the picture is saved.
        const auto absolute = [](const std::filesystem::path& path) {
            std::error_code ec;
            std::filesystem::path whole = std::filesystem::absolute(path, ec);
            return ec ? path : whole;
        };
        resultTile_ = absolute(request.tilePath);
        resultMask_ = absolute(request.maskPath);
        resultTileFile_ = voxarel::filesystem::fileIdentity(request.tilePath);
        resultMaskFile_ = voxarel::filesystem::fileIdentity(request.maskPath);
    }
    if (closeWanted_)
        close();
    return outcome;
}

void TForm2::FormCloseQuery(bool& canClose) {
    emit savingAvailable(false);
    canClose = true;
}

void TForm2::closeEvent(QCloseEvent* event) {
    // A close request during the job waits until the job is over.
    if (jobRunning_) {
        closeWanted_ = true;
        event->ignore();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    releasePictures();
}

void TForm2::releasePictures() {
    clearPictures();
    seams().returnFreedMemory();
}

voxarel::Size TForm2::screenSize() const {
    const QSize size = seams().screenSize();
    return {size.width(), size.height()};
}

void TForm2::reportError(const std::string& message) {
    seams().showError(fromEngine(message));
}

void TForm2::refuseTile() {
    if (Form4)
        Form4->showModalCentred();
}

void TForm2::prepare() {
    Image3->setAutoSize(false);
    Image3->hide();
    Image3->move(-1000, Image3->y());
    Image5->resize(2000, 2000);
    Image1->setAutoSize(true);
    Image1->hide();
    Image2->hide();
    Image2->setStretch(true);
}

void TForm2::showCaption(bool maskReduced) {
    setWindowTitle(maskReduced ? PictureCaption + ReductionSuffix : PictureCaption);
}

void TForm2::setOnTop(bool on) {
    if (alwaysOnTop() == on)
        return;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (QWindow* handle = windowHandle()) {
        // Changed in place: a widget given new flags gets a new native window, which would
        // take the window off the screen and put it back.
        overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

void TForm2::setUserResizable(bool on) {
    // A window of fixed size is one the window manager offers neither to resize nor to
    // maximize; the job itself still maximizes it, once the size is free again.
    if (on) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
}

void TForm2::beginSynthesis() {
    setUserResizable(true);
    setOnTop(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    showMaximized();
    raise();
    const QSize area = scroll_->viewport()->size();
    canvas_->resize(std::max(area.width(), 600), std::max(area.height(), 40));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm2::showProgress() {
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm2::setProgress(int percent) {
    if (ProgressBar1->value() == percent)
        return;
    ProgressBar1->setValue(percent);
    // Only paint and window events: the user's input waits until the job is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm2::hideProgress() {
    ProgressBar1->hide();
    ProgressBar1->setValue(0);
}

void TForm2::clearPictures() {
    resultTile_.clear();
    resultMask_.clear();
    resultTileFile_.reset();
    resultMaskFile_.reset();
    Image3->clear();
    Image2->clear();
    Image1->clear();
}

std::string TForm2::publishResult(voxarel::Surface result) {
    const int width = result.width(), height = result.height();
    // The window takes the job's pixels over as they are, without a copy.
    QImage picture = toQImage(std::move(result));
    if (picture.isNull())
        return "A picture of " + voxarel::sizeText(width, height) + " is too large to be shown.";
    Image3->resize(width, height);
    Image3->setPicture(std::move(picture));
    Image5->hide();
    Image3->move(0, Image3->y());
    Image3->show();
    return {};
}

void TForm2::restoreWindow() {
    setOnTop(false);
    showNormal();
    fitToContents();
    setUserResizable(false);
    // Placed once the window manager has restored the window and framed it anew.
    awaitSettled(this, 500);
    placeFrameAt(this, {0, 0});
    raise();
}

void TForm2::recentreMainWindow() {
    emit recentreMainWindowRequested();
}

void TForm2::enableSaving() {
    emit savingAvailable(true);
}

QSize TForm2::contentsExtent() const {
    QRect extent(0, 0, 0, 0);
    for (const QWidget* child : canvas_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            extent = extent.united(child->geometry());
    return QSize(std::max(extent.right() + 1, 1), std::max(extent.bottom() + 1, 1));
}

void TForm2::fitToContents() {
    const QSize content = contentsExtent();
    canvas_->resize(content);
    scroll_->horizontalScrollBar()->setValue(0);
    scroll_->verticalScrollBar()->setValue(0);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const PictureRoom room =
        screen ? pictureRoom(content, screen->availableGeometry().size(), frameMarginsOf(this),
                             style()->pixelMetric(QStyle::PM_ScrollBarExtent))
               : PictureRoom{content, false, false};
    scroll_->setHorizontalScrollBarPolicy(room.wide ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(room.tall ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    resize(room.size);
}

PictureRoom pictureRoom(QSize content, QSize screen, QMargins frame, int scrollBar) {
    // The window stands at the screen's top-left corner, its client area inside the frame's
    // left and top parts. The picture scrolls when that area would run past the screen's
    // right or bottom edge (a frame's outer border just past the edge hides no pixel); the
    // window is then as large as the screen holds, frame and scroll bars included.
    const QSize reach(screen.width() - frame.left(), screen.height() - frame.top());
    bool wide = content.width() > reach.width();
    bool tall = content.height() > reach.height();
    if (!wide && !tall)
        return {content, false, false};
    const QSize inside = screen.shrunkBy(frame);
    wide = content.width() > inside.width();
    tall = content.height() > inside.height();
    // A scroll bar along one edge takes room from the other direction.
    for (int pass = 0; pass < 2; ++pass) {
        wide = wide || content.width() + (tall ? scrollBar : 0) > inside.width();
        tall = tall || content.height() + (wide ? scrollBar : 0) > inside.height();
    }
    const QSize size(std::min(content.width() + (tall ? scrollBar : 0), inside.width()),
                     std::min(content.height() + (wide ? scrollBar : 0), inside.height()));
    return {size, wide, tall};
}
