#include "GenerationJob.h"

#include "BmpCodec.h"
#include "File.h"
#include "JobSteps.h"
#include "Synthesis.h"

#include <algorithm>

namespace voxarel {

namespace {

JobOutcome fail(JobHost& host, const std::string& message) {
    host.reportError(message);
    return {JobStatus::Failed, message};
}

std::string sizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

std::string notEnoughMemory(std::int64_t width, std::int64_t height) {
    return "There is not enough memory for a picture of " + sizeText(width, height) + ".";
}

} // namespace

JobOutcome GenerationJob::run(const JobRequest& request, JobHost& host) {
    host.prepare();

    // Both headers first: nothing is decoded before the sizes are known to be usable.
    Result<PictureReaderPtr> tile = request.openTile(request.tilePath);
    if (!tile)
        return fail(host, tile.error());
    Result<PictureReaderPtr> mask = request.openMask(request.maskPath);
    if (!mask)
        return fail(host, mask.error());

    const Size tileSize = (*tile)->size();
    if (!tileWidthAccepted(tileSize.width)) {
        host.beep();
        host.refuseTile(int(tileSize.width));
        return {JobStatus::TileRefused, "The tile " + quoted(request.tilePath) + " is " +
                                            std::to_string(tileSize.width) +
                                            " pixels wide; it must be 30 to 256 pixels wide."};
    }
    const int tileW = int(tileSize.width);

    const Size maskSize = (*mask)->size();
    const MaskArea area =
        maskAreaFor(maskSize, tileW, request.reduce, request.reduce ? host.screenSize() : Size{});
    if (!maskAreaDrawable(area.size))
        return fail(host, "The mask " + quoted(request.maskPath) + " gives a drawing area of " +
                              std::to_string(area.size.width) + " x " +
                              std::to_string(area.size.height) +
                              " pixels; the mask must be at least 1 x 2 pixels.");
    // The picture is W + tileW - 1 by H - 1 pixels; it must fit a BMP file.
    const std::int64_t pictureW = area.size.width + tileW - 1, pictureH = area.size.height - 1;
    if (!fitsBmp24(pictureW, pictureH))
        return fail(host, "The picture of the mask " + quoted(request.maskPath) + " would be " +
                              sizeText(pictureW, pictureH) +
                              ", too large for a BMP file of at most 4 GB.");
    const int W = int(area.size.width), H = int(area.size.height);

    DepthMap depths;
    {
        Result<DepthMap> full = (*mask)->readDepths();
        if (!full)
            return fail(host, full.error());
        mask->reset(); // the file closes
        if (area.size == maskSize) {
            depths = std::move(*full);
        } else {
            depths = full->scaled(W, H);
            if (depths.isNull())
                return fail(host, notEnoughMemory(W, H));
        }
    }
    // Rows of the tile below the picture's last are never drawn.
    Result<Surface> tilePixels =
        (*tile)->readPixels(int(std::min<std::int64_t>(tileSize.height, H)));
    if (!tilePixels)
        return fail(host, tilePixels.error());
    tile->reset();

    host.showCaption(area.reducedToHeight ? Caption::MaskReduced : Caption::Plain);

    const std::optional<int> level = parseLevel(request.levelText);
    if (!level)
        return fail(host, "The 3D-volume level \"" + request.levelText +
                              "\" must be a whole number from 1 to 10.");
    divisor_ = *level + 2;

    const SynthesisGeometry g = SynthesisGeometry::make(tileW, *level, W, H);
    // Claimed before the window covers the screen, so a shortage is reported over a
    // normal window.
    Surface work = Surface::allocate(g.xMax + 1, g.yMax + 1);
    if (work.isNull())
        return fail(host, notEnoughMemory(g.xMax + 1, g.yMax + 1));

    host.beginSynthesis();
    host.showProgress();
    if (!synthesize(*tilePixels, depths, W, H, *level, work,
                    [&host](int percent) { host.setProgress(percent); }))
        return fail(host, "The stereogram could not be drawn from the tile " +
                              quoted(request.tilePath) + " and the mask " +
                              quoted(request.maskPath) + ".");
    if (request.marks)
        drawConvergenceMarks(work, g.xMax, g.yMax, tileW);
    host.hideProgress();
    host.beep();

    host.clearPictures();
    host.showCaption(Caption::Plain);
    // The result leaves out the last computed column and row.
    work.crop(g.xMax, g.yMax);
    host.publishResult(std::move(work));
    host.restoreWindow();
    host.recentreMainWindow();
    host.enableSaving();
    return {JobStatus::Completed, {}};
}

} // namespace voxarel
