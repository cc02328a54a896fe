#include "FrameRender.h"

#include "BatchHost.h"
#include "GenerationJob.h"
#include "InputPictures.h"
#include "JobSteps.h"
#include "OutOfMemory.h"
#include "Text.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using namespace voxarel;

bool writesStandardOutput(const std::string& out) {
    return out == "-" || filesystem::namesStandardOutput(out);
}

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

const char* const NotKept = "The frame's pixels were read ahead as depths only.";

/// A frame read ahead: its depths, already at the size the job asks for.
class ReadFrame final : public PictureReader {
public:
    ReadFrame(Size size, DepthMap depths) : size_(size), depths_(std::move(depths)) {}
    Size size() const override { return size_; }
    Result<Surface> readPixels(int) override { return Result<Surface>::failure(NotKept); }
    Result<Surface> readReduced(int, int) override { return Result<Surface>::failure(NotKept); }
    Result<DepthMap> readDepths() override {
        return readDepthsReduced(int(size_.width), int(size_.height));
    }
    Result<DepthMap> readDepthsReduced(int width, int height) override {
        if (depths_.isNull() || depths_.width() != width || depths_.height() != height)
            return Result<DepthMap>::failure(NotKept);
        return std::move(depths_);
    }

private:
    Size size_;
    DepthMap depths_;
};

/**
 * The tile, read once: the first frame's job reads it from its file (or from standard input,
 * which can be read only once), and the jobs of the later frames get a copy of the same rows.
 */
class KeptTile final : public PictureReader {
public:
    /// The tile as read by the first job.
    struct Rows {
        PictureReaderPtr file;
        Size size;
        std::optional<Surface> pixels;
    };
    explicit KeptTile(Rows& rows) : rows_(rows) {}

    Size size() const override { return rows_.size; }
    Result<Surface> readPixels(int rows) override {
        if (!rows_.pixels) {
            Result<Surface> read = rows_.file->readPixels(rows);
            if (read) {
                rows_.pixels = read->copy();
                rows_.file.reset();
            }
            return read;
        }
        if (rows != rows_.pixels->height())
            return Result<Surface>::failure(NotKept);
        return rows_.pixels->copy();
    }
    Result<DepthMap> readDepths() override { return Result<DepthMap>::failure(NotKept); }
    Result<Surface> readReduced(int, int) override { return Result<Surface>::failure(NotKept); }

private:
    Rows& rows_;
};

/**
 * Reads the frames after the first on a thread of its own, each as the depths its job will
 * ask for, at most one frame ahead of the one being drawn: memory stays that of a few frames.
 */
class ReadAhead {
public:
    struct Frame {
        PictureReaderPtr picture; ///< null after the last frame or on error
        std::string error;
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
            last = !frame.picture;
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
                return {nullptr, next.error()};
            if (!*next)
                return {};
            const Size size = (*next)->size();
            const int w = int(area_.width), h = int(area_.height);
            Result<DepthMap> depths =
                size == area_ ? (*next)->readDepths() : (*next)->readDepthsReduced(w, h);
            if (!depths)
                return {nullptr, depths.error()};
            return {std::make_unique<ReadFrame>(size, std::move(*depths)), {}};
        } catch (const std::bad_alloc& failure) {
            std::string message = notEnoughMemory(failure);
            message.insert(message.size() - 1,
                           " (frame " + std::to_string(frames_.framesRead()) + ")");
            return {nullptr, message};
        } catch (const std::exception& failure) {
            // Nothing may leave the thread: the frame's failure is the render's.
            return {nullptr, failure.what()};
        }
    }

    FrameReader& frames_;
    Size area_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Frame> ready_; ///< the frame read ahead, at most one
    bool stop_ = false;
    std::thread thread_;
};

/// Opens its output with the first byte written, so that a job refused before it draws writes
/// nothing; finishes it once, and gives the same answer when asked again.
class LazyOutput final : public Output {
public:
    using Opener = std::function<Result<std::unique_ptr<Output>>()>;
    explicit LazyOutput(Opener open) : open_(std::move(open)) {}

    bool write(const void* bytes, std::size_t count) override {
        if (!out_ && problem_.empty()) {
            Result<std::unique_ptr<Output>> out = open_();
            if (out)
                out_ = std::move(*out);
            else
                problem_ = out.error();
        }
        failed_ = failed_ || !(out_ && problem_.empty() && out_->write(bytes, count));
        return !failed_;
    }
    std::string finish() override {
        if (!finished_) {
            finished_ = true;
            if (problem_.empty() && out_)
                problem_ = out_->finish();
            failed_ = failed_ || !problem_.empty();
        }
        return problem_;
    }
    bool flush() override { return !out_ || out_->flush(); }
    bool readerGone() const override { return out_ && out_->readerGone(); }
    /// True once opening it or a write failed.
    bool failed() const { return failed_; }

private:
    Opener open_;
    std::unique_ptr<Output> out_;
    std::string problem_;
    bool finished_ = false;
    bool failed_ = false;
};

/// Another output's bytes for one frame; it finishes the output only to tell why a write failed.
class BorrowedOutput final : public Output {
public:
    explicit BorrowedOutput(Output& out) : out_(out) {}
    bool write(const void* bytes, std::size_t count) override {
        failed_ = failed_ || !out_.write(bytes, count);
        return !failed_;
    }
    std::string finish() override { return failed_ ? out_.finish() : std::string(); }
    bool readerGone() const override { return out_.readerGone(); }

private:
    Output& out_;
    bool failed_ = false;
};

/// A result stream made when the job first asks for it: by then the input is open, and what
/// it says (its frame rate) is known.
class DeferredStream final : public ResultStream {
public:
    explicit DeferredStream(std::function<ResultStream&()> make) : make_(std::move(make)) {}
    std::string refusal(std::int64_t width, std::int64_t height) const override {
        return make_().refusal(width, height);
    }
    std::string write(PictureRows& rows) override { return make_().write(rows); }

private:
    std::function<ResultStream&()> make_;
};

bool holdsOnePicture(OutputFormat format) {
    return format == OutputFormat::Bmp || format == OutputFormat::Png;
}

/**
 * Where the frames go: one output for them all (a file written all or nothing, or standard
 * output), or a file each, each written all or nothing.
 */
class FrameSink {
public:
    FrameSink(const FrameSettings& settings, const FrameDestination& destination,
              std::function<std::string()> noMoreFrames,
              std::function<std::optional<FrameRate>()> inputRate)
        : settings_(settings), destination_(destination), noMoreFrames_(std::move(noMoreFrames)),
          inputRate_(std::move(inputRate)),
          allOrNothing_(!writtenAsItGoes(destination_.numbered
                                             ? (*destination_.numbered)(settings_.startNumber)
                                             : destination_.out)) {
        if (!destination_.numbered)
            shared_ = std::make_unique<LazyOutput>([this] { return openOutput(destination_.out); });
    }

    /// The stream that takes frame n (from 1).
    ResultStream& begin(std::int64_t n) {
        frame_ = n;
        deferred_ = std::make_unique<DeferredStream>([this]() -> ResultStream& { return make(); });
        return *deferred_;
    }

    /// The frame begun last is drawn; a file of its own is put in place, and a stream hands
    /// the whole frame on before the next one is read.
    [[nodiscard]] std::string end() {
        std::string problem = picture_     ? picture_->finish()
                              : frameFile_ ? frameFile_->finish()
                                           : std::string();
        // A file of a format that holds one picture is checked for a second frame once the
        // first is drawn (the mask may be read until then), before the file is put in place.
        if (problem.empty() && picture_ && secondFrameCheckedAtEnd())
            problem = noMoreFrames_();
        if (problem.empty() && shared_ && !shared_->flush())
            problem = shared_->finish();
        picture_.reset();
        y4mFile_.reset();
        frameFile_.reset();
        return problem;
    }

    /// Why the first frame may not go to a file of one picture when that file failed: the
    /// check for a second frame, made at the end of the frame, comes before the file's own
    /// failure, as it did when it was made before the file was opened. Empty otherwise.
    [[nodiscard]] std::string secondFrameBeforeFailedFile() {
        if (!secondFrameCheckedAtEnd() || !shared_->failed())
            return {};
        return noMoreFrames_();
    }

    /// Every frame is drawn: the output is put in place.
    [[nodiscard]] std::string finish() { return shared_ ? shared_->finish() : std::string(); }

    bool readerGone() const { return shared_ && shared_->readerGone(); }

    /// True when the output is written all or nothing (files, not a stream), so that a frame
    /// that fails leaves nothing of itself.
    bool allOrNothing() const { return allOrNothing_; }

private:
    /// One file of a format that holds one picture: the input may have no second frame. A
    /// stream is checked before it begins; a file, written all or nothing, once the first frame
    /// is drawn.
    bool secondFrameCheckedAtEnd() const {
        return !destination_.numbered && holdsOnePicture(destination_.format) && allOrNothing_;
    }

    static bool writtenAsItGoes(const std::string& out) {
        return writesStandardOutput(out) || filesystem::isPipeOrDevice(out);
    }

    /// A file is written all or nothing; standard output, a pipe or a device as it goes.
    static Result<std::unique_ptr<Output>> openOutput(const std::string& out) {
        if (writesStandardOutput(out))
            return Output::toStandardOutput();
        if (filesystem::isPipeOrDevice(out))
            return Output::toPipeOrDevice(out);
        return Output::toFile(out);
    }

    FrameRate rate() const { return inputRate_().value_or(settings_.fps); }

    ResultStream& make() {
        if (picture_)
            return *picture_;
        if (y4mFile_)
            return *y4mFile_;
        const OutputFormat format = destination_.format;
        if (destination_.numbered) {
            const std::string name = (*destination_.numbered)(settings_.startNumber + frame_ - 1);
            const auto open = [this, name]() -> Result<std::unique_ptr<Output>> {
                if (destination_.refuseName)
                    if (std::string problem = destination_.refuseName(name); !problem.empty())
                        return Result<std::unique_ptr<Output>>::failure(problem);
                return openOutput(name);
            };
            if (format == OutputFormat::Y4m) {
                frameFile_ = std::make_unique<LazyOutput>(open);
                y4mFile_ = std::make_unique<Y4mWriter>(*frameFile_, settings_.chroma, rate());
                return *y4mFile_;
            }
            picture_ = EncodingStream::make(format, open);
            return *picture_;
        }
        if (format == OutputFormat::Y4m) {
            if (!y4m_)
                y4m_ = std::make_unique<Y4mWriter>(*shared_, settings_.chroma, rate());
            return *y4m_;
        }
        const bool single = holdsOnePicture(format);
        picture_ =
            EncodingStream::make(format, [this, single]() -> Result<std::unique_ptr<Output>> {
                // A picture format that holds one picture: the input must have no frame left
                // (a file is checked at the end, see end()).
                if (single && !secondFrameCheckedAtEnd())
                    if (std::string problem = noMoreFrames_(); !problem.empty())
                        return Result<std::unique_ptr<Output>>::failure(problem);
                return std::unique_ptr<Output>(std::make_unique<BorrowedOutput>(*shared_));
            });
        return *picture_;
    }

    const FrameSettings& settings_;
    const FrameDestination& destination_;
    std::function<std::string()> noMoreFrames_;
    std::function<std::optional<FrameRate>()> inputRate_;
    bool allOrNothing_;
    std::int64_t frame_ = 0;
    std::unique_ptr<LazyOutput> shared_;
    std::unique_ptr<Y4mWriter> y4m_;          ///< the stream of every frame, to shared_
    std::unique_ptr<EncodingStream> picture_; ///< this frame's picture
    std::unique_ptr<LazyOutput> frameFile_;   ///< this frame's own file, for a Y4M frame
    std::unique_ptr<Y4mWriter> y4mFile_;      ///< this frame, to frameFile_
    std::unique_ptr<DeferredStream> deferred_;
};

} // namespace

RenderEnd renderFrames(const FrameSettings& settings, const std::string& tile,
                       const std::string& mask, const FrameDestination& destination,
                       const std::string& label,
                       const std::function<void(const std::string&)>& complain) {
    ProgressLine progress(settings.showProgress, label);
    FrameReaderPtr frames;
    KeptTile::Rows kept;
    bool tooManyFrames = false;
    const bool freshDots = settings.randomTile && settings.dots == Dots::Fresh;

    FrameSink sink(
        settings, destination,
        [&]() -> std::string {
            Result<PictureReaderPtr> next = frames->next();
            if (!next)
                return next.error();
            if (!*next)
                return {};
            tooManyFrames = true;
            return "The mask " + voxarel::quoted(mask) + " has more than one frame, and a " +
                   (destination.format == OutputFormat::Png ? "PNG" : "BMP") +
                   " file holds one picture: " +
                   (destination.inFolder
                        ? std::string("write its frames with --format y4m, ppm or pam.")
                        : std::string("write a .y4m, .ppm or .pam stream, or a file a frame "
                                      "with a number in its name (such as out%04d.png)."));
        },
        [&] { return frames ? frames->rate() : std::nullopt; });

    const auto fail = [&](const std::string& message) {
        progress.end();
        if (sink.readerGone())
            stopQuietly();
        complain(message);
        return tooManyFrames ? RenderEnd::TooManyFrames : RenderEnd::Failed;
    };
    const Size screen = settings.reduce.value_or(Size{});
    const auto randomTileFor = [&](std::int64_t n) {
        const Size size = *settings.randomTile;
        return Result<PictureReaderPtr>(
            randomTile(int(size.width), int(size.height),
                       freshDots ? frameSeed(settings.seed, n) : settings.seed));
    };

    JobRequest request;
    request.tilePath = tile;
    request.maskPath = mask;
    request.levelText = settings.level;
    request.reduce = settings.reduce.has_value();
    request.marks = settings.marks;
    request.openTile = [&](const fs::path& path) -> Result<PictureReaderPtr> {
        Result<PictureReaderPtr> opened =
            settings.randomTile ? randomTileFor(1) : openInputPicture(utf8(path));
        if (!opened)
            return opened;
        kept.size = (*opened)->size();
        if (freshDots)
            return opened;
        kept.file = std::move(*opened);
        return PictureReaderPtr(std::make_unique<KeptTile>(kept));
    };
    request.openMask = [&](const fs::path& path) -> Result<PictureReaderPtr> {
        Result<FrameReaderPtr> opened = openFrames(utf8(path));
        if (!opened)
            return Result<PictureReaderPtr>::failure(opened.error());
        frames = std::move(*opened);
        Result<PictureReaderPtr> first = frames->next();
        if (first && !*first)
            return Result<PictureReaderPtr>::failure("The mask " + voxarel::quoted(mask) +
                                                     " has no frames.");
        return first;
    };

    GenerationJob job;
    {
        // The first frame's mask is read while it is drawn when a failure leaves nothing.
        BatchHost host(screen, sink.begin(1), &progress, sink.allOrNothing());
        const JobOutcome outcome = job.run(request, host);
        std::string problem = outcome.status == JobStatus::Completed ? sink.end() : outcome.message;
        if (!problem.empty()) {
            if (std::string usage = sink.secondFrameBeforeFailedFile(); !usage.empty())
                return fail(usage);
            return fail(problem);
        }
    }
    std::int64_t written = 1;
    if (destination.numbered || !holdsOnePicture(destination.format)) {
        // Every later frame has the first one's size, so the same mask area.
        const Size area =
            maskAreaFor(frames->size(), int(kept.size.width), request.reduce, screen).size;
        ReadAhead ahead(*frames, area);
        for (std::int64_t n = 2;; ++n) {
            std::optional<ReadAhead::Frame> next = ahead.take([&] { return sink.readerGone(); });
            if (!next)
                stopQuietly();
            ReadAhead::Frame& frame = *next;
            if (!frame.error.empty())
                return fail(frame.error);
            if (!frame.picture)
                break;
            request.openMask = [&frame](const fs::path&) {
                return Result<PictureReaderPtr>(std::move(frame.picture));
            };
            request.openTile = [&](const fs::path&) -> Result<PictureReaderPtr> {
                if (freshDots)
                    return randomTileFor(n);
                return PictureReaderPtr(std::make_unique<KeptTile>(kept));
            };
            BatchHost host(screen, sink.begin(n), nullptr);
            const JobOutcome outcome = job.run(request, host);
            if (outcome.status != JobStatus::Completed)
                return fail(outcome.message);
            if (std::string problem = sink.end(); !problem.empty())
                return fail(problem);
            written = n;
            progress.framesWritten(n);
        }
    }
    if (std::string problem = sink.finish(); !problem.empty())
        return fail(problem);
    progress.framesWritten(written, true);
    progress.end();
    return RenderEnd::Written;
}
