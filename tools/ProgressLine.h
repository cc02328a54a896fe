#pragma once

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
