/*
 * Draws a stereogram from a tile and a mask and shows it in the picture window, as one straight
 * run of steps that stops at the first failure. Sizes are settled from the headers, then the
 * mask's depths and the tile's pixels are read, and the engine draws into a sink whose surface the
 * window takes over. The outer function turns an allocation failure in any step into an ordinary
 * failed outcome.
 */
#include "PictureJob.h"

#include "Drawing.h"
#include "EngineBridge.h"
#include "MaskArea.h"
#include "OutOfMemory.h"
#include "Seams.h"
#include "Text.h"
#include "Unit2.h"

#include <algorithm>

using namespace voxarel;

namespace {

/// The job's steps; subject says what is being read or drawn, for a refusal for memory.
JobOutcome runSteps(TForm2& window, const PictureJobRequest& request, std::string& subject) {
    // The text shown to the user is also the one returned, so the caller has the reason without
    // reporting it again.
    const auto fail = [&](const std::string& message) {
        window.reportError(message);
        return JobOutcome{JobStatus::Failed, message};
    };
    window.prepare();

    // Both headers first: nothing is decoded before the sizes are known to be usable.
    Result<PictureReaderPtr> tile = openBmpPicture(request.tilePath);
    if (!tile)
        return fail(tile.error());
    Result<PictureReaderPtr> mask = openBmpPicture(request.maskPath);
    if (!mask)
        return fail(mask.error());

    const Size tileSize = (*tile)->size();
    if (!tileWidthAccepted(tileSize.width)) {
        seams().beep();
        // This refusal has its own dialog, so it bypasses fail() and the user does not get a
        // second box.
        window.refuseTile();
        return {JobStatus::TileRefused, "The tile " + quoted(request.tilePath) + " is " +
                                            std::to_string(tileSize.width) +
                                            " pixels wide; it must be 30 to 256 pixels wide."};
    }
    const Size maskSize = (*mask)->size();
    // Without reduction the screen is not asked for its size, and an empty one is passed instead.
    const MaskArea area = maskAreaFor(maskSize, int(tileSize.width), request.reduce,
                                      request.reduce ? window.screenSize() : Size{});
    if (!maskAreaDrawable(area.size))
        return fail("The mask " + quoted(request.maskPath) + " gives a drawing area of " +
                    std::to_string(area.size.width) + " x " + std::to_string(area.size.height) +
                    " pixels; the mask must be at least 1 x 2 pixels.");
    const PictureExtent extent = pictureExtent(tileSize.width, area.size, request.settings);
    if (!pictureSizeDrawable(extent.size))
        return fail("The picture of the mask " + quoted(request.maskPath) + " would be " +
                    sizeText(extent.size.width, extent.size.height) + ", too large to draw.");
    if (!canShow(extent.size.width, extent.size.height))
        return fail("A picture of " + sizeText(extent.size.width, extent.size.height) +
                    " is too large to be shown.");

    // A reduced mask is shrunk as it is read: the memory follows the mask area.
    subject = "the mask " + quoted(request.maskPath);
    const int W = int(area.size.width), H = int(area.size.height);
    // A mask that already has the area's size takes the plain reader; only a differing size goes
    // through the reducing one.
    Result<DepthMap> depths =
        area.size == maskSize ? (*mask)->readDepths() : (*mask)->readDepthsReduced(W, H);
    if (!depths)
        return fail(depths.error());
    mask->reset(); // the file closes
    // Rows of the tile below the picture's last are never drawn.
    subject = "the tile " + quoted(request.tilePath);
    // With a drawing area 300 rows high, a tile of 500 rows is read to row 300, while one of 64
    // rows is read whole.
    Result<Surface> tilePixels =
        (*tile)->readPixels(int(std::min<std::int64_t>(tileSize.height, H)));
    if (!tilePixels)
        return fail(tilePixels.error());
    tile->reset();

    window.showCaption(area.reducedToHeight);
    // Set before reserve(), so that running out of memory there names the stereogram and not the
    // tile.
    subject = "the stereogram of the mask " + quoted(request.maskPath);
    // Claimed before the window covers the screen, so a shortage is reported over a normal
    // window.
    SurfaceSink picture;
    picture.reserve(extent);
    window.beginSynthesis();
    window.showProgress();
    if (Status drawn = draw({*tilePixels, *depths}, request.settings, picture,
                            [&window](int percent) { window.setProgress(percent); });
        !drawn)
        return fail(drawn.message());
    window.hideProgress();
    seams().beep();

    window.clearPictures();
    window.showCaption(false);
    // An empty string means the window accepted the picture; saving is enabled only after that.
    if (std::string problem = window.publishResult(picture.take()); !problem.empty())
        return fail(problem);
    window.restoreWindow();
    window.recentreMainWindow();
    window.enableSaving();
    return {JobStatus::Completed, {}};
}

} // namespace

JobOutcome runPictureJob(TForm2& window, const PictureJobRequest& request) {
    // Declared outside the try block so that it survives the unwinding and can still be read in
    // the handler.
    std::string subject;
    try {
        return runSteps(window, request, subject);
    } catch (const std::bad_alloc& failure) {
        std::string message = notEnoughMemory(failure);
        // Goes in before the message's last character, so a text ending in "memory." would end in
        // "memory (the mask ...)." instead. The subject is still empty if memory ran out before
        // the depths were read, and the message then stays as it is.
        if (!subject.empty())
            message.insert(message.size() - 1, " (" + subject + ")");
        window.reportError(message);
        return {JobStatus::Failed, message};
    }
}
