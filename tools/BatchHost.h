#pragma once

#include "JobHost.h"
#include "OutputPictures.h"

#include <memory>

#include <string>

/**
 * Runs the generation job without a display: the screen is the size given with --reduce,
 * progress goes to a bar on stderr (when wanted), and the picture goes straight to the
 * output file as it is drawn, never held whole.
 */
class BatchHost : public voxarel::JobHost {
public:
    BatchHost(voxarel::Size screen, bool showProgress, std::string label,
              std::unique_ptr<EncodingStream> output);

    voxarel::Size screenSize() const override { return screen_; }
    // The job's outcome carries the same message; the caller prints it.
    void reportError(const std::string&) override {}
    void refuseTile(int) override {}
    std::string publishResult(voxarel::Surface) override { return {}; }
    voxarel::ResultStream* resultStream() override { return output_.get(); }
    void showProgress() override { drawBar(0); }
    void setProgress(int percent) override;
    void hideProgress() override;

    /// Puts the output file in place once the job has completed. Empty, or the reason.
    std::string commit() { return output_->finish(); }

private:
    void drawBar(int percent);

    voxarel::Size screen_;
    bool progress_;
    std::string label_;
    int shown_ = -1;
    std::unique_ptr<EncodingStream> output_;
};
