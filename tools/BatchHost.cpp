/*
 * Draws a progress bar on stderr that overwrites itself, and keeps the last percentage so that a
 * repeated value draws nothing.
 */
#include "BatchHost.h"

#include <cstdio>
#include <utility>

BatchHost::BatchHost(voxarel::Size screen, bool showProgress, std::string label,
                     std::unique_ptr<EncodingStream> output)
    : screen_(screen), progress_(showProgress), label_(std::move(label)),
      output_(std::move(output)) {}

void BatchHost::setProgress(int percent) {
    if (percent != shown_)
        drawBar(percent);
}

void BatchHost::drawBar(int percent) {
    shown_ = percent;
    if (!progress_)
        return;
    constexpr int Cells = 30;
    // percent must lie from 0 to 100, or one of the counts goes negative. 99 fills 29 cells, so
    // the bar is full at 100 alone.
    const int filled = percent * Cells / 100;
    const std::string bar =
        std::string(std::size_t(filled), '#') + std::string(std::size_t(Cells - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%% %s", bar.c_str(), percent, label_.c_str());
    std::fflush(stderr);
}

void BatchHost::hideProgress() {
    if (progress_ && shown_ >= 0) {
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    // No percentage is -1, so the next setProgress() draws again.
    shown_ = -1;
}
