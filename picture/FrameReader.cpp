#include "FrameReader.h"

#include "HeaderNumbers.h"
#include "Limits.h"
#include "NetpbmDecoder.h"
#include "RowPicture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace voxarel {

namespace {

std::string frameName(std::int64_t number) {
    return "frame " + std::to_string(number);
}

/// The first frame cut short is worded as a picture's truncation, since the input may well be
/// one picture; a later frame is named.
std::string cutShort(std::int64_t number, Size size) {
    return number == 1 ? truncatedProblem(size.width, size.height)
                       : frameName(number) + " is cut short";
}

/// What the reader and the frames it hands out share: the file, and which frame may read it.
struct Stream {
    Stream(InputFile f, std::string name) : file(std::move(f)), shown(std::move(name)) {}
    InputFile file;
    std::string shown;
    std::int64_t current = 0;   ///< the number of the frame handed out last, from 1
    std::uint64_t frameEnd = 0; ///< where that frame's bytes end
};

/**
 * A frame of a stream: its pixels are read from where the stream stands, once, and only while
 * it is the frame handed out last.
 */
class FramePicture : public RowPicture {
public:
    FramePicture(std::shared_ptr<Stream> stream, Size size)
        : RowPicture(stream->shown, size), stream_(std::move(stream)), number_(stream_->current) {}

protected:
    std::string decode(int rows, const RowConsumer& sink) final {
        if (std::string problem = begin(); !problem.empty())
            return problem;
        return explain(decodeFrame(stream_->file, rows, sink));
    }
    std::string decodeDepths(const DepthRowTarget& rowFor, const DepthRowDone& done) final {
        if (std::string problem = begin(); !problem.empty())
            return problem;
        return explain(decodeFrameDepths(stream_->file, rowFor, done));
    }

    /// The frame's top rows from the file's position; empty, or the reason.
    virtual std::string decodeFrame(InputFile& file, int rows, const RowConsumer& sink) = 0;
    /// Every row's depths from the file's position; empty, or the reason.
    virtual std::string decodeFrameDepths(InputFile& file, const DepthRowTarget& rowFor,
                                          const DepthRowDone& done) = 0;

    /// After the frame's last row: past what is left of it (planes that give no depths).
    std::string skipRest(InputFile& file) const {
        if (!file.seek(stream_->frameEnd))
            return file.reason();
        if (file.position() < stream_->frameEnd)
            return TruncatedReason;
        return {};
    }

private:
    std::string begin() {
        if (used_)
            return frameName(number_) + " can be read only once";
        if (stream_->current != number_)
            return frameName(number_) + " is gone: the next frame has been asked for";
        used_ = true;
        return {};
    }

    /// A decoder's problem is the file's error, or the end of the file within the frame.
    std::string explain(std::string problem) const {
        if (problem.empty())
            return problem;
        if (!stream_->file.failed())
            return cutShort(number_, size_);
        return frameName(number_) + " cannot be read: " + problem;
    }

    std::shared_ptr<Stream> stream_;
    std::int64_t number_;
    bool used_ = false;
};

/// The frames of a stream: each frame skips what its predecessor left unread.
class StreamFrames : public FrameReader {
public:
    StreamFrames(std::shared_ptr<Stream> stream, Size size, std::optional<FrameRate> rate)
        : stream_(std::move(stream)), size_(size), rate_(rate) {}

    Size size() const override { return size_; }
    std::optional<FrameRate> rate() const override { return rate_; }
    std::int64_t framesRead() const override { return read_; }

    Result<PictureReaderPtr> next() override {
        if (!failure_.empty())
            return Result<PictureReaderPtr>::failure(failure_);
        if (ended_)
            return PictureReaderPtr();
        if (read_ > 0) {
            // What the last frame left unread (all of it, when it was dropped).
            InputFile& file = stream_->file;
            if (file.position() < stream_->frameEnd &&
                (!file.seek(stream_->frameEnd) || file.position() < stream_->frameEnd))
                return fail(file.failed() ? frameName(read_) + " cannot be read: " + file.reason()
                                          : cutShort(read_, size_));
        }
        stream_->current = 0; // the frame handed out last reads no more
        Result<PictureReaderPtr> frame = nextFrame(read_ + 1);
        if (!frame)
            return fail(frame.error());
        if (!*frame)
            ended_ = true;
        else
            ++read_;
        return frame;
    }

protected:
    /**
     * Frame number's header read from the file's position (null at the stream's end): sets
     * stream_->current and stream_->frameEnd and gives the frame, or a reason (without the
     * file's name).
     */
    virtual Result<PictureReaderPtr> nextFrame(std::int64_t number) = 0;

    /// The frame that ends at end, once what the file holds is checked against it.
    std::string handOut(std::int64_t number, std::uint64_t end) {
        if (stream_->file.sizeKnown() && end > stream_->file.size())
            return cutShort(number, size_);
        stream_->current = number;
        stream_->frameEnd = end;
        return {};
    }

    std::shared_ptr<Stream> stream_;
    Size size_;

private:
    Result<PictureReaderPtr> fail(const std::string& reason) {
        failure_ = readError(stream_->shown, reason);
        return Result<PictureReaderPtr>::failure(failure_);
    }

    std::optional<FrameRate> rate_;
    std::int64_t read_ = 0;
    bool ended_ = false;
    std::string failure_; ///< once a frame is refused, every later call is
};

// ---------------------------------------------------------------------------------------
// YUV4MPEG2

/// The colour layouts of 8-bit streams: after the luma plane, planes of width / across by
/// height / down (rounded up) pixels.
struct ChromaLayout {
    const char* name;
    int planes;
    int across;
    int down;
};
constexpr std::array<ChromaLayout, 9> ChromaLayouts = {{
    {"mono", 0, 1, 1},
    {"420jpeg", 2, 2, 2},
    {"420mpeg2", 2, 2, 2},
    {"420paldv", 2, 2, 2},
    {"420", 2, 2, 2},
    {"411", 2, 4, 1},
    {"422", 2, 2, 1},
    {"444", 2, 1, 1},
    {"444alpha", 3, 1, 1}, // the two colour planes, then alpha
}};

/// A layout of more than 8 bits a sample: "420p10", "444p16", "mono16" and the like.
bool isDeepChroma(const std::string& name) {
    for (const char* prefix : {"420p", "411p", "422p", "444p", "mono"}) {
        const std::size_t n = std::strlen(prefix);
        if (name.size() > n && name.compare(0, n, prefix) == 0 &&
            std::all_of(name.begin() + std::ptrdiff_t(n), name.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

/**
 * How a frame's luma becomes its depths, so that a depth video gives the same depths whether
 * ffmpeg hands its frames over as YUV4MPEG2 or as grey PGM. Measured with ffmpeg 5.1 by
 * converting streams of every luma value to PGM ("ffmpeg -f yuv4mpegpipe -i in.y4m -c:v pgm
 * -f image2pipe out.pgm"), for every chroma layout, odd and even sizes and widths up to 1000:
 *  - a mono stream gives its luma unchanged, whatever its XCOLORRANGE;
 *  - a colour stream with XCOLORRANGE=FULL gives its luma unchanged;
 *  - a colour stream in limited range (XCOLORRANGE=LIMITED, or no XCOLORRANGE at all) is
 *    stretched from 16 .. 235 to 0 .. 255: round((y - 16) * 255 / 219), halves up, clamped;
 *    that matches ffmpeg's bytes for all 256 values at every position.
 */
const std::array<std::uint8_t, 256>* depthTable(bool mono, bool fullRange) {
    static const std::array<std::uint8_t, 256> stretched = [] {
        std::array<std::uint8_t, 256> t{};
        for (int y = 0; y < 256; ++y) {
            const int v = std::max(0, y - 16);
            t[std::size_t(y)] = std::uint8_t(std::min(255, (v * 510 + 219) / 438));
        }
        return t;
    }();
    if (mono || fullRange)
        return nullptr; // unchanged
    return &stretched;
}

/// A YUV4MPEG2 frame: its luma plane as depths (through the table when there is one), then
/// the rest of the frame skipped.
class Y4mFrame final : public FramePicture {
public:
    Y4mFrame(std::shared_ptr<Stream> stream, Size size, const std::array<std::uint8_t, 256>* table)
        : FramePicture(std::move(stream), size), table_(table) {}

protected:
    std::string decodeFrame(InputFile& file, int rows, const RowConsumer& sink) override {
        const std::size_t width = std::size_t(size_.width);
        const std::unique_ptr<std::uint8_t[]> luma(new std::uint8_t[width]);
        const std::unique_ptr<Pixel[]> pixels(new Pixel[width]);
        for (int y = 0; y < rows; ++y) {
            if (std::string problem = readRow(file, luma.get()); !problem.empty())
                return problem;
            for (std::size_t x = 0; x < width; ++x)
                pixels[x] = makePixel(luma[x], luma[x], luma[x]);
            sink(y, pixels.get());
        }
        return rows == size_.height ? skipRest(file) : std::string();
    }

    std::string decodeFrameDepths(InputFile& file, const DepthRowTarget& rowFor,
                                  const DepthRowDone& done) override {
        for (int y = 0; y < int(size_.height); ++y) {
            if (std::string problem = readRow(file, rowFor(y)); !problem.empty())
                return problem;
            done(y);
        }
        return skipRest(file);
    }

private:
    std::string readRow(InputFile& file, std::uint8_t* into) const {
        const std::size_t width = std::size_t(size_.width);
        if (file.read(into, width) != width)
            return file.shortReadReason();
        if (table_)
            for (std::size_t x = 0; x < width; ++x)
                into[x] = (*table_)[into[x]];
        return {};
    }

    const std::array<std::uint8_t, 256>* table_;
};

class Y4mFrames final : public StreamFrames {
public:
    Y4mFrames(std::shared_ptr<Stream> stream, Size size, std::optional<FrameRate> rate,
              std::uint64_t frameBytes, const std::array<std::uint8_t, 256>* table)
        : StreamFrames(std::move(stream), size, rate), frameBytes_(frameBytes), table_(table) {}

protected:
    Result<PictureReaderPtr> nextFrame(std::int64_t number) override {
        using R = Result<PictureReaderPtr>;
        InputFile& file = stream_->file;
        const auto broken = [&] {
            return R::failure(file.failed()
                                  ? frameName(number) + " cannot be read: " + file.reason()
                                  : cutShort(number, size_));
        };
        std::array<char, 5> magic{};
        const std::size_t got = file.read(magic.data(), magic.size());
        if (got == 0 && !file.failed())
            return PictureReaderPtr(); // the end, between frames
        if (got < magic.size())
            return broken();
        if (std::memcmp(magic.data(), "FRAME", magic.size()) != 0)
            return R::failure(frameName(number) + " does not start with FRAME");
        // The frame's parameters, up to the end of its line, mean nothing for depths.
        std::size_t length = magic.size();
        for (bool first = true;; first = false) {
            if (length >= pictureLimits().longestHeaderText)
                return R::failure(frameName(number) + "'s header is longer than " +
                                  std::to_string(pictureLimits().longestHeaderText) + " bytes");
            std::uint8_t c = 0;
            if (file.read(&c, 1) != 1)
                return broken();
            ++length;
            if (c == '\n')
                break;
            if (first && c != ' ')
                return R::failure(frameName(number) + " does not start with FRAME");
        }
        if (std::string problem = handOut(number, file.position() + frameBytes_); !problem.empty())
            return R::failure(problem);
        return PictureReaderPtr(std::make_unique<Y4mFrame>(stream_, size_, table_));
    }

private:
    std::uint64_t frameBytes_;
    const std::array<std::uint8_t, 256>* table_;
};

/// The stream header after its magic "YUV4MPEG2", checked completely, then the reader.
Result<FrameReaderPtr> openY4m(std::shared_ptr<Stream> stream) {
    using R = Result<FrameReaderPtr>;
    const auto refuse = [&](const std::string& reason) {
        return R::failure(readError(stream->shown, reason));
    };
    InputFile& file = stream->file;
    // The header's line, whole, within the limit.
    std::string line;
    const std::size_t longest = pictureLimits().longestHeaderText;
    for (;;) {
        if (line.size() + 9 >= longest)
            return refuse("its YUV4MPEG2 header is longer than " + std::to_string(longest) +
                          " bytes");
        std::uint8_t c = 0;
        if (file.read(&c, 1) != 1)
            return refuse(file.failed() ? file.reason() : "its YUV4MPEG2 header has no end");
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    std::optional<std::int64_t> width, height;
    std::optional<FrameRate> rate;
    const ChromaLayout* chroma = &ChromaLayouts[1]; // 420jpeg unless a C tag says otherwise
    bool fullRange = false;                         // limited unless the header says otherwise
    const auto shown = [](const std::string& tag) {
        return "\"" + printable(tag.substr(0, 40)) + "\"";
    };
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::string tag = line.substr(at, end - at);
        at = end + 1;
        if (tag.empty())
            continue;
        const std::string value = tag.substr(1);
        switch (tag[0]) {
        case 'W':
        case 'H': {
            const std::optional<std::int64_t> n = headerNumber(value);
            const std::string side = tag[0] == 'W' ? "width " : "height ";
            if (!n)
                return refuse("its YUV4MPEG2 header's " + side + shown(tag) + " is not valid");
            // A number held at the cap is not the header's: name the tag as written.
            if (*n >= LargestHeaderNumber)
                return refuse("its YUV4MPEG2 header's " + side + shown(tag) + " is too large");
            (tag[0] == 'W' ? width : height) = *n;
            break;
        }
        case 'F': {
            const std::size_t colon = value.find(':');
            const std::optional<std::int64_t> num = headerNumber(value.substr(0, colon));
            const std::optional<std::int64_t> den =
                colon == std::string::npos ? std::nullopt : headerNumber(value.substr(colon + 1));
            constexpr std::int64_t Largest = std::numeric_limits<std::uint32_t>::max();
            if (!num || !den || *num < 1 || *den < 1 || *num > Largest || *den > Largest)
                return refuse("its frame rate " + shown(tag) + " is not valid");
            rate = FrameRate{std::uint32_t(*num), std::uint32_t(*den)};
            break;
        }
        case 'C': {
            const auto known = std::find_if(ChromaLayouts.begin(), ChromaLayouts.end(),
                                            [&](const ChromaLayout& l) { return value == l.name; });
            if (known != ChromaLayouts.end())
                chroma = &*known;
            else if (isDeepChroma(value))
                return refuse("its colour layout " + shown(value) +
                              " has more than 8 bits a sample; only 8-bit streams are read");
            else
                return refuse("its colour layout " + shown(value) + " is not supported");
            break;
        }
        case 'X':
            if (value == "COLORRANGE=FULL")
                fullRange = true;
            else if (value == "COLORRANGE=LIMITED")
                fullRange = false;
            break;
        default: // interlacing, aspect and tags of later versions say nothing about depths
            break;
        }
    }
    if (!width)
        return refuse("its YUV4MPEG2 header gives no width (W)");
    if (!height)
        return refuse("its YUV4MPEG2 header gives no height (H)");
    // Each side, then the products, then the limits.
    if (std::string problem = sizeProblem(*width, *height); !problem.empty())
        return refuse(problem);
    const std::uint64_t w = std::uint64_t(*width), h = std::uint64_t(*height);
    const std::uint64_t across =
        (w + std::uint64_t(chroma->across) - 1) / std::uint64_t(chroma->across);
    const std::uint64_t down = (h + std::uint64_t(chroma->down) - 1) / std::uint64_t(chroma->down);
    std::uint64_t luma = 0, plane = 0, planes = 0;
    if (!checkedProduct(w, h, luma) || !checkedProduct(across, down, plane) ||
        !checkedProduct(plane, std::uint64_t(chroma->planes), planes) ||
        luma > std::numeric_limits<std::uint64_t>::max() - planes)
        return refuse("it is too large (" + sizeText(*width, *height) + ")");
    return FrameReaderPtr(std::make_unique<Y4mFrames>(std::move(stream), Size{*width, *height},
                                                      rate, luma + planes,
                                                      depthTable(chroma->planes == 0, fullRange)));
}

// ---------------------------------------------------------------------------------------
// Netpbm images back to back

class NetpbmFrame final : public FramePicture {
public:
    NetpbmFrame(std::shared_ptr<Stream> stream, const NetpbmHeader& h, std::size_t rowBytes)
        : FramePicture(std::move(stream), {h.width, h.height}), samples_(h, rowBytes) {}

protected:
    std::string decodeFrame(InputFile& file, int rows, const RowConsumer& sink) override {
        return samples_.decode(file, rows, sink);
    }
    std::string decodeFrameDepths(InputFile& file, const DepthRowTarget& rowFor,
                                  const DepthRowDone& done) override {
        return samples_.decodeDepths(file, rowFor, done);
    }

private:
    NetpbmSamples samples_;
};

class NetpbmFrames final : public StreamFrames {
public:
    NetpbmFrames(std::shared_ptr<Stream> stream, const NetpbmHeader& first)
        : StreamFrames(std::move(stream), {first.width, first.height}, std::nullopt),
          first_(first) {}

protected:
    Result<PictureReaderPtr> nextFrame(std::int64_t number) override {
        using R = Result<PictureReaderPtr>;
        InputFile& file = stream_->file;
        NetpbmHeader h;
        if (first_) {
            h = *std::exchange(first_, std::nullopt); // read when the stream was opened
        } else {
            // Blanks between the images, or after the last, up to the limit.
            std::uint8_t c = 0;
            std::size_t blanks = 0;
            for (;;) {
                if (file.read(&c, 1) != 1) {
                    if (file.failed())
                        return R::failure(frameName(number) + " cannot be read: " + file.reason());
                    return PictureReaderPtr(); // the end
                }
                if (!isHeaderBlank(c))
                    break;
                if (++blanks > pictureLimits().longestHeaderText)
                    return R::failure("more than " +
                                      std::to_string(pictureLimits().longestHeaderText) +
                                      " blank bytes follow " + frameName(number - 1));
            }
            if (c != 'P')
                return R::failure("what follows " + frameName(number - 1) +
                                  " is not a Netpbm image");
            Result<NetpbmHeader> read = readNetpbmHeaderAfter(file, c);
            if (!read)
                return R::failure(read.is(Fault::Truncated)
                                      ? cutShort(number, size_)
                                      : frameName(number) + ": " + read.error());
            h = *read;
        }
        std::uint64_t rowBytes = 0, dataBytes = 0;
        if (std::string problem = netpbmLayout(h, rowBytes, dataBytes); !problem.empty())
            return R::failure(frameName(number) + ": " + problem);
        if (Size{h.width, h.height} != size_)
            return R::failure(frameName(number) + " is " + sizeText(h.width, h.height) +
                              "; the frames before it are " + sizeText(size_.width, size_.height));
        if (std::string problem = handOut(number, h.dataOffset + dataBytes); !problem.empty())
            return R::failure(problem);
        return PictureReaderPtr(std::make_unique<NetpbmFrame>(stream_, h, std::size_t(rowBytes)));
    }

private:
    std::optional<NetpbmHeader> first_;
};

Result<FrameReaderPtr> openNetpbmFrames(std::shared_ptr<Stream> stream) {
    using R = Result<FrameReaderPtr>;
    Result<NetpbmHeader> h = readNetpbmHeader(stream->file);
    if (!h)
        return R::failure(readError(stream->shown, h.error()));
    std::uint64_t rowBytes = 0, dataBytes = 0;
    if (std::string problem = netpbmLayout(*h, rowBytes, dataBytes); !problem.empty())
        return R::failure(readError(stream->shown, problem));
    return FrameReaderPtr(std::make_unique<NetpbmFrames>(std::move(stream), *h));
}

// ---------------------------------------------------------------------------------------
// Any other picture: a video of one frame

class OneFrame final : public FrameReader {
public:
    explicit OneFrame(PictureReaderPtr picture)
        : size_(picture->size()), picture_(std::move(picture)) {}

    Size size() const override { return size_; }
    std::optional<FrameRate> rate() const override { return std::nullopt; }
    std::int64_t framesRead() const override { return picture_ ? 0 : 1; }
    Result<PictureReaderPtr> next() override { return std::move(picture_); }

private:
    Size size_;
    PictureReaderPtr picture_; ///< null once handed out
};

} // namespace

Result<FrameReaderPtr> openY4mFrames(InputFile file) {
    // Past the magic "YUV4MPEG2" that recognised the stream.
    std::string shown = file.shown();
    if (!file.seek(9))
        return Result<FrameReaderPtr>::failure(readError(shown, file.reason()));
    return openY4m(std::make_shared<Stream>(std::move(file), std::move(shown)));
}

Result<FrameReaderPtr> openNetpbmFrames(InputFile file) {
    std::string shown = file.shown();
    if (!file.seek(0))
        return Result<FrameReaderPtr>::failure(readError(shown, file.reason()));
    return openNetpbmFrames(std::make_shared<Stream>(std::move(file), std::move(shown)));
}

FrameReaderPtr oneFrame(PictureReaderPtr picture) {
    return std::make_unique<OneFrame>(std::move(picture));
}

} // namespace voxarel
