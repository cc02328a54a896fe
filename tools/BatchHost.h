#pragma once

#include "JobHost.h"

#include <string>

/**
 * Runs the generation job without a display: the screen is the size given with --reduce,
 * progress goes to a bar on stderr (when wanted), and the result is kept for the caller.
 */
class BatchHost : public voxarel::JobHost {
public:
    BatchHost(voxarel::Size screen, bool showProgress, std::string label);

    voxarel::Size screenSize() const override { return screen_; }
    // The job's outcome carries the same message; the caller prints it.
    void reportError(const std::string&) override {}
    void refuseTile(int) override {}
    void publishResult(voxarel::Surface result) override { result_ = std::move(result); }
    void showProgress() override { drawBar(0); }
    void setProgress(int percent) override;
    void hideProgress() override;

    /// The finished picture, owned here until the host goes.
    const voxarel::Surface& result() const { return result_; }

private:
    void drawBar(int percent);

    voxarel::Size screen_;
    bool progress_;
    std::string label_;
    int shown_ = -1;
    voxarel::Surface result_;
};
