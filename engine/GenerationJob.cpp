#include "GenerationJob.h"

#include "JobSteps.h"
#include "PictureFile.h"
#include "Synthesis.h"

#include <QDir>

namespace voxarel {

namespace {

JobOutcome fail(JobHost& host, const QString& message) {
    host.reportError(message);
    return {JobStatus::Failed, message};
}

QString notEnoughMemory(int width, int height) {
    return QStringLiteral("There is not enough memory for a picture of %1 x %2 pixels.")
        .arg(width)
        .arg(height);
}

} // namespace

JobOutcome GenerationJob::run(const JobRequest& request, JobHost& host) {
    host.prepare();

    const LoadedPicture tile = loadPicture(request.tilePath);
    if (!tile.ok())
        return fail(host, tile.error);
    // Only the blue component of a mask counts, so only that is kept.
    const LoadedPicture mask = loadBmpBlue(request.maskPath);
    if (!mask.ok())
        return fail(host, mask.error);

    const int tileW = tile.image.width();
    if (!tileWidthAccepted(tileW)) {
        host.beep();
        host.refuseTile(request.tilePath, tileW);
        return {JobStatus::TileRefused,
                QStringLiteral("The tile \"%1\" is %2 pixels wide; it must be 30 to 256 pixels "
                               "wide.")
                    .arg(QDir::toNativeSeparators(request.tilePath))
                    .arg(tileW)};
    }

    const MaskArea area = maskAreaFor(mask.image.size(), tileW, request.reduce,
                                      request.reduce ? host.screenSize() : QSize());
    if (!maskAreaDrawable(area.size))
        return fail(host, QStringLiteral("The mask \"%1\" gives a drawing area of %2 x %3 "
                                         "pixels; the mask must be at least 1 x 2 pixels.")
                              .arg(QDir::toNativeSeparators(request.maskPath))
                              .arg(area.size.width())
                              .arg(area.size.height()));
    const DepthMap maskArea = DepthMap::fromBlueBytes(mask.image).scaled(area.size);
    if (maskArea.isNull())
        return fail(host, notEnoughMemory(area.size.width(), area.size.height()));

    host.setCaption(PictureCaption + (area.reducedToHeight ? ReductionSuffix : QString()));

    const std::optional<int> level = parseLevel(request.levelText);
    if (!level)
        return fail(host, QStringLiteral("The 3D-volume level \"%1\" must be a whole number "
                                         "from 1 to 10.")
                              .arg(request.levelText));
    divisor_ = *level + 2;

    const SynthesisGeometry g =
        SynthesisGeometry::make(tileW, *level, area.size.width(), area.size.height());
    // Claimed before the window covers the screen, so a shortage is reported over a
    // normal window.
    if (!ensureWorkingSurface(work_, g.xMax, g.yMax))
        return fail(host, notEnoughMemory(g.xMax + 1, g.yMax + 1));

    host.beginSynthesis();
    host.showProgress();
    synthesize(Surface(tile.image), maskArea, area.size.width(), area.size.height(), *level, work_,
               [&host](int percent) { host.setProgress(percent); });
    if (request.marks)
        drawConvergenceMarks(work_, g.xMax, g.yMax, tileW);
    host.hideProgress();
    host.beep();

    host.clearPictures();
    host.setCaption(PictureCaption);
    host.publishResult(finishedArea(work_, g.xMax, g.yMax));
    host.restoreWindow();
    host.recentreMainWindow();
    host.enableSaving();
    return {JobStatus::Completed, {}};
}

} // namespace voxarel
