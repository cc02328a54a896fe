#include "BatchHost.h"

#include <QDir>

#include <utility>

BatchHost::BatchHost(QSize screen, bool showProgress, QString label)
    : screen_(screen), progress_(showProgress), label_(std::move(label)) {}

void BatchHost::setProgress(int percent) {
    if (percent != shown_)
        drawBar(percent);
}

void BatchHost::drawBar(int percent) {
    shown_ = percent;
    if (!progress_)
        return;
    constexpr int Cells = 30;
    const int filled = percent * Cells / 100;
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(Cells - filled, '.');
    std::fprintf(stderr, "\r[%s] %3d%% %s", bar.constData(), percent,
                 QDir::toNativeSeparators(label_).toLocal8Bit().constData());
    std::fflush(stderr);
}

void BatchHost::hideProgress() {
    if (progress_ && shown_ >= 0) {
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    shown_ = -1;
}
