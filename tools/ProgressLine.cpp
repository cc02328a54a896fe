/*
 * Redraws one line of stderr in place, with a carriage return and enough spaces to cover the text
 * before it. bar() and framesWritten() decide when a redraw is due and build the text, show()
 * draws it and remembers its width, and end() clears that state for a new line.
 */
#include "ProgressLine.h"

#include <cstdio>
#include <utility>

ProgressLine::ProgressLine(bool shown, std::string label)
    : shown_(shown), label_(std::move(label)) {}

void ProgressLine::bar(int percent) {
    if (percent == percent_)
        return;
    percent_ = percent;
    constexpr int Cells = 30;
    // percent must lie within 0 to 100, or one of the two cell counts turns negative. 50 fills 15
    // of the 30 cells.
    const int filled = percent * Cells / 100;
    char percentText[8];
    std::snprintf(percentText, sizeof percentText, "%3d%%", percent);
    show("[" + std::string(std::size_t(filled), '#') +
         std::string(std::size_t(Cells - filled), '.') + "] " + percentText + " " + label_);
}

void ProgressLine::framesWritten(std::int64_t frames, bool last) {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    // The first frame shows as a bar; the count is redrawn a few times a second.
    if (frames < 2 || (!last && now - lastShown_ < milliseconds(200)))
        return;
    // Set only when a redraw is due, so skipped calls do not postpone the next one.
    lastShown_ = now;
    // The rate is the average since construction, not since the last redraw.
    const double seconds = duration<double>(now - start_).count();
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", seconds > 0 ? double(frames) / seconds : 0.0);
    show("frame " + std::to_string(frames) + ", " + rate + " fps " + label_);
}

void ProgressLine::show(const std::string& text) {
    if (!shown_)
        return;
    // Spaces cover what a longer line before it left.
    const std::string padding(width_ > text.size() ? width_ - text.size() : 0, ' ');
    width_ = text.size();
    std::fprintf(stderr, "\r%s%s", text.c_str(), padding.c_str());
    std::fflush(stderr);
    open_ = true;
}

void ProgressLine::end() {
    if (open_) {
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    open_ = false;
    width_ = 0;
    percent_ = -1;
}
