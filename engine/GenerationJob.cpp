#include "GenerationJob.h"

#include "DepthReading.h"
#include "JobSteps.h"
#include "OutOfMemory.h"
#include "Synthesis.h"
#include "Text.h"

#include <algorithm>
#include <array>
#include <optional>

namespace voxarel {

namespace {

JobOutcome fail(JobHost& host, const std::string& message) {
    host.reportError(message);
    return {JobStatus::Failed, message};
}

/**
 * The picture's rows, 0 .. yMax - 1, and its columns 0 .. xMax - 1 (the last computed column
 * and row are left out), drawn a band of about bandBytes at a time, with the marks drawn into
 * each band. A row wider than that is drawn and handed on in pieces, with the marks laid over
 * the pieces they cross. Progress rises row by row as for a whole picture, whatever order the
 * bands are asked for in.
 */
class BandedPicture final : public PictureRows {
public:
    /// With reading, each band waits for the mask rows it is drawn from. The band memory is
    /// the caller's, kept from one picture to the next of the same size.
    BandedPicture(const RowSynthesis& rows, bool marks, const ProgressSink& progress,
                  std::size_t bandBytes, DepthReading* reading, std::array<Surface, 2>& bands,
                  std::array<WorkBuffer, 2>& packed)
        : rows_(rows), g_(rows.geometry()), progress_(progress), reading_(reading), bands_(bands),
          packed_(packed), pieceColumns_(int(std::max<std::size_t>(1, bandBytes / sizeof(Pixel)))),
          inPieces_(g_.xMax + 1 > pieceColumns_),
          bandRows_(inPieces_ ? 1
                              : int(std::clamp<std::size_t>(
                                    bandBytes / (std::size_t(g_.xMax + 1) * sizeof(Pixel)), 1,
                                    std::size_t(g_.yMax)))) {
        if (marks) {
            // The marks alone, on a surface over the rows and columns they can touch; what
            // they leave alone keeps a pixel value no drawn pixel has (its top byte is 0).
            // Every row drawn here, whole or in pieces, takes the marks from it.
            const MarkCentres c = markCentres(g_.xMax, g_.tileW);
            markLeft_ = c.left - 7;
            markTop_ = g_.yMax - 70;
            markSurface_ = Surface::allocate(c.right - c.left + 14, 13);
            for (int y = 0; y < markSurface_.height(); ++y)
                std::fill_n(markSurface_.row(y), markSurface_.width(), Pixel(0));
            drawConvergenceMarks(markSurface_, g_.xMax, g_.yMax, g_.tileW, markTop_, markLeft_);
        }
    }

    int width() const override { return g_.xMax; }
    int height() const override { return g_.yMax; }
    int bandRows() const override { return bandRows_; }
    bool inPieces() const override { return inPieces_; }
    bool readyFromBottom() const override { return reading_ && reading_->fromBottom(); }

    std::string draw(int first, int count, const PixelsTaker& take) override {
        count = std::clamp(count, 0, std::min(bandRows_, g_.yMax - first));
        if (reading_)
            if (std::string problem = reading_->waitFor(first, count); !problem.empty())
                return problem;
        if (inPieces_)
            return count > 0 ? drawInPieces(first, take) : std::string();
        Surface& band = fit(bands_[0]);
        drawBand(band, first, count, {});
        return take(bandView(band, count), 0);
    }

    std::string drawAll(bool bottomUp, bool takeBeside, const PixelsTaker& take) override {
        if (inPieces_)
            return PictureRows::drawAll(bottomUp, takeBeside, take);
        return alternate(
            bottomUp, takeBeside,
            [&](int slot, int first, int count, const std::function<void()>& beside) {
                drawBand(fit(bands_[std::size_t(slot)]), first, count, beside);
            },
            [&](int slot, int, int count) {
                return take(bandView(bands_[std::size_t(slot)], count), 0);
            });
    }

    /// Each row is drawn into a row of the drawing thread's own and packed from there: the
    /// pixels never leave that core's cache, and only the packed bytes cross to the taker.
    std::string drawPacked(bool bottomUp, bool takeBeside, const RowFormat& format,
                           const BytesTaker& take) override {
        if (inPieces_)
            return PictureRows::drawPacked(bottomUp, takeBeside, format, take);
        const std::size_t bytes = format.rowBytes * std::size_t(bandRows_);
        const auto drawInto = [&](int slot, int first, int count,
                                  const std::function<void()>& beside) {
            std::uint8_t* const out = packed_[std::size_t(slot)].reserve(bytes);
            const int last = first + count - 1;
            drawRows(
                first, count, [this](int) { return ownRow(); }, beside,
                [&](int y, const Pixel* row) {
                    format.pack(row, out + format.rowBytes * std::size_t(format.bottomRowFirst
                                                                             ? last - y
                                                                             : y - first));
                });
        };
        return alternate(bottomUp, takeBeside, drawInto, [&](int slot, int first, int count) {
            return take(packed_[std::size_t(slot)].data(), first, count);
        });
    }

    /// The last computed row is not part of the picture and is not drawn; it still counts.
    void finish() { tell(g_.yMax + 1); }

private:
    /// The band that follows done rows, from the top or from the bottom: its first row and
    /// its number of rows.
    std::pair<int, int> bandAt(bool bottomUp, int done) const {
        const int count = std::min(bandRows_, g_.yMax - done);
        return {bottomUp ? g_.yMax - done - count : done, count};
    }

    /**
     * Every band in order, drawn by drawInto(slot, first, count, beside) and handed on by
     * handOn(slot, first, count). With takeBeside, slots 0 and 1 take turns: while the calling
     * thread hands one on, the helpers draw the next band into the other (when its mask rows
     * are decoded already). Without, every band is drawn into slot 0 once the one before is
     * handed on.
     */
    template <class DrawInto, class HandOn>
    std::string alternate(bool bottomUp, bool takeBeside, const DrawInto& drawInto,
                          const HandOn& handOn) {
        int done = 0, slot = 0;
        auto [first, count] = bandAt(bottomUp, done);
        if (reading_)
            if (std::string problem = reading_->waitFor(first, count); !problem.empty())
                return problem;
        drawInto(slot, first, count, {});
        for (;;) {
            done += count;
            if (done >= g_.yMax)
                return handOn(slot, first, count);
            const auto [nextFirst, nextCount] = bandAt(bottomUp, done);
            // The second slot's memory is taken once a picture has a second band.
            const int next = takeBeside ? 1 - slot : slot;
            std::string problem;
            if (takeBeside && (!reading_ || reading_->ready(nextFirst, nextCount))) {
                drawInto(next, nextFirst, nextCount, [&] { problem = handOn(slot, first, count); });
            } else {
                problem = handOn(slot, first, count);
                if (problem.empty() && reading_)
                    problem = reading_->waitFor(nextFirst, nextCount);
                if (problem.empty())
                    drawInto(next, nextFirst, nextCount, {});
            }
            if (!problem.empty())
                return problem;
            slot = next;
            first = nextFirst;
            count = nextCount;
        }
    }

    /// Rows first .. first + count - 1 into band.
    void drawBand(Surface& band, int first, int count, const std::function<void()>& beside) {
        drawRows(first, count, [&](int y) { return band.row(y - first); }, beside, {});
    }

    /// Rows first .. first + count - 1, each where target says, with the marks laid over it and
    /// then given to drawn, on the thread that drew it; told to the progress in order. With
    /// beside, the calling thread runs it while the helpers draw.
    void drawRows(int first, int count, const RowSynthesis::RowTarget& target,
                  const std::function<void()>& beside,
                  const std::function<void(int y, const Pixel* row)>& drawn) {
        rows_.drawRows(
            first, count, target, [&](int) { tell(++drawn_); }, beside,
            [&](int y, Pixel* row) {
                if (!markSurface_.isNull())
                    markRow(y, 0, row, g_.xMax);
                if (drawn)
                    drawn(y, row);
            });
    }

    /// The first count rows of band, without the last computed column.
    PixelView bandView(const Surface& band, int count) const {
        PixelView view = band.view();
        view.width = g_.xMax;
        view.height = count;
        return view;
    }

    /// A row of the calling thread's own, wide enough for a computed row.
    Pixel* ownRow() const {
        thread_local std::vector<Pixel> row;
        if (row.size() < std::size_t(g_.xMax) + 1)
            row.resize(std::size_t(g_.xMax) + 1);
        return row.data();
    }

    std::string drawInPieces(int y, const PixelsTaker& take) {
        std::string problem;
        std::vector<Pixel> marked;
        rows_.drawRowInPieces(y, g_.xMax, pieceColumns_, [&](int x, const Pixel* pixels, int n) {
            if (!problem.empty())
                return;
            PixelView piece{pixels, n, 1, std::size_t(n)};
            if (!markSurface_.isNull())
                piece = withMarks(y, x, piece, marked);
            problem = take(piece, x);
        });
        tell(++drawn_);
        return problem;
    }

    /// True when the marks cross columns x .. x + count - 1 of row y.
    bool crossesMarks(int y, int x, int count) const {
        const int row = y - markTop_;
        return row >= 0 && row < markSurface_.height() &&
               std::max(x, markLeft_) < std::min(x + count, markLeft_ + markSurface_.width());
    }

    /// Lays the marks over columns x .. x + count - 1 of row y, held in pixels.
    void markRow(int y, int x, Pixel* pixels, int count) const {
        if (!crossesMarks(y, x, count))
            return;
        const Pixel* mark = markSurface_.row(y - markTop_);
        const int to = std::min(x + count, markLeft_ + markSurface_.width());
        for (int c = std::max(x, markLeft_); c < to; ++c)
            if (const Pixel p = mark[c - markLeft_]; p >> 24)
                pixels[c - x] = p;
    }

    /// The piece with the marks laid over it where they cross it (a copy), or the piece.
    PixelView withMarks(int y, int x, const PixelView& piece, std::vector<Pixel>& copy) const {
        if (!crossesMarks(y, x, piece.width))
            return piece;
        copy.assign(piece.pixels, piece.pixels + piece.width);
        markRow(y, x, copy.data(), piece.width);
        return PixelView{copy.data(), piece.width, 1, std::size_t(piece.width)};
    }

    /// Surface s, made a band's size unless it is already.
    Surface& fit(Surface& s) const {
        if (s.width() != g_.xMax + 1 || s.height() != bandRows_)
            s = Surface::allocate(g_.xMax + 1, bandRows_);
        return s;
    }

    void tell(int rowsDrawn) {
        if (progress_)
            progress_(rowProgress(rowsDrawn - 1, g_.yMax));
    }

    const RowSynthesis& rows_;
    const SynthesisGeometry& g_;
    const ProgressSink& progress_;
    DepthReading* reading_;
    std::array<Surface, 2>& bands_;
    std::array<WorkBuffer, 2>& packed_;
    int pieceColumns_;
    bool inPieces_;
    int bandRows_;
    Surface markSurface_; ///< the marks alone, laid over every row drawn
    int markLeft_ = 0, markTop_ = 0;
    int drawn_ = 0;
};

/// A surface for the whole picture. The last computed column is drawn (the synthesis writes
/// it) and cropped away afterwards; the last computed row is never drawn.
Surface wholeSurface(const SynthesisGeometry& g) {
    return Surface::allocate(g.xMax + 1, g.yMax);
}

/// The whole picture drawn into work, through the same drawing as a band.
void drawWhole(const RowSynthesis& rows, bool marks, const ProgressSink& progress, Surface& work) {
    const SynthesisGeometry& g = rows.geometry();
    int drawn = 0;
    rows.drawRows(
        0, g.yMax, [&](int y) { return work.row(y); },
        [&](int) {
            ++drawn;
            if (progress)
                progress(rowProgress(drawn - 1, g.yMax));
        });
    if (marks)
        drawConvergenceMarks(work, g.xMax, g.yMax, g.tileW);
    if (progress)
        progress(rowProgress(g.yMax, g.yMax));
    work.crop(g.xMax, g.yMax);
}

} // namespace

GenerationJob::GenerationJob() = default;
GenerationJob::~GenerationJob() = default;
GenerationJob::GenerationJob(GenerationJob&&) noexcept = default;
GenerationJob& GenerationJob::operator=(GenerationJob&&) noexcept = default;

JobOutcome GenerationJob::run(const JobRequest& request, JobHost& host) {
    subject_.clear();
    try {
        JobOutcome outcome = runSteps(request, host);
        reading_.reset();
        return outcome;
    } catch (const std::bad_alloc& failure) {
        // A mask read beside the drawing that fails goes first, as it would read first.
        std::string problem = maskFailure();
        reading_.reset();
        if (!problem.empty())
            return fail(host, problem);
        std::string message = notEnoughMemory(failure);
        if (!subject_.empty())
            message.insert(message.size() - 1, " (" + subject_ + ")");
        return fail(host, message);
    }
}

std::string GenerationJob::maskFailure() {
    return reading_ ? reading_->finish() : std::string();
}

JobOutcome GenerationJob::runSteps(const JobRequest& request, JobHost& host) {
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
    // The picture is W + tileW - 1 by H - 1 pixels; where it goes must take it.
    const std::int64_t pictureW = area.size.width + tileW - 1, pictureH = area.size.height - 1;
    ResultStream* const stream = host.resultStream();
    if (pictureW > INT32_MAX - 1 || pictureH > INT32_MAX - 1)
        return fail(host, "The picture of the mask " + quoted(request.maskPath) + " would be " +
                              sizeText(pictureW, pictureH) + ", too large to draw.");
    if (std::string refusal =
            stream ? stream->refusal(pictureW, pictureH) : host.pictureRefusal(pictureW, pictureH);
        !refusal.empty())
        return fail(host, refusal);
    const int W = int(area.size.width), H = int(area.size.height);

    DepthMap depths;
    subject_ = "the mask " + quoted(request.maskPath);
    if (stream && area.size == maskSize && host.readMaskWhileDrawing()) {
        reading_ = std::make_unique<DepthReading>(std::move(*mask), subject_);
    } else {
        // A reduced mask is shrunk as it is read: the memory follows the mask area.
        Result<DepthMap> read =
            area.size == maskSize ? (*mask)->readDepths() : (*mask)->readDepthsReduced(W, H);
        if (!read)
            return fail(host, read.error());
        mask->reset(); // the file closes
        depths = std::move(*read);
    }
    // A failure found while the mask is still being read waits for the reading: the mask's
    // own failure, found first when the mask is read before the rest, goes first.
    const auto failAfterMask = [&](const std::string& message) {
        const std::string problem = maskFailure();
        return fail(host, problem.empty() ? message : problem);
    };
    // Rows of the tile below the picture's last are never drawn.
    subject_ = "the tile " + quoted(request.tilePath);
    Result<Surface> tilePixels =
        (*tile)->readPixels(int(std::min<std::int64_t>(tileSize.height, H)));
    if (!tilePixels)
        return failAfterMask(tilePixels.error());
    tile->reset();

    host.showCaption(area.reducedToHeight ? Caption::MaskReduced : Caption::Plain);

    const std::optional<int> level = parseLevel(request.levelText);
    if (!level)
        return failAfterMask("The 3D-volume level \"" + request.levelText +
                             "\" must be a whole number from 1 to 10.");
    divisor_ = *level + 2;
    Surface result;

    const std::optional<RowSynthesis> rows =
        RowSynthesis::make(*tilePixels, reading_ ? reading_->depths() : depths, W, H, *level);
    if (!rows)
        return failAfterMask("The stereogram could not be drawn from the tile " +
                             quoted(request.tilePath) + " and the mask " +
                             quoted(request.maskPath) + ".");
    subject_ = "the stereogram of the mask " + quoted(request.maskPath);
    const ProgressSink progress = [&host](int percent) { host.setProgress(percent); };
    if (stream) {
        BandedPicture picture(*rows, request.marks, progress, request.bandBytes, reading_.get(),
                              bands_, packedBands_);
        host.beginSynthesis();
        host.showProgress();
        if (std::string problem = stream->write(picture); !problem.empty())
            return failAfterMask(problem);
        // The mask's last row is read though it is not drawn: a mask cut short there fails.
        if (std::string problem = maskFailure(); !problem.empty())
            return fail(host, problem);
        picture.finish();
    } else {
        // Claimed before the window covers the screen, so a shortage is reported over a
        // normal window.
        result = wholeSurface(rows->geometry());
        host.beginSynthesis();
        host.showProgress();
        drawWhole(*rows, request.marks, progress, result);
    }
    host.hideProgress();
    host.beep();

    host.clearPictures();
    host.showCaption(Caption::Plain);
    if (!stream)
        if (std::string problem = host.publishResult(std::move(result)); !problem.empty())
            return fail(host, problem);
    host.restoreWindow();
    host.recentreMainWindow();
    host.enableSaving();
    return {JobStatus::Completed, {}};
}

} // namespace voxarel
