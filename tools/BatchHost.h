#pragma once

#include "JobHost.h"

#include <chrono>
#include <cstdint>
#include <string>

/**
 * The progress line on stderr, when wanted: a bar while the first picture is drawn, and once a
 * second frame begins, the frames written and frames per second. It stays on one line, which
 * end() closes.
 */
class ProgressLine {
public:
    ProgressLine(bool shown, std::string label);
    /// How far the picture being drawn is, for a single picture or the first frame.
    void bar(int percent);
    /// frames have been written; from the second frame on the line counts them, a few times a
    /// second, and always when last.
    void framesWritten(std::int64_t frames, bool last = false);
    /// Ends the line (before a message, or at the end).
    void end();

private:
    void show(const std::string& text);

    bool shown_;
    std::string label_;
    int percent_ = -1;
    bool open_ = false;
    std::size_t width_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastShown_{};
};

/**
 * Runs the generation job without a display: the screen is the size given with --reduce,
 * progress goes to the progress line, and the picture goes straight to the result stream as
 * it is drawn, never held whole.
 */
class BatchHost : public voxarel::JobHost {
public:
    /// readMaskWhileDrawing answers the question of the same name.
    BatchHost(voxarel::Size screen, voxarel::ResultStream& output, ProgressLine* progress,
              bool readMaskWhileDrawing = false)
        : screen_(screen), output_(output), progress_(progress),
          readMaskWhileDrawing_(readMaskWhileDrawing) {}

    voxarel::Size screenSize() const override { return screen_; }
    // The job's outcome carries the same message; the caller prints it.
    void reportError(const std::string&) override {}
    void refuseTile(int) override {}
    std::string publishResult(voxarel::Surface) override { return {}; }
    voxarel::ResultStream* resultStream() override { return &output_; }
    bool readMaskWhileDrawing() const override { return readMaskWhileDrawing_; }
    void showProgress() override { setProgress(0); }
    void setProgress(int percent) override {
        if (progress_)
            progress_->bar(percent);
    }

private:
    voxarel::Size screen_;
    voxarel::ResultStream& output_;
    ProgressLine* progress_;
    bool readMaskWhileDrawing_;
};
