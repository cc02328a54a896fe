#include "GenerationJob.h"
#include "JobSteps.h"
#include "OutOfMemory.h"
#include "PictureFile.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

using namespace voxarel;
using namespace testing_support;

namespace {

using Events = std::vector<std::string>;

/// The depths of the test masks.
Surface maskPicture(int width, int height) {
    return greyPicture(width, height, [](int x, int y) { return (x * 3 + y) % 256; });
}

/// A request whose tile and mask are read as BMP files.
JobRequest bmpRequest() {
    JobRequest request;
    request.openTile = [](const std::filesystem::path& p) { return openBmp(p); };
    request.openMask = [](const std::filesystem::path& p) { return openBmp(p); };
    return request;
}

/// A host that writes down every effect the job asks for, in order.
class RecordingHost : public JobHost {
public:
    Size screen{1024, 768};
    Events events;
    Surface result;
    std::string error;
    std::vector<int> progress;
    std::int64_t refusePicturesOver = -1; ///< pixels; -1 takes every picture

    Size screenSize() const override { return screen; }
    std::string pictureRefusal(std::int64_t width, std::int64_t height) const override {
        if (refusePicturesOver >= 0 && width * height > refusePicturesOver)
            return "no room for " + std::to_string(width) + " x " + std::to_string(height);
        return {};
    }
    void reportError(const std::string& message) override {
        error = message;
        events.push_back("error");
    }
    void refuseTile(int width) override { events.push_back("refuse " + std::to_string(width)); }
    std::string publishResult(Surface image) override {
        events.push_back("publish " + std::to_string(image.width()) + "x" +
                         std::to_string(image.height()));
        result = std::move(image);
        return {};
    }
    void prepare() override { events.push_back("prepare"); }
    void showCaption(Caption caption) override {
        events.push_back(caption == Caption::Plain ? "caption plain" : "caption reduced");
    }
    void beginSynthesis() override { events.push_back("maximize"); }
    void showProgress() override { events.push_back("progress shown"); }
    void setProgress(int percent) override {
        if (progress.empty() || progress.back() != percent)
            progress.push_back(percent);
    }
    void hideProgress() override { events.push_back("progress hidden"); }
    void beep() override { events.push_back("beep"); }
    void clearPictures() override { events.push_back("clear"); }
    void restoreWindow() override { events.push_back("restore"); }
    void recentreMainWindow() override { events.push_back("recentre"); }
    void enableSaving() override { events.push_back("enable saving"); }
};

class Job : public ::testing::Test {
protected:
    std::filesystem::path tile(int width, int height = 10) {
        return writeFile(
            dir / ("tile" + std::to_string(width) + "x" + std::to_string(height) + ".bmp"),
            bmp24(namedTile(width, height).view()));
    }
    std::filesystem::path mask(int width, int height) {
        return writeFile(
            dir / ("mask" + std::to_string(width) + "x" + std::to_string(height) + ".bmp"),
            bmp24(maskPicture(width, height).view()));
    }
    JobOutcome run(const std::filesystem::path& tilePath, const std::filesystem::path& maskPath,
                   bool reduce = false, bool marks = false, const std::string& level = "3") {
        JobRequest request = bmpRequest();
        request.tilePath = tilePath;
        request.maskPath = maskPath;
        request.levelText = level;
        request.reduce = reduce;
        request.marks = marks;
        return job.run(request, host);
    }
    TempDir dir;
    GenerationJob job;
    RecordingHost host;
};

} // namespace

TEST_F(Job, CompletedJobShowsEveryStepInOrder) {
    const JobOutcome outcome = run(tile(60), mask(200, 100));
    ASSERT_EQ(outcome.status, JobStatus::Completed) << outcome.message;
    EXPECT_EQ(host.events, (Events{"prepare", "caption plain", "maximize", "progress shown",
                                   "progress hidden", "beep", "clear", "caption plain",
                                   "publish 259x99", "restore", "recentre", "enable saving"}));
    EXPECT_EQ(host.progress.front(), 0);
    EXPECT_EQ(host.progress.back(), 100);
    EXPECT_EQ(host.progress.size(), 100u); // 100 rows: every value 0 .. 100 but one, rising
    EXPECT_EQ(job.divisor(), 5);
}

TEST_F(Job, CaptionCarriesTheSuffixOnlyDuringASecondReduction) {
    ASSERT_EQ(run(tile(100), mask(500, 2000), true).status, JobStatus::Completed);
    EXPECT_EQ(host.events[1], "caption reduced");
    EXPECT_EQ(host.events[7], "caption plain");
    EXPECT_EQ(host.result.size(), (Size{192 + 99, 767}));

    host.events.clear();
    ASSERT_EQ(run(tile(100), mask(1848, 600), true).status, JobStatus::Completed);
    EXPECT_EQ(host.events[1], "caption plain");
    EXPECT_EQ(host.result.size(), (Size{924 + 99, 299}));
}

TEST_F(Job, WithoutReductionTheMaskKeepsItsSizeWhateverTheScreen) {
    host.screen = Size{320, 200};
    ASSERT_EQ(run(tile(30), mask(700, 400)).status, JobStatus::Completed);
    EXPECT_EQ(host.result.size(), (Size{729, 399}));
}

class TileWidths : public Job, public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(TileWidths, OnlyWidths30To256AreDrawn) {
    const auto [width, accepted] = GetParam();
    const JobOutcome outcome = run(tile(width), mask(50, 20));
    if (accepted) {
        EXPECT_EQ(outcome.status, JobStatus::Completed);
        EXPECT_EQ(host.result.width(), 50 + width - 1);
    } else {
        EXPECT_EQ(outcome.status, JobStatus::TileRefused);
        EXPECT_EQ(host.events, (Events{"prepare", "beep", "refuse " + std::to_string(width)}));
        EXPECT_NE(outcome.message.find("30 to 256"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, TileWidths,
                         ::testing::Values(std::pair{29, false}, std::pair{30, true},
                                           std::pair{256, true}, std::pair{257, false}),
                         [](const auto& p) {
                             return "width" + std::to_string(p.param.first) +
                                    (p.param.second ? "_drawn" : "_refused");
                         });

namespace {

/// A mask of 2^30 x 2^30 pixels: its depths alone would take 2^60 bytes.
class HugeMask final : public PictureReader {
public:
    Size size() const override { return {Side, Side}; }
    Result<Surface> readPixels(int rows) override { return Surface::allocate(Side, rows); }
    Result<DepthMap> readDepths() override { return DepthMap::allocate(Side, Side); }
    Result<Surface> readReduced(int w, int h) override { return Surface::allocate(w, h); }
    static constexpr int Side = 1 << 30;
};

class Refusals;

/// A job that is refused once its inputs are open: how to set it up, and what its one
/// message must say.
struct Refusal {
    const char* name;
    std::function<void(Refusals& fixture, JobRequest& request, RecordingHost& host)> setUp;
    std::vector<std::string> message; ///< parts the message contains
};

void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class Refusals : public Job, public ::testing::WithParamInterface<Refusal> {
public:
    std::filesystem::path brokenFile() {
        return writeFile(dir / "broken.bmp", std::string("not a bitmap"));
    }
    using Job::dir;
    using Job::mask;
    using Job::tile;
};

} // namespace

TEST_P(Refusals, StopAfterPreparingWithOneErrorAndNoPicture) {
    JobRequest request = bmpRequest();
    request.tilePath = tile(100);
    request.levelText = "3";
    GetParam().setUp(*this, request, host);
    const JobOutcome outcome = job.run(request, host);
    EXPECT_EQ(outcome.status, JobStatus::Failed);
    EXPECT_EQ(host.events, (Events{"prepare", "error"}));
    EXPECT_EQ(host.error, outcome.message);
    for (const std::string& part : GetParam().message)
        EXPECT_NE(outcome.message.find(part), std::string::npos) << outcome.message;
    EXPECT_TRUE(host.result.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Job, Refusals,
    ::testing::Values(
        // An input that cannot be read stops the job at its load, with the file named.
        Refusal{"mask_not_a_picture",
                [](Refusals& f, JobRequest& r, RecordingHost&) { r.maskPath = f.brokenFile(); },
                {"broken.bmp"}},
        Refusal{"tile_not_a_picture",
                [](Refusals& f, JobRequest& r, RecordingHost&) {
                    r.tilePath = f.brokenFile();
                    r.maskPath = f.mask(10, 10);
                },
                {"broken.bmp"}},
        Refusal{
            "mask_missing",
            [](Refusals& f, JobRequest& r, RecordingHost&) { r.maskPath = f.dir / "missing.bmp"; },
            {"missing.bmp"}},
        // A drawing area without two rows is refused before the window covers the screen.
        Refusal{"mask_of_one_row",
                [](Refusals& f, JobRequest& r, RecordingHost&) { r.maskPath = f.mask(40, 1); },
                {"at least 1 x 2 pixels"}},
        Refusal{"mask_empty",
                [](Refusals& f, JobRequest& r, RecordingHost&) {
                    r.maskPath = writeFile(f.dir / "empty.bmp", Bytes());
                },
                {"at least 1 x 2 pixels"}},
        Refusal{"reduced_to_one_row",
                [](Refusals& f, JobRequest& r, RecordingHost&) {
                    r.maskPath = f.mask(3000, 3);
                    r.reduce = true;
                },
                {"at least 1 x 2 pixels"}},
        Refusal{"reduced_to_no_column",
                [](Refusals& f, JobRequest& r, RecordingHost&) {
                    r.maskPath = f.mask(1, 3000);
                    r.reduce = true;
                },
                {"at least 1 x 2 pixels"}},
        // 64 bytes of run-length data that claim 1 x 268,435,456 pixels: the picture would be
        // 100 pixels wide and as tall, more than this host takes; refused before decoding.
        Refusal{"picture_the_host_refuses",
                [](Refusals& f, JobRequest& r, RecordingHost& host) {
                    r.maskPath = writeFile(f.dir / "huge.bmp", runLengthStub(1, 268435456));
                    host.refusePicturesOver = 1 << 20;
                },
                {"no room for 100 x 268435455"}},
        // Running out of memory is a refusal that names the mask.
        Refusal{"out_of_memory",
                [](Refusals& f, JobRequest& r, RecordingHost&) {
                    r.maskPath = f.dir / "huge.bmp";
                    r.openMask = [](const std::filesystem::path&) {
                        return Result<PictureReaderPtr>(std::make_unique<HugeMask>());
                    };
                },
                {"not enough memory", "huge.bmp"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Job, RunningTwiceGivesTheSamePicture) {
    ASSERT_EQ(run(tile(77, 13), mask(300, 250), false, true).status, JobStatus::Completed);
    const auto first = coloursOf(host.result.view());
    ASSERT_EQ(run(tile(77, 13), mask(300, 250), false, true).status, JobStatus::Completed);
    EXPECT_EQ(coloursOf(host.result.view()), first);
}

TEST_F(Job, TileTallerThanThePictureDrawsAsWhole) {
    // Only the tile's first H rows are read; the picture is the same as the reference.
    ASSERT_EQ(run(tile(40, 500), mask(60, 30)).status, JobStatus::Completed);
    for (int y = 0; y < 29; ++y)
        EXPECT_EQ(host.result.pixel(0, y), tilePixel(0, y)) << y;
}

TEST_F(Job, MaskWiderAndTallerThan2000IsDrawnWhole) {
    const auto black = writeFile(dir / "big.bmp",
                                 bmp24(greyPicture(2100, 2050, [](int, int) { return 0; }).view()));
    ASSERT_EQ(run(tile(30, 7), black).status, JobStatus::Completed);
    ASSERT_EQ(host.result.size(), (Size{2129, 2049}));
    for (const auto& [x, y] : {std::pair{2128, 2048}, std::pair{2050, 10}, std::pair{15, 2040}})
        EXPECT_EQ(host.result.pixel(x, y), tilePixel(x % 30, y % 7)) << x << "," << y;
}

TEST_F(Job, MaskOfAnyFormatDrawsLikeIts24BitTwin) {
    // The same grey levels as an 8-bit palette file and as a 24-bit one.
    const int w = 90, h = 40;
    const auto level = [](int x, int y) { return (x * 11 + y * 7) % 256; };
    BmpSpec indexed;
    indexed.width = w;
    indexed.height = h;
    indexed.bpp = 8;
    for (int v = 0; v < 256; ++v)
        indexed.palette.insert(indexed.palette.end(),
                               {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 0});
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x)
            indexed.data.push_back(std::uint8_t(level(x, y)));
        while (indexed.data.size() % 4)
            indexed.data.push_back(0);
    }
    const auto grey = writeFile(dir / "grey8.bmp", bmpFile(indexed));
    const auto rgb = writeFile(dir / "grey24.bmp", bmp24(greyPicture(w, h, level).view()));
    ASSERT_EQ(run(tile(64), grey, false, true).status, JobStatus::Completed);
    const auto first = coloursOf(host.result.view());
    ASSERT_EQ(run(tile(64), rgb, false, true).status, JobStatus::Completed);
    EXPECT_EQ(coloursOf(host.result.view()), first);
}

namespace {

/// How a stream asks for the picture's bands.
enum class Asking {
    Bands,        ///< one draw() a band
    Beside,       ///< drawAll(), each band taken while the next is drawn
    Packed,       ///< drawPacked(), band after band
    PackedBeside, ///< drawPacked(), each band taken while the next is drawn
};

constexpr Asking EveryAsking[] = {Asking::Bands, Asking::Beside, Asking::Packed,
                                  Asking::PackedBeside};

/// A stream that collects the picture's bands into a whole picture, asking for them in
/// either order.
class CollectingStream : public ResultStream {
public:
    /// With outOfMemory, the stream runs out of memory where it would refuse.
    explicit CollectingStream(bool fromBottom, int refuseAfter = -1, bool outOfMemory = false,
                              Asking asking = Asking::Bands)
        : fromBottom_(fromBottom), refuseAfter_(refuseAfter), outOfMemory_(outOfMemory),
          asking_(asking) {}
    std::string refusal(std::int64_t, std::int64_t) const override { return {}; }
    std::string write(PictureRows& rows) override {
        const int height = rows.height();
        picture = Surface::blank(rows.width(), height);
        readyFromBottom = rows.readyFromBottom();
        if (asking_ == Asking::Beside)
            return writeBeside(rows);
        if (asking_ == Asking::Packed || asking_ == Asking::PackedBeside)
            return writePacked(rows, asking_ == Asking::PackedBeside);
        for (int done = 0; done < height;) {
            if (std::string problem = refused(); !problem.empty())
                return problem;
            ++bands;
            const int count = std::min(rows.bandRows(), height - done);
            const int first = fromBottom_ ? height - done - count : done;
            int nextColumn = 0;
            const std::string problem = rows.draw(first, count, [&](const PixelView& band, int x) {
                EXPECT_EQ(x, nextColumn) << "pieces come from left to right";
                place(band, first, x);
                nextColumn = x + band.width == rows.width() ? 0 : x + band.width;
                if (x + band.width < rows.width())
                    ++pieces;
                return std::string();
            });
            if (!problem.empty())
                return problem;
            done += count;
        }
        return {};
    }
    Surface picture;
    bool readyFromBottom = false;
    int bands = 0;
    int pieces = 0; ///< pieces of rows that were not a row's last

private:
    /// The bands as they come, in order, each placed after the rows before it.
    std::string writeBeside(PictureRows& rows) {
        int done = 0;
        return rows.drawAll(fromBottom_, true, [&](const PixelView& band, int x) {
            if (std::string problem = refused(); !problem.empty())
                return problem;
            place(band, fromBottom_ ? rows.height() - done - band.height : done, x);
            if (x + band.width == rows.width()) {
                done += band.height;
                ++bands;
            }
            return std::string();
        });
    }

    /// The rows packed as their pixels and a marker byte after each: a packed row that lands
    /// anywhere but rowBytes after the one before shows. Taken beside, a band's rows are laid
    /// out bottom first. The bands must come one after the other in the order asked for.
    std::string writePacked(PictureRows& rows, bool beside) {
        const int width = rows.width();
        const std::size_t pixelBytes = sizeof(Pixel) * std::size_t(width);
        const RowFormat format{pixelBytes + 1,
                               [pixelBytes](const Pixel* row, std::uint8_t* out) {
                                   std::memcpy(out, row, pixelBytes);
                                   out[pixelBytes] = 0xA5;
                               },
                               beside};
        int done = 0;
        return rows.drawPacked(
            fromBottom_, beside, format, [&](const std::uint8_t* bytes, int first, int count) {
                if (std::string problem = refused(); !problem.empty())
                    return problem;
                EXPECT_EQ(first, fromBottom_ ? rows.height() - done - count : done);
                for (int i = 0; i < count; ++i) {
                    const std::uint8_t* row = bytes + format.rowBytes * std::size_t(i);
                    const int y = first + (format.bottomRowFirst ? count - 1 - i : i);
                    EXPECT_EQ(row[pixelBytes], 0xA5) << "row " << y << " packed";
                    std::memcpy(picture.row(y), row, pixelBytes);
                }
                done += count;
                ++bands;
                return std::string();
            });
    }

    /// Why the next band is not taken: empty until refuseAfter bands are.
    std::string refused() const {
        if (refuseAfter_ < 0 || bands < refuseAfter_)
            return {};
        if (outOfMemory_)
            throw OutOfMemory("the stream's buffer");
        return "no room left";
    }

    /// The band's pixels into the picture, its first row at row first, column x.
    void place(const PixelView& band, int first, int x) {
        for (int i = 0; i < band.height; ++i)
            for (int c = 0; c < band.width; ++c)
                picture.row(first + i)[x + c] = band.row(i)[c];
    }

    bool fromBottom_;
    int refuseAfter_;
    bool outOfMemory_;
    Asking asking_;
};

class StreamingHost : public RecordingHost {
public:
    explicit StreamingHost(CollectingStream& s) : stream(s) {}
    ResultStream* resultStream() override { return &stream; }
    CollectingStream& stream;
};

} // namespace

/// A level-3 request with the marks, its tile and mask read as BMP files.
static JobRequest markedRequest(const std::filesystem::path& tile,
                                const std::filesystem::path& mask) {
    JobRequest request = bmpRequest();
    request.tilePath = tile;
    request.maskPath = mask;
    request.levelText = "3";
    request.marks = true;
    return request;
}

TEST_F(Job, StreamedRowsMakeTheSamePictureInEitherOrder) {
    // Tall enough for several bands, with the marks across a band's edge.
    const auto tilePath = tile(90, 17), maskPath = mask(1500, 700);
    ASSERT_EQ(run(tilePath, maskPath, false, true).status, JobStatus::Completed);
    const auto whole = coloursOf(host.result.view());
    const auto wholeProgress = host.progress;
    for (const bool fromBottom : {true, false})
        for (const Asking asking : EveryAsking) {
            CollectingStream stream(fromBottom, -1, false, asking);
            StreamingHost streaming(stream);
            JobRequest request = markedRequest(tilePath, maskPath);
            ASSERT_EQ(job.run(request, streaming).status, JobStatus::Completed);
            EXPECT_GT(stream.bands, 2);
            EXPECT_EQ(coloursOf(stream.picture.view()), whole) << fromBottom << int(asking);
            EXPECT_EQ(streaming.progress, wholeProgress);
            EXPECT_TRUE(streaming.result.isNull()) << "nothing is published besides the stream";
            EXPECT_EQ(streaming.events.back(), "enable saving");
        }
}

TEST_F(Job, RowsTooWideForABandComeInPiecesWithTheSamePixels) {
    // Bands of 600 bytes: the 1500 + 90 - 1 columns come in pieces of 150, marks and all.
    const auto tilePath = tile(90, 17), maskPath = mask(1500, 200);
    ASSERT_EQ(run(tilePath, maskPath, false, true).status, JobStatus::Completed);
    const auto whole = coloursOf(host.result.view());
    const auto wholeProgress = host.progress;
    for (const bool fromBottom : {true, false}) {
        CollectingStream stream(fromBottom);
        StreamingHost streaming(stream);
        JobRequest request = markedRequest(tilePath, maskPath);
        request.bandBytes = 600;
        ASSERT_EQ(job.run(request, streaming).status, JobStatus::Completed);
        EXPECT_GT(stream.pieces, 199 * 5);
        EXPECT_EQ(coloursOf(stream.picture.view()), whole) << fromBottom;
        EXPECT_EQ(streaming.progress, wholeProgress);
    }
}

/// A picture whose marks are cut off by its edges, drawn whole or in bands.
struct MarkedStreamCase {
    const char* name;
    int tileWidth;
    int maskWidth, maskHeight;
    std::size_t bandBytes;
};

void PrintTo(const MarkedStreamCase& c, std::ostream* os) {
    *os << c.name;
}

class MarksWhenStreamed : public Job, public ::testing::WithParamInterface<MarkedStreamCase> {};

// The marks laid over streamed rows, packed or not, are those drawn over the whole picture,
// also where the picture's edges cut them off.
TEST_P(MarksWhenStreamed, AreThoseOfTheWholePicture) {
    const MarkedStreamCase& c = GetParam();
    const auto tilePath = tile(c.tileWidth, 17), maskPath = mask(c.maskWidth, c.maskHeight);
    ASSERT_EQ(run(tilePath, maskPath, false, false).status, JobStatus::Completed);
    const auto unmarked = coloursOf(host.result.view());
    ASSERT_EQ(run(tilePath, maskPath, false, true).status, JobStatus::Completed);
    const auto whole = coloursOf(host.result.view());
    ASSERT_NE(whole, unmarked) << "some of the marks are in the picture";
    for (const bool fromBottom : {true, false})
        for (const Asking asking : EveryAsking) {
            CollectingStream stream(fromBottom, -1, false, asking);
            StreamingHost streaming(stream);
            JobRequest request = markedRequest(tilePath, maskPath);
            request.bandBytes = c.bandBytes;
            ASSERT_EQ(job.run(request, streaming).status, JobStatus::Completed);
            EXPECT_EQ(coloursOf(stream.picture.view()), whole)
                << "from the bottom " << fromBottom << ", asking " << int(asking);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarksWhenStreamed,
    ::testing::Values(
        // 33 columns: the left mark starts left of the picture, the right one ends past it.
        MarkedStreamCase{"CutAtTheLeftAndRight", 30, 3, 100, 1 << 20},
        MarkedStreamCase{"CutAtTheSidesInBandsOfFiveRows", 30, 3, 100, 33 * 4 * 5},
        // 64 rows: the marks' top six rows are above the picture.
        MarkedStreamCase{"CutAtTheTop", 90, 200, 65, 1 << 20},
        MarkedStreamCase{"CutAtTheTopInBandsOfThreeRows", 90, 200, 65, 290 * 4 * 3}),
    [](const ::testing::TestParamInfo<MarkedStreamCase>& p) { return std::string(p.param.name); });

TEST_F(Job, AStreamThatRefusesStopsTheJobWithItsReason) {
    CollectingStream stream(true, 1);
    StreamingHost streaming(stream);
    JobRequest request = bmpRequest();
    request.tilePath = tile(90);
    request.maskPath = mask(1500, 700);
    request.levelText = "3";
    const JobOutcome outcome = job.run(request, streaming);
    EXPECT_EQ(outcome.status, JobStatus::Failed);
    EXPECT_EQ(outcome.message, "no room left");
    EXPECT_EQ(streaming.events.back(), "error");
}

namespace {

/// How a mask reader hands its depths over.
enum class Delivery {
    BottomUp, ///< in batches, the last row first, as a BMP file stores them
    TopDown,  ///< in batches, the first row first
    Whole,    ///< all at once, through the interface's own way
};

/**
 * A mask of grey depths that tells its rows in batches of 37, in the order asked for, slowly
 * enough that a drawing that did not wait for its rows would outrun it; it can fail with a
 * message, or run out of memory, once rows are told.
 */
class BatchedMask final : public PictureReader {
public:
    enum class Failure { None, Message, Memory };

    BatchedMask(Surface picture, Delivery delivery, Failure failure)
        : picture_(std::move(picture)), delivery_(delivery), failure_(failure) {}

    Size size() const override { return {picture_.width(), picture_.height()}; }
    bool depthsFromBottom() const override { return delivery_ == Delivery::BottomUp; }
    Result<Surface> readPixels(int) override { return picture_.copy(); }
    Result<Surface> readReduced(int, int) override { return picture_.copy(); }
    Result<DepthMap> readDepths() override {
        if (failure_ != Failure::None)
            return Result<DepthMap>::failure(fail());
        DepthMap map = DepthMap::allocate(picture_.width(), picture_.height());
        for (int y = 0; y < map.height(); ++y)
            fill(map, y);
        return map;
    }
    std::string readDepthsInto(DepthMap& map, const DepthRowsDecoded& decoded) override {
        if (delivery_ == Delivery::Whole)
            return PictureReader::readDepthsInto(map, decoded);
        const int h = map.height();
        // Rows not yet told hold depths of their own: a drawing that read them would show it.
        for (int y = 0; y < h; ++y)
            std::fill_n(map.row(y), map.width(), std::uint8_t(255));
        for (int done = 0; done < h; done += 37) {
            if (failure_ != Failure::None && done >= h / 2)
                return fail();
            const int count = std::min(37, h - done);
            const int first = delivery_ == Delivery::TopDown ? done : h - done - count;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (int y = first; y < first + count; ++y)
                fill(map, y);
            decoded(first, count);
        }
        return {};
    }

private:
    void fill(DepthMap& map, int y) const {
        for (int x = 0; x < map.width(); ++x)
            map.row(y)[x] = std::uint8_t(picture_.row(y)[x]);
    }
    std::string fail() const {
        if (failure_ == Failure::Memory)
            throw OutOfMemory("a row of the mask");
        return "the mask broke";
    }

    Surface picture_;
    Delivery delivery_;
    Failure failure_;
};

/// A streaming host that lets the mask be read while the picture is drawn.
class OverlappingHost : public StreamingHost {
public:
    using StreamingHost::StreamingHost;
    bool readMaskWhileDrawing() const override { return true; }
};

} // namespace

/// How the mask is delivered, whether the stream asks from the bottom, and how it asks.
class ReadWhileDrawing : public Job,
                         public ::testing::WithParamInterface<std::tuple<Delivery, bool, Asking>> {
};

TEST_P(ReadWhileDrawing, GivesThePictureOfAMaskReadFirst) {
    const auto [delivery, fromBottom, asking] = GetParam();
    const auto tilePath = tile(90, 17), maskPath = mask(1500, 700);
    ASSERT_EQ(run(tilePath, maskPath, false, true).status, JobStatus::Completed);
    const auto whole = coloursOf(host.result.view());
    const auto wholeProgress = host.progress;

    CollectingStream stream(fromBottom, -1, false, asking);
    OverlappingHost overlapping(stream);
    JobRequest request = markedRequest(tilePath, maskPath);
    request.bandBytes = 64 << 10; // bands of 10 rows, each drawn long before its rows come
    request.openMask = [&](const std::filesystem::path&) -> Result<PictureReaderPtr> {
        return PictureReaderPtr(std::make_unique<BatchedMask>(maskPicture(1500, 700), delivery,
                                                              BatchedMask::Failure::None));
    };
    ASSERT_EQ(job.run(request, overlapping).status, JobStatus::Completed);
    EXPECT_GT(stream.bands, 2);
    EXPECT_EQ(coloursOf(stream.picture.view()), whole);
    EXPECT_EQ(stream.readyFromBottom, delivery == Delivery::BottomUp);
    EXPECT_EQ(overlapping.progress, wholeProgress);

    CollectingStream plainStream(fromBottom, -1, false, asking);
    StreamingHost plain(plainStream);
    JobRequest plainRequest = markedRequest(tilePath, maskPath);
    plainRequest.bandBytes = request.bandBytes;
    ASSERT_EQ(job.run(plainRequest, plain).status, JobStatus::Completed);
    EXPECT_EQ(overlapping.events, plain.events) << "the same steps, in the same order";
}

INSTANTIATE_TEST_SUITE_P(AnyOrder, ReadWhileDrawing,
                         ::testing::Combine(::testing::Values(Delivery::BottomUp, Delivery::TopDown,
                                                              Delivery::Whole),
                                            ::testing::Bool(), ::testing::ValuesIn(EveryAsking)));

TEST_F(Job, AMaskReadWhileDrawnFromABmpFileGivesTheSamePicture) {
    const auto tilePath = tile(90, 17), maskPath = mask(1500, 700);
    ASSERT_EQ(run(tilePath, maskPath, false, true).status, JobStatus::Completed);
    const auto whole = coloursOf(host.result.view());
    for (const bool fromBottom : {true, false}) {
        CollectingStream stream(fromBottom);
        OverlappingHost overlapping(stream);
        JobRequest request = markedRequest(tilePath, maskPath);
        ASSERT_EQ(job.run(request, overlapping).status, JobStatus::Completed);
        EXPECT_EQ(coloursOf(stream.picture.view()), whole) << fromBottom;
    }
}

/// What else goes wrong while the mask, read on its own thread, fails half-way.
struct MaskFailureCase {
    const char* name;
    BatchedMask::Failure failure;
    const char* level;
    int refuseAfter; ///< bands the stream takes; -1 for all
    const char* message;
    bool streamOutOfMemory; ///< the stream runs out of memory instead of refusing
};

void PrintTo(const MaskFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class MaskFailsWhileDrawn : public Job, public ::testing::WithParamInterface<MaskFailureCase> {};

TEST_P(MaskFailsWhileDrawn, TheMasksFailureIsTheJobs) {
    const MaskFailureCase& c = GetParam();
    CollectingStream stream(true, c.refuseAfter, c.streamOutOfMemory);
    OverlappingHost overlapping(stream);
    JobRequest request = markedRequest(tile(90), "depth.bmp");
    request.levelText = c.level;
    request.bandBytes = 64 << 10; // bands of 23 rows: the stream stops long before the mask
    request.openMask = [&](const std::filesystem::path&) -> Result<PictureReaderPtr> {
        return PictureReaderPtr(
            std::make_unique<BatchedMask>(maskPicture(600, 400), Delivery::BottomUp, c.failure));
    };
    const JobOutcome outcome = job.run(request, overlapping);
    EXPECT_EQ(outcome.status, JobStatus::Failed);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(overlapping.error, c.message);
    EXPECT_EQ(overlapping.events.back(), "error");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskFailsWhileDrawn,
    ::testing::Values(
        MaskFailureCase{"Alone", BatchedMask::Failure::Message, "3", -1, "the mask broke", false},
        MaskFailureCase{"OutOfMemory", BatchedMask::Failure::Memory, "3", -1,
                        "There is not enough memory for a row of the mask (the mask "
                        "\"depth.bmp\").",
                        false},
        // Found first when the mask is read before the rest, the mask's failure goes first.
        MaskFailureCase{"BeforeABadLevel", BatchedMask::Failure::Message, "11", -1,
                        "the mask broke", false},
        MaskFailureCase{"BeforeTheStreamsRefusal", BatchedMask::Failure::Message, "3", 1,
                        "the mask broke", false},
        // Read first, the mask failed before the drawing could take memory; read beside the
        // drawing, it still goes before the drawing's shortage.
        MaskFailureCase{"BeforeTheDrawingRunsOutOfMemory", BatchedMask::Failure::Message, "3", 0,
                        "the mask broke", true},
        MaskFailureCase{"NotAtAll", BatchedMask::Failure::None, "3", 1, "no room left", false}),
    [](const ::testing::TestParamInfo<MaskFailureCase>& p) { return std::string(p.param.name); });
