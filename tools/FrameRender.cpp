#include "FrameRender.h"

#include "DepthReading.h"
#include "Drawing.h"
#include "FileSystem.h"
#include "MaskArea.h"
#include "OutOfMemory.h"
#include "ProgressLine.h"
#include "RandomTile.h"
#include "Text.h"
#include "Voice.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

using namespace voxarel;

std::uint64_t frameSeed(std::uint64_t seed, std::int64_t n) {
    if (n <= 1)
        return seed;
    // splitmix64 over the seed and the frame's number: neighbouring frames get unrelated dots.
    std::uint64_t z = seed + std::uint64_t(n) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

namespace {

/// Nobody reads standard output any more: the rest of the input is of no use, so the process
/// ends here, without reading it and without a word.
[[noreturn]] void stopQuietly() {
    std::fflush(stderr);
    std::_Exit(0);
}

/**
 * Reads the frames after the first on a thread of its own, each as the depths of the mask
 * area, at most one frame ahead of the one being drawn: memory stays that of a few frames.
 * The maps of frames drawn come back to be read into again, so that no frame takes fresh
 * memory (whose first touch costs a page fault a page).
 */
class ReadAhead {
public:
    struct Frame {
        std::optional<DepthMap> depths; ///< none after the last frame, or on error
        Status status;
    };

    ReadAhead(FrameReader& frames, Size area) : frames_(frames), area_(area) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: each frame is read when it is asked for.
        }
    }
    ~ReadAhead() {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    /// Gives the map of a frame that is drawn back, for a later frame.
    void recycle(DepthMap map) {
        std::lock_guard lock(mutex_);
        if (spare_.isNull())
            spare_ = std::move(map);
    }

    /// The next frame. While it waits for one (the input may be stalled), it asks abandoned()
    /// a few times a second, and gives up with nothing when it says so.
    std::optional<Frame> take(const std::function<bool()>& abandoned) {
        if (!thread_.joinable())
            return readOne();
        std::unique_lock lock(mutex_);
        while (!changed_.wait_for(lock, std::chrono::milliseconds(100),
                                  [this] { return ready_.has_value(); }))
            if (abandoned())
                return std::nullopt;
        std::optional<Frame> frame = std::exchange(ready_, std::nullopt);
        changed_.notify_all();
        return frame;
    }

private:
    void run() {
        for (bool last = false; !last;) {
            Frame frame = readOne();
            last = !frame.depths;
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || !ready_; });
            if (stop_)
                return;
            ready_ = std::move(frame);
            changed_.notify_all();
        }
    }

    Frame readOne() {
        try {
            Result<PictureReaderPtr> next = frames_.next();
            if (!next)
                return {std::nullopt, next.status()};
            if (!*next)
                return {};
            const int w = int(area_.width), h = int(area_.height);
            if ((*next)->size() != area_) {
                Result<DepthMap> depths = (*next)->readDepthsReduced(w, h);
                if (!depths)
                    return {std::nullopt, depths.status()};
                return {std::move(*depths), {}};
            }
            DepthMap map = takeSpare();
            if (map.isNull())
                map = DepthMap::allocate(w, h);
            if (std::string problem = (*next)->readDepthsInto(map, [](int, int) {});
                !problem.empty())
                return {std::nullopt, Status::failed(problem)};
            return {std::move(map), {}};
        } catch (const std::bad_alloc& failure) {
            std::string message = notEnoughMemory(failure);
            message.insert(message.size() - 1,
                           " (frame " + std::to_string(frames_.framesRead()) + ")");
            return {std::nullopt, Status(Fault::OutOfMemory, message)};
        } catch (const std::exception& failure) {
            // Nothing may leave the thread: the frame's failure is the render's.
            return {std::nullopt, Status::failed(failure.what())};
        }
    }

    DepthMap takeSpare() {
        std::lock_guard lock(mutex_);
        return std::exchange(spare_, DepthMap());
    }

    FrameReader& frames_;
    Size area_;
    DepthMap spare_; ///< a drawn frame's map, to be read into again
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Frame> ready_; ///< the frame read ahead, at most one
    bool stop_ = false;
    std::thread thread_;
};

/**
 * One render: the tile and the mask's frames are opened, and each frame is read, drawn and
 * written in turn. A file is written all or nothing; standard output, a pipe or a device as it
 * goes, frame after frame.
 */
class FrameLoop {
public:
    FrameLoop(const FrameSettings& settings, const std::string& tile, const std::string& mask,
              const FrameDestination& destination, ProgressLine& progress)
        : settings_(settings), tileName_(tile), maskName_(mask), destination_(destination),
          format_(formatInfo(destination.format)), progress_(progress),
          allOrNothing_(!Output::writtenAsItGoes(destination.numbered
                                                     ? (*destination.numbered)(settings.startNumber)
                                                     : destination.out)) {}

    /// Every frame read, drawn and written; or why not.
    Status run() {
        try {
            return frames();
        } catch (const std::bad_alloc& failure) {
            // A mask read beside the drawing that fails goes first, as it would read first.
            if (reading_)
                if (Status read = reading_->finish(); !read)
                    return read;
            std::string message = notEnoughMemory(failure);
            if (!subject_.empty())
                message.insert(message.size() - 1, " (" + subject_ + ")");
            return Status(Fault::OutOfMemory, message);
        }
    }

    /// True when nobody reads the output any more.
    bool readerGone() const { return output_ && output_->readerGone(); }
    std::int64_t written() const { return written_; }

private:
    Status frames() {
        // Both headers first: nothing is decoded before the sizes are known to be usable.
        if (Status opened = openTile(); !opened)
            return opened;
        Result<FrameReaderPtr> frames = openFrames(maskName_);
        if (!frames)
            return frames.status();
        frames_ = std::move(*frames);
        Result<PictureReaderPtr> first = frames_->next();
        if (!first)
            return first.status();
        if (!*first)
            return Status::failed("The mask " + shownName(maskName_) + " has no frames.");
        if (Status ready = firstFrame(std::move(*first)); !ready)
            return ready;
        if (destination_.numbered || !format_.onePicture)
            if (Status later = laterFrames(); !later)
                return later;
        if (output_)
            if (std::string problem = output_->finish(); !problem.empty())
                return Status(Fault::Write, problem);
        return {};
    }

    /// The tile's header: a file's, or the size of the random dots.
    Status openTile() {
        if (settings_.randomTile) {
            tileSize_ = *settings_.randomTile;
            return {};
        }
        Result<PictureReaderPtr> tile = openPicture(tileName_);
        if (!tile)
            return tile.status();
        tileSize_ = (*tile)->size();
        tileFile_ = std::move(*tile);
        return {};
    }

    /// The tile's pixels for frame n, rows enough for a picture of the mask area's height:
    /// read once from the file, or random dots for the frame.
    Result<const Surface*> tileFor(std::int64_t n) {
        const int rows = int(std::min<std::int64_t>(tileSize_.height, area_.height));
        const bool fresh = settings_.randomTile && settings_.dots == Dots::Fresh;
        if (!tilePixels_.isNull() && !fresh)
            return &tilePixels_;
        PictureReaderPtr random;
        if (settings_.randomTile)
            random = randomTile(int(tileSize_.width), int(tileSize_.height), dotsSeed(n),
                                settings_.draw.dotsColour);
        PictureReaderPtr& reader = settings_.randomTile ? random : tileFile_;
        // Rows of the tile below the picture's last are never drawn.
        Result<Surface> pixels = reader->readPixels(rows);
        if (!pixels)
            return Result<const Surface*>::failure(pixels.status());
        tileFile_.reset(); // the file closes
        tilePixels_ = std::move(*pixels);
        return &tilePixels_;
    }

    /// The seed of frame n's random dots: its own with fresh dots, else the one seed.
    std::uint64_t dotsSeed(std::int64_t n) const {
        const bool fresh = settings_.randomTile && settings_.dots == Dots::Fresh;
        return fresh ? frameSeed(settings_.seed, n) : settings_.seed;
    }

    /// The tile as messages name it, after "the": "tile \"tile.png\"", or "random tile".
    std::string tileNamed() const {
        return settings_.randomTile ? std::string("random tile") : "tile " + shownName(tileName_);
    }

    /// What frame n is drawn with: the settings, and a random tile's seed for the fresh dots of
    /// pixels the linked method leaves unlinked.
    DrawSettings drawSettings(std::int64_t n) const {
        DrawSettings s = settings_.draw;
        if (settings_.randomTile)
            s.dotsSeed = dotsSeed(n);
        return s;
    }

    /// The first frame: every size checked before anything is decoded, then read (or read
    /// while it is drawn), drawn and written.
    Status firstFrame(PictureReaderPtr mask) {
        const std::int64_t drawnWidth = tileSize_.width * settings_.draw.magnify;
        if (!tileWidthAccepted(drawnWidth))
            return Status::failed(
                "The " + tileNamed() + " is " + std::to_string(tileSize_.width) + " pixels wide" +
                (settings_.draw.magnify > 1 ? ", " + std::to_string(drawnWidth) + " magnified"
                                            : std::string()) +
                "; it must be 30 to 256 pixels wide.");
        const Size maskSize = mask->size();
        // The screen must take the picture: the mask and, drawn by shifting, a tile beside it.
        const bool linked = settings_.draw.method == DrawMethod::Linked;
        area_ = maskAreaFor(maskSize, linked ? 0 : int(drawnWidth), settings_.reduce.has_value(),
                            settings_.reduce.value_or(Size{}))
                    .size;
        if (!maskAreaDrawable(area_))
            return Status::failed("The mask " + shownName(maskName_) + " gives a drawing area of " +
                                  std::to_string(area_.width) + " x " +
                                  std::to_string(area_.height) +
                                  " pixels; the mask must be at least 1 x 2 pixels.");
        // Where the picture goes must take it.
        const Size picture = pictureExtent(tileSize_.width, area_, settings_.draw).size;
        if (!pictureSizeDrawable(picture))
            return Status::failed("The picture of the mask " + shownName(maskName_) + " would be " +
                                  sizeText(picture.width, picture.height) + ", too large to draw.");
        options_ = {settings_.chroma, frames_->rate().value_or(settings_.fps)};
        if (Status refused = format_.refusal(picture.width, picture.height, options_); !refused)
            return refused;

        DepthMap depths;
        subject_ = "the mask " + shownName(maskName_);
        if (allOrNothing_ && area_ == maskSize) {
            // Written all or nothing, the picture can be drawn from the rows already read while
            // the rest are still being read: a failure leaves nothing behind.
            reading_ = std::make_unique<DepthReading>(std::move(mask), subject_);
        } else {
            // A reduced mask is shrunk as it is read: the memory follows the mask area.
            const int w = int(area_.width), h = int(area_.height);
            Result<DepthMap> read =
                area_ == maskSize ? mask->readDepths() : mask->readDepthsReduced(w, h);
            if (!read)
                return read.status();
            mask.reset(); // the file closes
            depths = std::move(*read);
        }
        subject_ = "the " + tileNamed();
        Result<const Surface*> tile = tileFor(1);
        if (!tile)
            return afterMask(tile.status());

        progress_.bar(0);
        subject_ = "the stereogram of the mask " + shownName(maskName_);
        Status drawn = drawFrame(1, **tile, reading_ ? reading_->depths() : depths,
                                 [this](int percent) { progress_.bar(percent); });
        // A file of a format that holds one picture is checked for a second frame once the
        // first is drawn (the mask may be read until then), before the file is put in place;
        // and before its own failure, as if it had been checked before the file was opened.
        if (oneFile() && (drawn || drawn.is(Fault::Write)))
            if (Status single = noMoreFrames(); !single)
                return single;
        reading_.reset();
        return drawn;
    }

    /// Every frame after the first, read ahead of the drawing.
    Status laterFrames() {
        ReadAhead ahead(*frames_, area_);
        for (std::int64_t n = 2;; ++n) {
            std::optional<ReadAhead::Frame> next = ahead.take([&] { return readerGone(); });
            if (!next)
                stopQuietly();
            if (!next->status)
                return next->status;
            if (!next->depths)
                return {};
            Result<const Surface*> tile = tileFor(n);
            if (!tile)
                return tile.status();
            if (Status drawn = drawFrame(n, **tile, *next->depths, {}); !drawn)
                return drawn;
            ahead.recycle(std::move(*next->depths));
            progress_.framesWritten(n);
        }
    }

    /// Frame n drawn from the tile and the depths into its output.
    Status drawFrame(std::int64_t n, const Surface& tile, const DepthMap& depths,
                     const ProgressSink& progress) {
        std::unique_ptr<Output> own; // a file of its own for this frame
        PictureWriterPtr ownWriter;
        PictureWriter* writer = writer_.get();
        if (destination_.numbered) {
            const std::string name = (*destination_.numbered)(settings_.startNumber + n - 1);
            if (destination_.refuseName)
                if (std::string problem = destination_.refuseName(name); !problem.empty())
                    return afterMask(Status::failed(problem));
            Result<std::unique_ptr<Output>> opened = Output::named(name);
            if (!opened)
                return afterMask(opened.status());
            own = std::move(*opened);
            ownWriter = format_.writer(*own, options_);
            writer = ownWriter.get();
        } else if (!output_) {
            // A stream of a format that holds one picture must have no frame left before
            // anything is written to it (a file is checked once the frame is drawn).
            if (format_.onePicture && !allOrNothing_)
                if (Status single = noMoreFrames(); !single)
                    return single;
            Result<std::unique_ptr<Output>> opened = Output::named(destination_.out);
            if (!opened)
                return afterMask(opened.status());
            output_ = std::move(*opened);
            writer_ = format_.writer(*output_, options_);
            writer = writer_.get();
        }
        if (Status drawn =
                draw({tile, depths, reading_.get()}, drawSettings(n), *writer, progress, &memory_);
            !drawn)
            return drawn;
        // Every row has come, and still the mask's reading may fail after its last one (the
        // checksum that ends a PNG file): nothing is put in place before the reading has ended.
        if (reading_)
            if (Status read = reading_->finish(); !read)
                return read;
        if (own) {
            if (std::string problem = own->finish(); !problem.empty())
                return Status(Fault::Write, problem);
        } else if (!output_->flush()) {
            // The whole frame reaches a reader of the stream before the next is read.
            return Status(output_->readerGone() ? Fault::ReaderGone : Fault::Write,
                          output_->finish());
        }
        written_ = n;
        return {};
    }

    /// A failure found while the mask may still be read beside the drawing: the mask's own
    /// failure, found first when the mask is read before the rest, goes first.
    Status afterMask(Status failure) {
        if (reading_)
            if (Status read = reading_->finish(); !read)
                return read;
        return failure;
    }

    /// Empty when the mask has no frame after the first; or why it may have none.
    Status noMoreFrames() {
        Result<PictureReaderPtr> next = frames_->next();
        if (!next)
            return next.status();
        if (!*next)
            return {};
        return Status(Fault::Usage,
                      "The mask " + shownName(maskName_) + " has more than one frame, and a " +
                          format_.family + " file holds one picture: " +
                          (destination_.inFolder
                               ? "write its frames with --format y4m, ppm or pam."
                               : "write a .y4m, .ppm or .pam stream, or a file a frame with a "
                                 "number in its name (such as out%04d.png)."));
    }

    /// One file of a format that holds one picture, written all or nothing.
    bool oneFile() const { return !destination_.numbered && format_.onePicture && allOrNothing_; }

    const FrameSettings& settings_;
    const std::string& tileName_;
    const std::string& maskName_;
    const FrameDestination& destination_;
    const FormatInfo& format_;
    ProgressLine& progress_;
    bool allOrNothing_;

    PictureReaderPtr tileFile_; ///< until its pixels are read
    Size tileSize_;
    Surface tilePixels_;
    FrameReaderPtr frames_;
    Size area_;
    WriterOptions options_;
    std::unique_ptr<DepthReading> reading_; ///< the first mask, read while it is drawn
    std::unique_ptr<Output> output_;        ///< one output for every frame
    PictureWriterPtr writer_;
    DrawingMemory memory_;
    std::string subject_; ///< what is being read or drawn, for a refusal for memory
    std::int64_t written_ = 0;
};

} // namespace

RenderEnd renderFrames(const FrameSettings& settings, const std::string& tile,
                       const std::string& mask, const FrameDestination& destination,
                       const std::string& label,
                       const std::function<void(const std::string&)>& complain) {
    ProgressLine progress(settings.showProgress, label);
    FrameLoop loop(settings, tile, mask, destination, progress);
    const Status status = loop.run();
    if (!status) {
        progress.end();
        if (status.is(Fault::ReaderGone) || loop.readerGone())
            stopQuietly();
        complain(status.message());
        return status.is(Fault::Usage) ? RenderEnd::TooManyFrames : RenderEnd::Failed;
    }
    progress.framesWritten(loop.written(), true);
    progress.end();
    return RenderEnd::Written;
}
