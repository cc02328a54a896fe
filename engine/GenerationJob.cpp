#include "GenerationJob.h"

#include "BmpCodec.h"
#include "File.h"
#include "JobSteps.h"
#include "Parallel.h"
#include "Synthesis.h"

#include <algorithm>

namespace voxarel {

namespace {

JobOutcome fail(JobHost& host, const std::string& message) {
    host.reportError(message);
    return {JobStatus::Failed, message};
}

std::string notEnoughMemory(std::int64_t width, std::int64_t height) {
    return "There is not enough memory for a picture of " + sizeText(width, height) + ".";
}

/// Rows drawn a band at a time: about this many bytes of pixels a band.
constexpr std::size_t BandBytes = std::size_t(1) << 20;

/**
 * Draws the picture band by band into a stream that has begun: rows 0 .. yMax - 1, columns 0 ..
 * xMax - 1 (the last computed column and row are left out, as from a whole picture), in the order
 * the stream asks for, with the marks drawn into each band. Progress rises row by row as for a
 * whole picture. Empty, or the stream's reason for refusing.
 */
std::string drawStreamed(const RowSynthesis& rows, bool marks, ResultStream& stream,
                         const ProgressSink& progress) {
    const SynthesisGeometry& g = rows.geometry();
    const int width = g.xMax, height = g.yMax;
    const int bandRows = int(std::clamp<std::size_t>(
        BandBytes / (std::size_t(g.xMax + 1) * sizeof(Pixel)), 1, std::size_t(height)));
    Surface band = Surface::allocate(g.xMax + 1, bandRows);
    if (band.isNull())
        return notEnoughMemory(g.xMax + 1, bandRows);
    const int minRows =
        int(std::max<std::size_t>(1, (std::size_t(64) << 10) / (std::size_t(g.xMax + 1) * 4)));
    int reported = 0;
    for (int done = 0; done < height;) {
        const int count = std::min(bandRows, height - done);
        const int first = stream.bottomUp() ? height - done - count : done;
        parallelRows(count, minRows, [&](int begin, int end) {
            for (int i = begin; i < end; ++i)
                rows.drawRow(first + i, band.row(i));
        });
        if (marks)
            drawConvergenceMarks(band, g.xMax, g.yMax, g.tileW, first);
        done += count;
        for (; reported < done; ++reported)
            if (progress)
                progress(rowProgress(reported, g.yMax));
        PixelView view = band.view();
        view.width = width;
        view.height = count;
        if (std::string problem = stream.write(view); !problem.empty())
            return problem;
    }
    // The last computed row is not part of the picture and is not drawn; it still counts.
    if (progress)
        progress(rowProgress(g.yMax, g.yMax));
    return {};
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
    Surface result;

    const std::optional<RowSynthesis> rows = RowSynthesis::make(*tilePixels, depths, W, H, *level);
    if (!rows)
        return fail(host, "The stereogram could not be drawn from the tile " +
                              quoted(request.tilePath) + " and the mask " +
                              quoted(request.maskPath) + ".");
    const SynthesisGeometry& g = rows->geometry();
    const auto progress = [&host](int percent) { host.setProgress(percent); };
    if (ResultStream* stream = host.resultStream()) {
        if (std::string problem = stream->begin(g.xMax, g.yMax); !problem.empty())
            return fail(host, problem);
        host.beginSynthesis();
        host.showProgress();
        if (std::string problem = drawStreamed(*rows, request.marks, *stream, progress);
            !problem.empty())
            return fail(host, problem);
    } else {
        // Claimed before the window covers the screen, so a shortage is reported over a
        // normal window.
        Surface work = Surface::allocate(g.xMax + 1, g.yMax + 1);
        if (work.isNull())
            return fail(host, notEnoughMemory(g.xMax + 1, g.yMax + 1));
        host.beginSynthesis();
        host.showProgress();
        synthesize(*tilePixels, depths, W, H, *level, work, progress);
        if (request.marks)
            drawConvergenceMarks(work, g.xMax, g.yMax, tileW);
        // The result leaves out the last computed column and row.
        work.crop(g.xMax, g.yMax);
        result = std::move(work);
    }
    host.hideProgress();
    host.beep();

    host.clearPictures();
    host.showCaption(Caption::Plain);
    if (!result.isNull())
        host.publishResult(std::move(result));
    host.restoreWindow();
    host.recentreMainWindow();
    host.enableSaving();
    return {JobStatus::Completed, {}};
}

} // namespace voxarel
