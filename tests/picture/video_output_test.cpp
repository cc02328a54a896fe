/*
 * Pushes generated pictures through a Y4mWriter into an output held in memory, then takes the
 * YUV4MPEG2 bytes apart and compares their planes with BT.601 levels computed in floating point.
 * testPicture() makes the input, give() delivers it to the sink, stream() runs two frames through
 * one writer, and parse() and levelsMatch() judge the result. A second group pipes streams through
 * an installed ffmpeg as an independent reader and converter, and skips itself where there is
 * none. Tests of NumberedName patterns and of chroma names follow, which need none of the video
 * helpers.
 */
#include "NumberedName.h"
#include "VideoOutput.h"

#include "Process.h"
#include "TestImages.h"
#include "ThreadCounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <tuple>

using namespace voxarel;
using namespace testing_support;

namespace {

/// Bytes kept in memory; a refusing output refuses every write with its reason.
class MemoryOutput final : public Output {
public:
    // An empty refusal, the default, makes an output that accepts everything.
    explicit MemoryOutput(std::string refusal = {}) : refusal_(std::move(refusal)) {}
    bool write(const void* bytes, std::size_t count) override {
        // Counted before the refusal is looked at, so that a test can see whether a writer still
        // tries after a failure.
        ++writes;
        if (!refusal_.empty())
            return false;
        bytesWritten.append(static_cast<const char*>(bytes), count);
        return true;
    }
    // The only way the reason gets out: write() just returns false, so a writer must call finish()
    // to learn the message. An empty string means that all went well.
    std::string finish() override { return refusal_; }

    std::string bytesWritten;
    int writes = 0;

private:
    std::string refusal_;
};

/// How a picture hands its rows over.
struct Delivery {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int bandRows;   ///< the most rows a draw() takes
    int takeRows;   ///< rows handed to take() at once within a band, alternating with 1; 0: all
    int pieceWidth; ///< > 0: rows one at a time in pieces of this many columns
};

/// Hands the picture's rows to the sink as the delivery says: begin, every row, end. The
/// sink's message, empty when it took the picture.
std::string give(PictureSink& sink, const Surface& picture, Delivery d) {
    const int width = picture.width(), height = picture.height();
    SinkLayout layout;
    // A Status is true when the sink agrees. The last value in the braces announces that rows will
    // come in pieces rather than whole.
    if (Status begun = sink.begin({width, height, width, d.pieceWidth > 0}, layout); !begun)
        return begun.message();
    for (int first = 0; first < height;) {
        // Pieces go one row at a time, whatever bandRows says; otherwise the last band is cut to
        // the rows that are left.
        const int count = d.pieceWidth > 0 ? 1 : std::min(d.bandRows, height - first);
        if (d.pieceWidth > 0) {
            for (int x = 0; x < width; x += d.pieceWidth) {
                // The last piece of a row is narrowed to what remains: 7 columns in pieces of 3
                // come as 3, 3 and 1, at x = 0, 3 and 6.
                const PixelView piece{picture.row(first) + x, std::min(d.pieceWidth, width - x), 1,
                                      picture.stride()};
                if (Status taken = sink.takePixels(piece, first, x); !taken)
                    return taken.message();
            }
        } else {
            // Reset for each band, so each one starts with a single row. With bands of 4 and
            // takeRows 3, a height of 5 arrives as 1 + 3 rows, then 1.
            bool small = true;
            for (int y = first; y < first + count;) {
                // With takeRows 0 this is the whole band, so the loop runs once; otherwise the
                // second limit keeps the rows inside the band.
                const int n =
                    d.takeRows == 0 ? count : std::min(small ? 1 : d.takeRows, first + count - y);
                small = !small;
                // Copying the whole picture's view keeps its width and stride; only the start and
                // the number of rows change.
                PixelView rows = picture.view();
                rows.pixels = picture.row(y);
                rows.height = n;
                if (Status taken = sink.takePixels(rows, y, 0); !taken)
                    return taken.message();
                y += n;
            }
        }
        first += count;
    }
    // Problems that show up only on closing the frame are reported here too, so an empty result
    // covers all three stages.
    return sink.end().message();
}

/// Random colours, with the saturated ones, black and white first.
Surface testPicture(int width, int height, unsigned seed) {
    Surface s = Surface::allocate(width, height);
    // A fixed seed repeats the same picture, which lets tests compare two separately built streams
    // byte for byte.
    std::mt19937 random(seed);
    // These fill the first eight pixels in row order, where rounding and clamping are most likely
    // to go wrong. A picture of eight pixels or fewer, such as 2 x 3, holds nothing else, whatever
    // the seed.
    const Pixel saturated[] = {makePixel(0, 0, 0),     makePixel(255, 255, 255),
                               makePixel(255, 0, 0),   makePixel(0, 255, 0),
                               makePixel(0, 0, 255),   makePixel(0, 255, 255),
                               makePixel(255, 0, 255), makePixel(255, 255, 0)};
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++i)
            s.row(y)[x] =
                i < std::size(saturated)
                    ? saturated[i]
                    : makePixel(int(random() & 0xFF), int(random() & 0xFF), int(random() & 0xFF));
    return s;
}

/// A YUV4MPEG2 stream taken apart: its header line and each frame's planes.
struct Stream {
    std::string header;
    struct Frame {
        std::string y, cb, cr;
    };
    std::vector<Frame> frames;
};

/// The stream's frames, each plane as big as the chroma layout says for width x height.
::testing::AssertionResult parse(const std::string& bytes, Chroma chroma, int width, int height,
                                 Stream& stream) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string::npos)
        return ::testing::AssertionFailure() << "no header line";
    stream.header = bytes.substr(0, end);
    // Widened before multiplying, so the product is not computed in int.
    const std::size_t luma = std::size_t(width) * height;
    // 4:2:0 rounds both halves up, so an odd last column or row still has a chroma sample: 7 x 5
    // gives 35 bytes of luma and 4 * 3 = 12 for each chroma plane, 59 in all.
    const std::size_t chromaSize =
        chroma == Chroma::Mono   ? 0
        : chroma == Chroma::C444 ? luma
                                 : std::size_t((width + 1) / 2) * std::size_t((height + 1) / 2);
    // A header with no frames after it passes, so a test that indexes frames must check their
    // number first.
    for (std::size_t at = end + 1; at < bytes.size();) {
        // Near the end compare() looks at fewer than six bytes, so a marker that is cut off counts
        // as missing instead of being read past the end.
        if (bytes.compare(at, 6, "FRAME\n") != 0)
            return ::testing::AssertionFailure() << "no FRAME marker at byte " << at << " (frame "
                                                 << stream.frames.size() + 1 << ")";
        at += 6;
        // The marker has just matched, so at is no greater than the size and the unsigned
        // subtraction cannot wrap.
        if (bytes.size() - at < luma + 2 * chromaSize)
            return ::testing::AssertionFailure()
                   << "frame " << stream.frames.size() + 1 << " is cut short";
        // For Mono chromaSize is 0 and both chroma planes become empty strings.
        stream.frames.push_back({bytes.substr(at, luma), bytes.substr(at + luma, chromaSize),
                                 bytes.substr(at + luma + chromaSize, chromaSize)});
        at += luma + 2 * chromaSize;
    }
    return ::testing::AssertionSuccess();
}

/// BT.601 in limited range, computed directly.
struct Exact {
    double y, cb, cr;
};
// Takes r, g and b from 0 to 255 and leaves the levels unrounded. Black gives 16, 128, 128 and
// white 235, 128, 128; pure red gives about 81.48, 90.20 and 240.
Exact exact(double r, double g, double b) {
    return {16 + 219 * (0.299 * r + 0.587 * g + 0.114 * b) / 255,
            128 + 224 * (-0.168736 * r - 0.331264 * g + 0.5 * b) / 255,
            128 + 224 * (0.5 * r - 0.418688 * g - 0.081312 * b) / 255};
}

/// The exact levels of the mean of the pixels in columns x0 .. x1 - 1 of rows y0 .. y1 - 1.
Exact exactMean(const Surface& s, int x0, int x1, int y0, int y1) {
    double r = 0, g = 0, b = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const Colour c = fromPixel(s.row(y)[x]);
            r += redOf(c);
            g += greenOf(c);
            b += blueOf(c);
        }
    const double n = double(x1 - x0) * (y1 - y0);
    return exact(r / n, g / n, b / n);
}

/// Rounded to nearest, as the fixed point of the writer may be off by no more than rounding.
constexpr double Tolerance = 0.52;

::testing::AssertionResult levelsMatch(const Surface& picture, Chroma chroma,
                                       const Stream::Frame& frame) {
    const int w = picture.width(), h = picture.height();
    auto level = [](const std::string& plane, std::size_t i) {
        // char may be signed, in which case level 235 would read as -21 without the cast.
        return int(std::uint8_t(plane[i]));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Exact e = exactMean(picture, x, x + 1, y, y + 1);
            const std::size_t i = std::size_t(y) * w + x;
            if (std::abs(level(frame.y, i) - e.y) > Tolerance)
                return ::testing::AssertionFailure() << "Y at " << x << "," << y << " is "
                                                     << level(frame.y, i) << ", not " << e.y;
            // The layout is tested first, so the smaller or empty planes of the other layouts are
            // not indexed here.
            if (chroma == Chroma::C444 && (std::abs(level(frame.cb, i) - e.cb) > Tolerance ||
                                           std::abs(level(frame.cr, i) - e.cr) > Tolerance))
                return ::testing::AssertionFailure()
                       << "Cb, Cr at " << x << "," << y << " are " << level(frame.cb, i) << ", "
                       << level(frame.cr, i) << ", not " << e.cb << ", " << e.cr;
        }
    if (chroma != Chroma::C420)
        return ::testing::AssertionSuccess();
    const int cw = (w + 1) / 2;
    for (int cy = 0; cy < (h + 1) / 2; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            // Blocks at an odd right or bottom edge are clipped to the picture, and the mean
            // covers only real pixels: at width 7 the block cx = 3 holds column 6 alone.
            const Exact e = exactMean(picture, 2 * cx, std::min(2 * cx + 2, w), 2 * cy,
                                      std::min(2 * cy + 2, h));
            const std::size_t i = std::size_t(cy) * cw + cx;
            if (std::abs(level(frame.cb, i) - e.cb) > Tolerance ||
                std::abs(level(frame.cr, i) - e.cr) > Tolerance)
                return ::testing::AssertionFailure()
                       << "Cb, Cr of the block at " << cx << "," << cy << " are "
                       << level(frame.cb, i) << ", " << level(frame.cr, i) << ", not " << e.cb
                       << ", " << e.cr;
        }
    return ::testing::AssertionSuccess();
}

struct Layout {
    const char* name;
    Chroma chroma;
};

const Layout Layouts[] = {{"C444", Chroma::C444}, {"C420", Chroma::C420}, {"Mono", Chroma::Mono}};

// Odd and even sides are mixed, down to a single pixel, because 4:2:0 treats an odd last row or
// column differently.
const Size Sizes[] = {{6, 4}, {7, 5}, {1, 1}, {37, 9}, {2, 3}};

// The first entry is the reference for the others and the plain delivery for most tests: its 1000
// rows exceed every height it is used with, so the picture comes in one call.
const Delivery Deliveries[] = {
    {"WholePicture", 1000, 0, 0}, {"BandsOf1", 1, 0, 0},  {"BandsOf3", 3, 0, 0},
    {"BandsOf4In1And3", 4, 3, 0}, {"PiecesOf3", 1, 0, 3}, {"PiecesOf1", 1, 0, 1},
};

/// The stream of two frames of the pictures.
std::string stream(Chroma chroma, const Surface& one, const Surface& two, Delivery delivery) {
    MemoryOutput out;
    // One writer takes both frames, so the header must come once and nothing of the first frame
    // may leak into the second.
    Y4mWriter writer(out, chroma, FrameRate{30000, 1001});
    // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that yields
    // a value.
    EXPECT_TRUE(y4mRefusal(one.width(), one.height(), {chroma, FrameRate{30000, 1001}}));
    for (const Surface* picture : {&one, &two})
        EXPECT_EQ(give(writer, *picture, delivery), "");
    return out.bytesWritten;
}

using StreamCase = std::tuple<Layout, Size, Delivery>;

class Y4mStreams : public ::testing::TestWithParam<StreamCase> {};

// Builds names such as C420_7x5_BandsOf3, which must be unique and free of other punctuation for
// GoogleTest to accept them.
std::string streamCaseName(const ::testing::TestParamInfo<StreamCase>& info) {
    const auto& [layout, size, delivery] = info.param;
    return std::string(layout.name) + "_" + std::to_string(size.width) + "x" +
           std::to_string(size.height) + "_" + delivery.name;
}

} // namespace

TEST_P(Y4mStreams, HoldEachFrameInBt601LimitedRangeHoweverTheRowsCome) {
    const auto& [layout, size, delivery] = GetParam();
    const int w = int(size.width), h = int(size.height);
    const Surface one = testPicture(w, h, 1), two = testPicture(w, h, 2);
    const std::string bytes = stream(layout.chroma, one, two, delivery);

    Stream parsed;
    // Fatal, because the checks below need whole frames; the count asserted further down guards
    // the indexing in the same way.
    ASSERT_TRUE(parse(bytes, layout.chroma, w, h, parsed));
    const std::string tag = layout.chroma == Chroma::C444   ? "444"
                            : layout.chroma == Chroma::C420 ? "420jpeg"
                                                            : "mono";
    EXPECT_EQ(parsed.header, "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) +
                                 " F30000:1001 Ip A1:1 C" + tag + " XCOLORRANGE=LIMITED");
    ASSERT_EQ(parsed.frames.size(), 2u);
    EXPECT_TRUE(levelsMatch(one, layout.chroma, parsed.frames[0])) << "frame 1";
    EXPECT_TRUE(levelsMatch(two, layout.chroma, parsed.frames[1])) << "frame 2";
    // However the rows come, the bytes are those of the whole picture at once.
    EXPECT_EQ(bytes, stream(layout.chroma, one, two, Deliveries[0]));
}

INSTANTIATE_TEST_SUITE_P(LayoutsSizesAndBands, Y4mStreams,
                         ::testing::Combine(::testing::ValuesIn(Layouts),
                                            ::testing::ValuesIn(Sizes),
                                            ::testing::ValuesIn(Deliveries)),
                         streamCaseName);

TEST(Y4mWriter, GivesTheSameBytesWhateverTheThreadCount) {
    // Tall enough for the rows to be shared among threads, odd for the last row of 4:2:0;
    // bands of an odd number of rows leave a row of 4:2:0 waiting for the next band.
    const Surface picture = testPicture(301, 421, 3);
    for (const Layout& layout : Layouts)
        EXPECT_TRUE(sameWhateverTheThreadCount([&] {
            // The 421 rows come as 201, 201 and 19. In 4:2:0 row 200 waits for row 201 of the
            // second band, and row 420 ends up in a block without a partner.
            return stream(layout.chroma, picture, picture, Delivery{"", 201, 0, 0});
        })) << layout.name;
}

TEST(Y4mWriter, RefusesAFrameOfAnotherSize) {
    MemoryOutput out;
    Y4mWriter writer(out, Chroma::C420, FrameRate{});
    const Surface first = testPicture(6, 4, 1), second = testPicture(7, 4, 1);
    ASSERT_EQ(give(writer, first, Deliveries[0]), "");
    // A copy taken before the refusal, to show that not even a frame marker is added for the
    // second picture.
    const std::string written = out.bytesWritten;
    const std::string problem = give(writer, second, Deliveries[0]);
    EXPECT_NE(problem.find("7 x 4 pixels"), std::string::npos) << problem;
    EXPECT_NE(problem.find("6 x 4 pixels"), std::string::npos) << problem;
    EXPECT_EQ(out.bytesWritten, written) << "nothing of the refused frame is written";
    // A wrong size refuses just that frame; unlike a failed output, it does not stop the writer.
    EXPECT_EQ(give(writer, first, Deliveries[0]), "") << "a frame of the first size still follows";
}

TEST(Y4mWriter, RefusesSizesItCannotHold) {
    for (const Layout& layout : Layouts) {
        const WriterOptions options{layout.chroma, FrameRate{}};
        EXPECT_TRUE(y4mRefusal(1, 1, options)) << layout.name;
        EXPECT_TRUE(y4mRefusal(7681, 4321, options)) << layout.name;
        // In turn: an empty side, a negative one, a width one past the largest 32-bit int, and two
        // sides that fit an int while their product, 2^40 pixels, does not.
        for (const auto& [w, h] : {std::pair<std::int64_t, std::int64_t>{0, 5},
                                   {5, -1},
                                   {std::int64_t(1) << 31, 1},
                                   {1 << 20, 1 << 20}}) {
            // The message must repeat the offending size, so a status that accepts it fails the
            // search as well.
            const std::string problem = y4mRefusal(w, h, options).message();
            EXPECT_NE(problem.find(sizeText(w, h)), std::string::npos)
                << layout.name << ": " << problem;
        }
    }
    // The size is fine here, so the refusal can only come from the frame rate of zero.
    EXPECT_FALSE(y4mRefusal(2, 2, {Chroma::C444, FrameRate{0, 1}}));
}

TEST(Y4mWriter, StopsWithTheOutputsReason) {
    MemoryOutput out("Cannot write to \"clip.y4m\": No space left on device.");
    Y4mWriter writer(out, Chroma::C444, FrameRate{});
    const Surface picture = testPicture(5, 3, 1);
    EXPECT_EQ(give(writer, picture, Deliveries[0]),
              "Cannot write to \"clip.y4m\": No space left on device.");
    // Refused attempts are counted too, so an unchanged number below proves that the second
    // picture did not reach the output at all.
    const int writes = out.writes;
    EXPECT_EQ(give(writer, picture, Deliveries[0]),
              "Cannot write to \"clip.y4m\": No space left on device.");
    EXPECT_EQ(out.writes, writes) << "a stopped stream tries no more";
}

namespace {

const std::filesystem::path Ffmpeg = "/usr/bin/ffmpeg";

/// ffmpeg's reading of a stream as raw frames of pixelFormat, or its complaint.
ProcessResult ffmpegRaw(const std::string& input, const std::string& inputFormat,
                        const std::string& pixelFormat) {
    ProcessOptions options;
    options.input = input;
    return runProcess(Ffmpeg,
                      {"-hide_banner", "-loglevel", "error", "-f", inputFormat, "-i", "-", "-f",
                       "rawvideo", "-pix_fmt", pixelFormat, "-"},
                      options);
}

/// A smooth picture, as a stereogram's dots are not: colour changes slowly across it.
Surface smoothPicture(int width, int height) {
    // Both sides must be at least 2, as the ramps divide by width - 1 and height - 1. Each channel
    // runs from 0 to 255: red across, green down and blue along the diagonal.
    Surface s = Surface::allocate(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.row(y)[x] = makePixel(x * 255 / (width - 1), y * 255 / (height - 1),
                                    (x + y) * 255 / (width + height - 2));
    return s;
}

// Compares only as far as the shorter string reaches, so callers must make sure of the lengths.
// The casts matter: as signed chars, the neighbouring bytes 127 and 128 would be 255 apart.
int largestDifference(const std::string& a, const std::string& b) {
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i]))));
    return largest;
}

// Packed R, G, B rows without the stride's padding, which is both ffmpeg's rgb24 and the body of a
// binary PPM.
std::string rgbOf(const Surface& picture) {
    std::string rgb;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const Colour c = fromPixel(picture.row(y)[x]);
            rgb += char(redOf(c));
            rgb += char(greenOf(c));
            rgb += char(blueOf(c));
        }
    return rgb;
}

} // namespace

TEST(Y4mWriterWithFfmpeg, FullColourComesBackWithinAFewLevels) {
    if (!std::filesystem::exists(Ffmpeg))
        GTEST_SKIP() << "no ffmpeg";
    // Both pictures have the same size because they go through one writer as two frames.
    const Surface noise = testPicture(63, 17, 4), smooth = smoothPicture(63, 17);
    MemoryOutput out;
    Y4mWriter writer(out, Chroma::C444, FrameRate{});
    ASSERT_EQ(give(writer, noise, Deliveries[0]), "");
    ASSERT_EQ(give(writer, smooth, Deliveries[0]), "");
    const ProcessResult back = ffmpegRaw(out.bytesWritten, "yuv4mpegpipe", "rgb24");
    ASSERT_EQ(back.exitCode, 0) << back.err;
    const std::string original = rgbOf(noise) + rgbOf(smooth);
    ASSERT_EQ(back.out.size(), original.size());
    const int difference = largestDifference(back.out, original);
    RecordProperty("largest_difference", difference);
    // Limited range cannot return every colour exactly: a step of Y is worth 255/219, about 1.16
    // levels, and half a step of error in both Y and Cb already shifts blue by about 1.6.
    EXPECT_LE(difference, 3);
}

TEST(Y4mWriterWithFfmpeg, ConvertsAsFfmpegDoes) {
    if (!std::filesystem::exists(Ffmpeg))
        GTEST_SKIP() << "no ffmpeg";
    const Surface picture = testPicture(64, 16, 5);
    const std::string ppm = "P6\n64 16\n255\n" + rgbOf(picture);
    // Here ffmpeg does the conversion from RGB itself, and its planes come out in the order Y, Cb,
    // Cr, like those joined from the parsed frame below.
    const ProcessResult theirs = ffmpegRaw(ppm, "ppm_pipe", "yuv444p");
    ASSERT_EQ(theirs.exitCode, 0) << theirs.err;
    MemoryOutput out;
    Y4mWriter writer(out, Chroma::C444, FrameRate{});
    ASSERT_EQ(give(writer, picture, Deliveries[0]), "");
    Stream ours;
    ASSERT_TRUE(parse(out.bytesWritten, Chroma::C444, 64, 16, ours));
    ASSERT_EQ(ours.frames.size(), 1u);
    const Stream::Frame& f = ours.frames[0];
    // Together with the single frame that parse() found, this makes both strings 3072 bytes, which
    // the indexing in the loop relies on.
    ASSERT_EQ(theirs.out.size(), 3u * 64 * 16);
    const std::string planes = f.y + f.cb + f.cr;
    int differing = 0;
    for (std::size_t i = 0; i < planes.size(); ++i)
        differing += planes[i] != theirs.out[i];
    // The number of differing bytes goes into the test report only; the test itself limits how far
    // apart they may be.
    RecordProperty("differing_levels", differing);
    EXPECT_LE(largestDifference(planes, theirs.out), 1);
}

class Y4mLayoutsWithFfmpeg : public ::testing::TestWithParam<Layout> {};

TEST_P(Y4mLayoutsWithFfmpeg, ReadBackAsTheSamePlanes) {
    if (!std::filesystem::exists(Ffmpeg))
        GTEST_SKIP() << "no ffmpeg";
    // Odd sizes: ffmpeg must find the subsampled planes where the writer put them.
    const Surface one = testPicture(37, 9, 6), two = testPicture(37, 9, 7);
    const std::string bytes = stream(GetParam().chroma, one, two, Deliveries[0]);
    // The pixel format has the stream's own layout, so no conversion should take place and the
    // planes are compared exactly, without a tolerance.
    const char* format = GetParam().chroma == Chroma::C444   ? "yuv444p"
                         : GetParam().chroma == Chroma::C420 ? "yuv420p"
                                                             : "gray";
    const ProcessResult back = ffmpegRaw(bytes, "yuv4mpegpipe", format);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    Stream parsed;
    ASSERT_TRUE(parse(bytes, GetParam().chroma, 37, 9, parsed));
    std::string planes;
    // For Mono cb and cr are empty, which leaves the luma alone, as in gray.
    for (const Stream::Frame& f : parsed.frames)
        planes += f.y + f.cb + f.cr;
    EXPECT_EQ(back.out, planes);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Y4mLayoutsWithFfmpeg, ::testing::ValuesIn(Layouts),
                         [](const auto& param) { return std::string(param.param.name); });

namespace {

// A case is one of three kinds: a malformed pattern when problem is set, a plain name when both
// strings are empty, and otherwise a pattern that turns number into expected. The number matters
// only for the last kind.
struct NameCase {
    const char* name;
    const char* pattern;
    std::int64_t number;
    const char* expected; ///< the file name; "" for a plain name
    const char* problem;  ///< words of the reason a malformed pattern gives; "" when good
};

class NumberedNames : public ::testing::TestWithParam<NameCase> {};

} // namespace

TEST_P(NumberedNames, ReadAsFfmpegsImageSequencesDo) {
    const NameCase& c = GetParam();
    // read() tells three outcomes apart: an error, success without a value for a plain name, and
    // success with a pattern. parse() gives an empty optional for both of the first two.
    const Result<std::optional<NumberedName>> read = NumberedName::read(c.pattern);
    const std::optional<NumberedName> parsed = NumberedName::parse(c.pattern);
    // Tested first, since malformed cases leave expected empty too and would otherwise pass for
    // plain names.
    if (*c.problem != '\0') {
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.error().find(c.problem), std::string::npos) << read.error();
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(read.ok()) << read.error();
    if (*c.expected == '\0') {
        EXPECT_FALSE(read->has_value()) << "a plain name";
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(read->has_value());
    ASSERT_TRUE(parsed.has_value());
    // The first star opens the Result, the second the optional inside it.
    EXPECT_EQ((**read)(c.number), c.expected);
    EXPECT_EQ((*parsed)(c.number), c.expected);
}

// A width needs a leading zero and one digit from 1 to 9, and it pads without cutting: %03d turns
// 12345 into 12345. A doubled percent stands for itself and does not count as a number. The errors
// quote at most four characters from the offending percent sign, so "frame%s.png" is reported as
// "%s.p" and a percent at the end as "%".
INSTANTIATE_TEST_SUITE_P(
    Patterns, NumberedNames,
    ::testing::Values(NameCase{"Plain", "frame%d.png", 7, "frame7.png", ""},
                      NameCase{"ZeroPadded", "frame%04d.png", 7, "frame0007.png", ""},
                      NameCase{"WiderThanPadding", "f%03d.ppm", 12345, "f12345.ppm", ""},
                      NameCase{"OneDigit", "%01d", 0, "0", ""},
                      NameCase{"NinePlaces", "%09d.bmp", 42, "000000042.bmp", ""},
                      NameCase{"LiteralPercent", "100%%_%02d.ppm", 3, "100%_03.ppm", ""},
                      NameCase{"NumberFirst", "%d%%", 12, "12%", ""},
                      NameCase{"NoNumber", "still.png", 1, "", ""},
                      NameCase{"OnlyLiteralPercent", "100%%.png", 1, "", ""},
                      NameCase{"TwoNumbers", "a%d_%03d.png", 1, "", "more than one"},
                      NameCase{"WidthWithoutZero", "a%5d.png", 1, "", "\"%5d.\""},
                      NameCase{"TenPlaces", "a%010d.png", 1, "", "\"%010\""},
                      NameCase{"ZeroPlaces", "a%00d.png", 1, "", "\"%00d\""},
                      NameCase{"LoneAtTheEnd", "frame%", 1, "", "\"%\""},
                      NameCase{"String", "frame%s.png", 1, "", "\"%s.p\""},
                      NameCase{"LeftAligned", "%-3d", 1, "", "\"%-3d\""},
                      NameCase{"Unsigned", "%u.png", 1, "", "\"%u.p\""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ChromaNamed, KnowsTheThreeLayoutsInAnyCase) {
    EXPECT_EQ(chromaNamed("444"), Chroma::C444);
    EXPECT_EQ(chromaNamed("420"), Chroma::C420);
    EXPECT_EQ(chromaNamed("mono"), Chroma::Mono);
    EXPECT_EQ(chromaNamed("MONO"), Chroma::Mono);
    // Names must match as a whole, with no trimming of spaces; even 420jpeg, the tag the stream's
    // header uses, is not accepted.
    for (const char* other : {"", "422", "4444", "mono ", "420jpeg", "grey"})
        EXPECT_EQ(chromaNamed(other), std::nullopt) << other;
}
