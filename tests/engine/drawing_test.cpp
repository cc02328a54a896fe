#include "Drawing.h"
#include "OutOfMemory.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace voxarel;
using namespace testing_support;

namespace {

/// The depths of the test masks.
DepthMap maskDepths(int width, int height) {
    return depthMap(width, height, [](int x, int y) { return (x * 3 + y) % 256; });
}

DrawSettings marked(int level = 3) {
    DrawSettings s;
    s.level = level;
    s.marks = true;
    return s;
}

/// How a sink asks for the picture's rows.
struct Asking {
    SinkLayout::Order order;
    bool beside;
    bool packed;
    bool bottomRowFirst;
};

void PrintTo(const Asking& a, std::ostream* os) {
    *os << (a.order == SinkLayout::Order::BottomUp  ? "bottom-up"
            : a.order == SinkLayout::Order::TopDown ? "top-down"
                                                    : "soonest")
        << (a.beside ? ", beside" : "") << (a.packed ? ", packed" : "")
        << (a.bottomRowFirst ? " bottom row first" : "");
}

const std::vector<Asking> EveryAsking = {
    {SinkLayout::Order::TopDown, false, false, false},
    {SinkLayout::Order::BottomUp, true, false, false},
    {SinkLayout::Order::TopDown, false, true, false},
    {SinkLayout::Order::BottomUp, true, true, true},
    {SinkLayout::Order::Soonest, false, true, false},
};

/**
 * A sink that collects the picture's rows into a whole picture, asking for them as told. Packed
 * rows carry their pixels and a marker byte: a row that lands anywhere but rowBytes after the
 * one before shows. Bands must come one after the other in the order asked for.
 */
class CollectingSink : public PictureSink {
public:
    /// With refuseAfter, the sink refuses once that many bands came; with outOfMemory it runs
    /// out of memory there instead.
    explicit CollectingSink(Asking asking, int refuseAfter = -1, bool outOfMemory = false)
        : asking_(asking), refuseAfter_(refuseAfter), outOfMemory_(outOfMemory) {}

    Status begin(const PictureShape& shape, SinkLayout& layout) override {
        picture = Surface::blank(shape.width, shape.height);
        width_ = shape.width;
        layout.order = asking_.order;
        layout.beside = asking_.beside;
        if (asking_.packed) {
            const std::size_t pixelBytes = sizeof(Pixel) * std::size_t(width_);
            layout.rowBytes = pixelBytes + 1;
            layout.pack = [pixelBytes](const Pixel* row, std::uint8_t* out) {
                std::memcpy(out, row, pixelBytes);
                out[pixelBytes] = 0xA5;
            };
            layout.bottomRowFirst = asking_.bottomRowFirst;
        }
        rowBytes_ = layout.rowBytes;
        return {};
    }

    Status takeBytes(const std::uint8_t* bytes, int first, int count) override {
        if (Status refused = refusal(); !refused)
            return refused;
        checkOrder(first, count);
        const std::size_t pixelBytes = sizeof(Pixel) * std::size_t(width_);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* row = bytes + rowBytes_ * std::size_t(i);
            const int y = first + (asking_.bottomRowFirst ? count - 1 - i : i);
            EXPECT_EQ(row[pixelBytes], 0xA5) << "row " << y << " packed";
            std::memcpy(picture.row(y), row, pixelBytes);
        }
        ++bands;
        return {};
    }

    Status takePixels(const PixelView& rows, int first, int x) override {
        if (x == 0)
            if (Status refused = refusal(); !refused)
                return refused;
        EXPECT_EQ(x, nextColumn_) << "pieces come from left to right";
        if (x == 0)
            checkOrder(first, rows.height);
        for (int i = 0; i < rows.height; ++i)
            std::copy_n(rows.row(i), rows.width, picture.row(first + i) + x);
        nextColumn_ = x + rows.width == width_ ? 0 : x + rows.width;
        if (x + rows.width < width_)
            ++pieces;
        else
            ++bands;
        return {};
    }

    Status end() override {
        ended = true;
        return {};
    }

    Surface picture;
    int bands = 0;
    int pieces = 0; ///< pieces of rows that were not a row's last
    bool ended = false;
    bool cameFromBottom = false;

private:
    void checkOrder(int first, int count) {
        if (bands == 0)
            cameFromBottom = first + count == picture.height() && first > 0;
        const int expected = cameFromBottom ? picture.height() - done_ - count : done_;
        EXPECT_EQ(first, expected) << "bands come one after the other";
        done_ += count;
    }

    Status refusal() const {
        if (refuseAfter_ < 0 || bands < refuseAfter_)
            return {};
        if (outOfMemory_)
            throw OutOfMemory("the sink's buffer");
        return Status::failed("no room left");
    }

    Asking asking_;
    int refuseAfter_;
    bool outOfMemory_;
    int width_ = 0;
    std::size_t rowBytes_ = 0;
    int nextColumn_ = 0;
    int done_ = 0;
};

/// A picture drawn whole into memory, and its progress.
struct Whole {
    Surface picture;
    std::vector<int> progress;
};

/// Progress values as they change.
ProgressSink recorder(std::vector<int>& values) {
    return [&values](int percent) {
        if (values.empty() || values.back() != percent)
            values.push_back(percent);
    };
}

Whole drawWhole(const Surface& tile, const DepthMap& depths, const DrawSettings& settings) {
    Whole whole;
    SurfaceSink sink;
    const Status drawn = draw({tile, depths}, settings, sink, recorder(whole.progress));
    EXPECT_TRUE(drawn) << drawn.message();
    whole.picture = sink.take();
    return whole;
}

} // namespace

TEST(Drawing, AWholePictureIsTheMaskAreaWideningByTheTileLessARow) {
    const Surface tile = namedTile(60, 10);
    const Whole whole = drawWhole(tile, maskDepths(200, 100), {});
    EXPECT_EQ(whole.picture.size(), (Size{259, 99}));
    EXPECT_EQ(pictureExtent(60, {200, 100}, {}).size, whole.picture.size());
    // 100 rows: every value 0 .. 100 but one, rising.
    EXPECT_EQ(whole.progress.front(), 0);
    EXPECT_EQ(whole.progress.back(), 100);
    EXPECT_EQ(whole.progress.size(), 100u);
}

TEST(Drawing, ATileTallerThanThePictureDrawsAsItsTopRows) {
    const Surface tall = namedTile(40, 500), cut = namedTile(40, 29);
    const DepthMap black = depthMap(60, 30, [](int, int) { return 0; });
    const Whole whole = drawWhole(tall, black, {});
    EXPECT_EQ(coloursOf(whole.picture.view()), coloursOf(drawWhole(cut, black, {}).picture.view()));
    for (int y = 0; y < 29; ++y)
        EXPECT_EQ(whole.picture.pixel(0, y), tilePixel(0, y)) << y;
}

TEST(Drawing, InputsThatGiveNoPictureAreRefused) {
    const Surface narrow = namedTile(29, 10), tile = namedTile(40, 10);
    SurfaceSink sink;
    EXPECT_FALSE(draw({narrow, maskDepths(50, 20)}, {}, sink));
    EXPECT_FALSE(draw({tile, maskDepths(50, 1)}, {}, sink)) << "one row gives no picture";
    DrawSettings steep;
    steep.level = 11;
    EXPECT_FALSE(draw({tile, maskDepths(50, 20)}, steep, sink));
}

class Layouts : public ::testing::TestWithParam<Asking> {};

TEST_P(Layouts, GiveThePixelsAndProgressOfTheWholePicture) {
    // Tall enough for several bands, with the marks across a band's edge.
    const Surface tile = namedTile(90, 17);
    const DepthMap depths = maskDepths(1500, 700);
    const Whole whole = drawWhole(tile, depths, marked());
    CollectingSink sink(GetParam());
    std::vector<int> progress;
    ASSERT_TRUE(draw({tile, depths}, marked(), sink, recorder(progress)));
    EXPECT_GT(sink.bands, 2);
    EXPECT_TRUE(sink.ended);
    EXPECT_EQ(sink.cameFromBottom, GetParam().order == SinkLayout::Order::BottomUp);
    EXPECT_EQ(coloursOf(sink.picture.view()), coloursOf(whole.picture.view()));
    EXPECT_EQ(progress, whole.progress);
}

TEST_P(Layouts, RowsTooWideForABandComeInPiecesWithTheSamePixels) {
    // Bands of 600 bytes: the 1500 + 90 - 1 columns come in pieces of 150, marks and all.
    const Surface tile = namedTile(90, 17);
    const DepthMap depths = maskDepths(1500, 200);
    const Whole whole = drawWhole(tile, depths, marked());
    CollectingSink sink(GetParam());
    DrawingMemory memory(600);
    std::vector<int> progress;
    ASSERT_TRUE(draw({tile, depths}, marked(), sink, recorder(progress), &memory));
    EXPECT_GT(sink.pieces, 199 * 5);
    EXPECT_EQ(coloursOf(sink.picture.view()), coloursOf(whole.picture.view()));
    EXPECT_EQ(progress, whole.progress);
}

TEST_P(Layouts, ASinkThatRefusesStopsTheDrawingWithItsReason) {
    const Surface tile = namedTile(90, 10);
    CollectingSink sink(GetParam(), 1);
    const Status drawn = draw({tile, maskDepths(1500, 700)}, {}, sink);
    EXPECT_EQ(drawn.message(), "no room left");
    EXPECT_FALSE(sink.ended);
}

INSTANTIATE_TEST_SUITE_P(Sinks, Layouts, ::testing::ValuesIn(EveryAsking));

/// A picture whose marks are cut off by its edges, drawn whole or in bands.
struct MarkedCase {
    const char* name;
    int tileWidth;
    int maskWidth, maskHeight;
    std::size_t bandBytes;
};

void PrintTo(const MarkedCase& c, std::ostream* os) {
    *os << c.name;
}

class MarksCutByTheEdges : public ::testing::TestWithParam<MarkedCase> {};

// The marks laid over streamed rows, packed or not, are those drawn over the whole picture,
// also where the picture's edges cut them off.
TEST_P(MarksCutByTheEdges, AreThoseOfTheWholePicture) {
    const MarkedCase& c = GetParam();
    const Surface tile = namedTile(c.tileWidth, 17);
    const DepthMap depths = maskDepths(c.maskWidth, c.maskHeight);
    const Whole whole = drawWhole(tile, depths, marked());
    ASSERT_NE(coloursOf(whole.picture.view()),
              coloursOf(drawWhole(tile, depths, {}).picture.view()))
        << "some of the marks are in the picture";
    for (const Asking& asking : EveryAsking) {
        CollectingSink sink(asking);
        DrawingMemory memory(c.bandBytes);
        ASSERT_TRUE(draw({tile, depths}, marked(), sink, {}, &memory));
        EXPECT_EQ(coloursOf(sink.picture.view()), coloursOf(whole.picture.view()))
            << ::testing::PrintToString(asking);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarksCutByTheEdges,
    ::testing::Values(
        // 33 columns: the left mark starts left of the picture, the right one ends past it.
        MarkedCase{"CutAtTheLeftAndRight", 30, 3, 100, 1 << 20},
        MarkedCase{"CutAtTheSidesInBandsOfFiveRows", 30, 3, 100, 33 * 4 * 5},
        // 64 rows: the marks' top six rows are above the picture.
        MarkedCase{"CutAtTheTop", 90, 200, 65, 1 << 20},
        MarkedCase{"CutAtTheTopInBandsOfThreeRows", 90, 200, 65, 290 * 4 * 3}),
    [](const ::testing::TestParamInfo<MarkedCase>& p) { return std::string(p.param.name); });

namespace {

/**
 * Depths that arrive in batches of 37 rows on a thread of their own, bottom row first or top
 * row first, slowly enough that a drawing that did not wait for its rows would outrun them;
 * rows not yet arrived hold depths of their own, which such a drawing would show. The arrival
 * can fail half-way.
 */
class ArrivingDepths final : public DepthArrival {
public:
    ArrivingDepths(const DepthMap& depths, bool fromBottom, bool fails)
        : source_(depths), map_(DepthMap::allocate(depths.width(), depths.height())),
          fromBottom_(fromBottom), fails_(fails) {
        for (int y = 0; y < map_.height(); ++y)
            std::fill_n(map_.row(y), map_.width(), std::uint8_t(255));
        thread_ = std::thread([this] { deliver(); });
    }
    ~ArrivingDepths() override { thread_.join(); }

    const DepthMap& depths() const { return map_; }

    Status waitFor(int first, int count) override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ended_ || arrivedAlready(first, count); });
        if (arrivedAlready(first, count))
            return {};
        return Status::failed("the mask broke");
    }
    bool arrived(int first, int count) override {
        std::lock_guard lock(mutex_);
        return arrivedAlready(first, count);
    }
    bool fromBottom() const override { return fromBottom_; }

private:
    bool arrivedAlready(int first, int count) const {
        return fromBottom_ ? first >= map_.height() - done_ : first + count <= done_;
    }

    void deliver() {
        const int h = map_.height();
        for (int done = 0; done < h; done += 37) {
            if (fails_ && done >= h / 2)
                break;
            const int count = std::min(37, h - done);
            const int first = fromBottom_ ? h - done - count : done;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (int y = first; y < first + count; ++y)
                std::memcpy(map_.row(y), source_.row(y), std::size_t(map_.width()));
            std::lock_guard lock(mutex_);
            done_ = done + count;
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    const DepthMap& source_;
    DepthMap map_;
    bool fromBottom_, fails_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int done_ = 0; ///< rows arrived, counted in the order they arrive
    bool ended_ = false;
    std::thread thread_;
};

} // namespace

/// Whether the depths arrive from the bottom, and how the sink asks.
class ArrivingWhileDrawn : public ::testing::TestWithParam<std::tuple<bool, Asking>> {};

TEST_P(ArrivingWhileDrawn, GiveThePictureOfDepthsThereFromTheStart) {
    const auto [fromBottom, asking] = GetParam();
    const Surface tile = namedTile(90, 17);
    const DepthMap depths = maskDepths(1500, 700);
    const Whole whole = drawWhole(tile, depths, marked());
    ArrivingDepths arriving(depths, fromBottom, false);
    CollectingSink sink(asking);
    DrawingMemory memory(64 << 10); // bands of 10 rows, each drawn long before its rows come
    std::vector<int> progress;
    ASSERT_TRUE(
        draw({tile, arriving.depths(), &arriving}, marked(), sink, recorder(progress), &memory));
    EXPECT_GT(sink.bands, 2);
    EXPECT_EQ(coloursOf(sink.picture.view()), coloursOf(whole.picture.view()));
    EXPECT_EQ(progress, whole.progress);
    if (asking.order == SinkLayout::Order::Soonest) {
        EXPECT_EQ(sink.cameFromBottom, fromBottom) << "asked for in the order they arrive";
    }
}

INSTANTIATE_TEST_SUITE_P(AnyOrder, ArrivingWhileDrawn,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(EveryAsking)));

/// What else goes wrong while the depths, arriving on their own thread, fail half-way.
struct ArrivalFailureCase {
    const char* name;
    int refuseAfter; ///< bands the sink takes; -1 for all
    bool sinkOutOfMemory;
};

void PrintTo(const ArrivalFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ArrivalFails : public ::testing::TestWithParam<ArrivalFailureCase> {};

// Found first when the mask is read before the rest, the arrival's failure goes first.
TEST_P(ArrivalFails, AndItsFailureIsTheDrawings) {
    const ArrivalFailureCase& c = GetParam();
    const Surface tile = namedTile(90, 10);
    const DepthMap depths = maskDepths(600, 400);
    ArrivingDepths arriving(depths, true, true);
    CollectingSink sink({SinkLayout::Order::BottomUp, true, true, true}, c.refuseAfter,
                        c.sinkOutOfMemory);
    DrawingMemory memory(64 << 10); // bands of 23 rows: the sink stops long before the mask
    Status drawn;
    try {
        drawn = draw({tile, arriving.depths(), &arriving}, {}, sink, {}, &memory);
    } catch (const std::bad_alloc&) {
        // The host asks the arrival first: the mask's failure goes before the shortage.
        drawn = arriving.waitFor(0, depths.height());
        ASSERT_FALSE(drawn) << "the mask's failure is there to be found";
    }
    EXPECT_EQ(drawn.message(), "the mask broke");
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrivalFails,
                         ::testing::Values(ArrivalFailureCase{"Alone", -1, false},
                                           ArrivalFailureCase{"BeforeTheSinksRefusal", 1, false},
                                           ArrivalFailureCase{"BeforeTheSinkRunsOutOfMemory", 0,
                                                              true}),
                         [](const ::testing::TestParamInfo<ArrivalFailureCase>& p) {
                             return std::string(p.param.name);
                         });
