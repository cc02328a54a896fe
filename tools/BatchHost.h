#pragma once

#include "JobHost.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdio>

/**
 * Runs the generation job without a display: the screen is the size given with --reduce,
 * progress goes to a bar on stderr (when wanted), and the result is kept for the caller.
 */
class BatchHost : public voxarel::JobHost {
public:
    BatchHost(QSize screen, bool showProgress, QString label);

    QSize screenSize() const override { return screen_; }
    // The job's outcome carries the same message; the caller prints it.
    void reportError(const QString&) override {}
    void refuseTile(const QString&, int) override {}
    void publishResult(const QImage& result) override { result_ = result; }
    void showProgress() override { drawBar(0); }
    void setProgress(int percent) override;
    void hideProgress() override;

    const QImage& result() const { return result_; }

private:
    void drawBar(int percent);

    QSize screen_;
    bool progress_;
    QString label_;
    int shown_ = -1;
    QImage result_;
};
