#include "Drawing.h"

#include "DrawMethods.h"
#include "Marks.h"
#include "Parallel.h"
#include "Synthesis.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <tuple>
#include <vector>

namespace voxarel {

bool tileWidthAccepted(std::int64_t tileWidth) {
    return tileWidth >= MinTileWidth && tileWidth <= MaxTileWidth;
}

PictureExtent pictureExtent(std::int64_t tileWidth, Size area, const DrawSettings& settings) {
    if (settings.method == DrawMethod::Linked)
        return {area, area.width};
    const std::int64_t xMax = area.width + tileWidth * settings.magnify - 1;
    return {{xMax, area.height - 1}, xMax + 1};
}

bool pictureSizeDrawable(Size picture) {
    return picture.width >= 1 && picture.height >= 1 && picture.width <= INT_MAX - 1 &&
           picture.height <= INT_MAX - 1;
}

Status PictureSink::takeBytes(const std::uint8_t*, int, int) {
    return Status::failed("The picture's rows came packed to a place that takes pixels.");
}

Status PictureSink::takePixels(const PixelView&, int, int) {
    return Status::failed("The picture's rows came as pixels to a place that takes them packed.");
}

void SurfaceSink::reserve(const PictureExtent& extent) {
    surface_ = Surface::allocate(int(extent.rowPixels), int(extent.size.height));
}

Status SurfaceSink::begin(const PictureShape& shape, SinkLayout& layout) {
    if (surface_.width() != shape.rowPixels || surface_.height() != shape.height)
        surface_ = Surface::allocate(shape.rowPixels, shape.height);
    width_ = shape.width;
    height_ = shape.height;
    layout.rowTarget = [this](int y) { return surface_.row(y); };
    return {};
}

Status SurfaceSink::end() {
    return {};
}

Surface SurfaceSink::take() {
    // A drawn row's columns past the picture are left out.
    surface_.crop(width_, height_);
    return std::move(surface_);
}

namespace {

/// Rows handed out to a thread at a time; small enough that progress moves smoothly.
constexpr int BlockRows = 16;
/// Below this many pixels a second thread costs more than it saves.
constexpr std::int64_t ParallelPixels = std::int64_t(1) << 15;

/// Where row y goes: rowPixels() pixels.
using RowTarget = std::function<Pixel*(int y)>;
/// Given row y right after it is drawn, on the thread that drew it.
using RowDrawn = std::function<void(int y, Pixel* row)>;

/**
 * Draws rows first .. first + count - 1: blocks of rows go to whichever thread of the pool is
 * free when the band is large enough, the calling thread among them, and the calling thread
 * tells done(y) about every row in order as soon as the blocks up to it are drawn. With beside,
 * the calling thread first runs it while the helpers draw, and joins the drawing once it
 * returns.
 */
void drawRowsOnPool(const RowDrawer& drawer, int first, int count, const RowTarget& target,
                    const std::function<void(int)>& done, const std::function<void()>& beside,
                    const RowDrawn& drawn) {
    if (count <= 0) {
        if (beside)
            beside();
        return;
    }
    const int blocks = (count + BlockRows - 1) / BlockRows;
    std::atomic<int> next{0};
    const auto finished = std::make_unique<std::atomic<bool>[]>(std::size_t(blocks));
    const auto drawBlock = [&]() {
        const int b = next.fetch_add(1, std::memory_order_relaxed);
        if (b >= blocks)
            return false;
        for (int i = b * BlockRows, end = std::min(count, i + BlockRows); i < end; ++i) {
            Pixel* const row = target(first + i);
            drawer.drawRow(first + i, row);
            if (drawn)
                drawn(first + i, row);
        }
        finished[std::size_t(b)].store(true, std::memory_order_release);
        return true;
    };
    int reported = 0; // rows of the band told about
    const auto report = [&] {
        const int before = reported;
        while (reported < count &&
               finished[std::size_t(reported / BlockRows)].load(std::memory_order_acquire))
            reported = std::min(count, (reported / BlockRows + 1) * BlockRows);
        if (done)
            for (int r = before; r < reported; ++r)
                done(first + r + 1);
    };
    const std::int64_t pixels = std::int64_t(drawer.rowPixels()) * count;
    const int helpers = pixels < ParallelPixels ? 0 : std::min(workerCount(), blocks) - 1;
    withHelpers(
        helpers,
        [&] {
            while (drawBlock()) {
            }
        },
        [&] {
            if (beside)
                beside();
            while (drawBlock())
                report();
        });
    report();
}

} // namespace

/**
 * One drawing: the picture's rows in bands of about bandBytes, each band drawn on the pool and
 * handed to the sink in the order and form it asked for, with the marks laid over every row. A
 * row wider than a band is drawn and handed on in pieces, with the marks laid over the pieces
 * they cross. Progress rises row by row whatever order the bands are drawn in.
 */
class BandedDrawing {
public:
    BandedDrawing(const RowDrawer& drawer, bool marks, const ProgressSink& progress,
                  DrawingMemory& memory, DepthArrival* arriving, int depthRows)
        : drawer_(drawer), depthRows_(depthRows), width_(drawer.width()), height_(drawer.height()),
          rowPixels_(drawer.rowPixels()), progress_(progress), memory_(memory), arriving_(arriving),
          pieceColumns_(int(std::max<std::size_t>(1, memory.bandBytes() / sizeof(Pixel)))),
          inPieces_(rowPixels_ > pieceColumns_),
          bandRows_(inPieces_ ? 1
                              : int(std::clamp<std::size_t>(
                                    memory.bandBytes() / (std::size_t(rowPixels_) * sizeof(Pixel)),
                                    1, std::size_t(height_)))) {
        if (marks) {
            // The marks alone, on a surface over the rows and columns they can touch; what
            // they leave alone keeps a pixel value no drawn pixel has (its top byte is 0).
            // Every row drawn here, whole or in pieces, takes the marks from it.
            const MarkPlacement placement = drawer.marks();
            markLeft_ = std::min(placement.left.left, placement.right.left);
            markTop_ = std::min(placement.left.top, placement.right.top);
            markSurface_ = Surface::allocate(
                std::max(placement.left.right, placement.right.right) - markLeft_,
                std::max(placement.left.bottom, placement.right.bottom) - markTop_);
            for (int y = 0; y < markSurface_.height(); ++y)
                std::fill_n(markSurface_.row(y), markSurface_.width(), Pixel(0));
            drawConvergenceMarks(markSurface_, placement, markTop_, markLeft_);
        }
    }

    Status run(PictureSink& sink) {
        SinkLayout layout;
        if (Status begun = sink.begin({width_, height_, rowPixels_, inPieces_}, layout); !begun)
            return begun;
        const bool bottomUp =
            layout.order == SinkLayout::Order::BottomUp ||
            (layout.order == SinkLayout::Order::Soonest && arriving_ && arriving_->fromBottom());
        Status drawn;
        if (layout.rowTarget)
            drawn = drawInPlace(layout.rowTarget);
        else if (inPieces_)
            drawn = drawInPieces(bottomUp, sink);
        else if (layout.rowBytes > 0)
            drawn = drawPacked(bottomUp, layout, sink);
        else
            drawn = drawPixels(bottomUp, layout.beside, sink);
        if (drawn)
            drawn = sink.end();
        // The depths' own failure goes first, as it would when they were read before drawing;
        // every depth, the ones no row is drawn from included, must have arrived.
        if (arriving_)
            if (Status all = arriving_->waitFor(0, depthRows_); !all)
                return all;
        if (drawn)
            tell(height_ + 1);
        return drawn;
    }

private:
    /// The band that follows done rows, from the top or from the bottom: its first row and
    /// its number of rows.
    std::pair<int, int> bandAt(bool bottomUp, int done) const {
        const int count = std::min(bandRows_, height_ - done);
        return {bottomUp ? height_ - done - count : done, count};
    }

    Status waitFor(int first, int count) {
        return arriving_ ? arriving_->waitFor(first, count) : Status();
    }

    /**
     * Every band in order, drawn by drawInto(slot, first, count, beside) and handed on by
     * handOn(slot, first, count). With beside, slots 0 and 1 take turns: while the calling
     * thread hands one on, the helpers draw the next band into the other (when its depths have
     * arrived already). Without, every band is drawn into slot 0 once the one before is handed
     * on.
     */
    template <class DrawInto, class HandOn>
    Status alternate(bool bottomUp, bool beside, const DrawInto& drawInto, const HandOn& handOn) {
        int done = 0, slot = 0;
        int first = 0, count = 0;
        std::tie(first, count) = bandAt(bottomUp, done);
        if (Status ready = waitFor(first, count); !ready)
            return ready;
        drawInto(slot, first, count, {});
        for (;;) {
            done += count;
            if (done >= height_)
                return handOn(slot, first, count);
            const auto [nextFirst, nextCount] = bandAt(bottomUp, done);
            // The second slot's memory is taken once a picture has a second band.
            const int next = beside ? 1 - slot : slot;
            Status status;
            if (beside && (!arriving_ || arriving_->arrived(nextFirst, nextCount))) {
                drawInto(next, nextFirst, nextCount, [&] { status = handOn(slot, first, count); });
            } else {
                status = handOn(slot, first, count);
                if (status)
                    status = waitFor(nextFirst, nextCount);
                if (status)
                    drawInto(next, nextFirst, nextCount, {});
            }
            if (!status)
                return status;
            slot = next;
            first = nextFirst;
            count = nextCount;
        }
    }

    /// Rows first .. first + count - 1, each where target says, with the marks laid over it and
    /// then given to drawn, on the thread that drew it; told to the progress in order.
    void drawRows(int first, int count, const RowTarget& target,
                  const std::function<void()>& beside, const RowDrawn& drawn) {
        drawRowsOnPool(
            drawer_, first, count, target, [&](int) { tell(++drawn_); }, beside,
            [&](int y, Pixel* row) {
                if (!markSurface_.isNull())
                    markRow(y, 0, row, width_);
                if (drawn)
                    drawn(y, row);
            });
    }

    /// Every row straight into the sink's memory; with depths still arriving, a band at a time.
    Status drawInPlace(const RowTarget& target) {
        if (!arriving_) {
            drawRows(0, height_, target, {}, {});
            return {};
        }
        for (int done = 0; done < height_;) {
            const auto [first, count] = bandAt(false, done);
            if (Status ready = waitFor(first, count); !ready)
                return ready;
            drawRows(first, count, target, {}, {});
            done += count;
        }
        return {};
    }

    /// Each row is drawn into a row of the drawing thread's own and packed from there: the
    /// pixels never leave that core's cache, and only the packed bytes cross to the sink.
    Status drawPacked(bool bottomUp, const SinkLayout& layout, PictureSink& sink) {
        const std::size_t bytes = layout.rowBytes * std::size_t(bandRows_);
        const auto drawInto = [&](int slot, int first, int count,
                                  const std::function<void()>& beside) {
            std::uint8_t* const out = memory_.packed_[std::size_t(slot)].reserve(bytes);
            const int last = first + count - 1;
            drawRows(
                first, count, [this](int) { return ownRow(); }, beside,
                [&](int y, const Pixel* row) {
                    layout.pack(row, out + layout.rowBytes * std::size_t(layout.bottomRowFirst
                                                                             ? last - y
                                                                             : y - first));
                });
        };
        return alternate(bottomUp, layout.beside, drawInto, [&](int slot, int first, int count) {
            return sink.takeBytes(memory_.packed_[std::size_t(slot)].data(), first, count);
        });
    }

    /// Bands of pixels, each drawn into a band surface of the memory's.
    Status drawPixels(bool bottomUp, bool beside, PictureSink& sink) {
        return alternate(
            bottomUp, beside,
            [&](int slot, int first, int count, const std::function<void()>& besideWork) {
                Surface& band = fit(memory_.bands_[std::size_t(slot)]);
                drawRows(first, count, [&](int y) { return band.row(y - first); }, besideWork, {});
            },
            [&](int slot, int first, int count) {
                PixelView view = memory_.bands_[std::size_t(slot)].view();
                view.width = width_;
                view.height = count;
                return sink.takePixels(view, first, 0);
            });
    }

    /// Rows too wide to be held whole: each drawn and handed on in pieces, row after row.
    Status drawInPieces(bool bottomUp, PictureSink& sink) {
        std::vector<Pixel> marked;
        for (int done = 0; done < height_; ++done) {
            const int y = bottomUp ? height_ - 1 - done : done;
            if (Status ready = waitFor(y, 1); !ready)
                return ready;
            Status status;
            drawer_.drawRowInPieces(y, width_, pieceColumns_,
                                    [&](int x, const Pixel* pixels, int n) {
                                        if (!status)
                                            return;
                                        PixelView piece{pixels, n, 1, std::size_t(n)};
                                        if (!markSurface_.isNull())
                                            piece = withMarks(y, x, piece, marked);
                                        status = sink.takePixels(piece, y, x);
                                    });
            tell(++drawn_);
            if (!status)
                return status;
        }
        return {};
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

    /// A row of the calling thread's own, wide enough for a drawn row.
    Pixel* ownRow() const {
        thread_local std::vector<Pixel> row;
        if (row.size() < std::size_t(rowPixels_))
            row.resize(std::size_t(rowPixels_));
        return row.data();
    }

    /// Surface s, made a band's size unless it is already.
    Surface& fit(Surface& s) const {
        if (s.width() != rowPixels_ || s.height() != bandRows_)
            s = Surface::allocate(rowPixels_, bandRows_);
        return s;
    }

    /// rowsDrawn rows are done; the last value, for height + 1, is 100.
    void tell(int rowsDrawn) {
        if (progress_)
            progress_(rowProgress(rowsDrawn - 1, height_));
    }

    const RowDrawer& drawer_;
    int depthRows_;
    int width_, height_, rowPixels_;
    const ProgressSink& progress_;
    DrawingMemory& memory_;
    DepthArrival* arriving_;
    int pieceColumns_;
    bool inPieces_;
    int bandRows_;
    Surface markSurface_; ///< the marks alone, laid over every row drawn
    int markLeft_ = 0, markTop_ = 0;
    int drawn_ = 0;
};

Status draw(const DrawInputs& inputs, const DrawSettings& settings, PictureSink& sink,
            const ProgressSink& progress, DrawingMemory* memory) {
    Result<RowDrawerPtr> drawer = makeRowDrawer(inputs.tile, inputs.depths, inputs.depths.width(),
                                                inputs.depths.height(), settings);
    if (!drawer)
        return drawer.status();
    if ((*drawer)->width() < 1 || (*drawer)->height() < 1)
        return Status::failed("The stereogram of depths of " +
                              sizeText(inputs.depths.width(), inputs.depths.height()) +
                              " is empty.");
    DrawingMemory own;
    BandedDrawing drawing(**drawer, settings.marks, progress, memory ? *memory : own,
                          inputs.arriving, inputs.depths.height());
    return drawing.run(sink);
}

} // namespace voxarel
