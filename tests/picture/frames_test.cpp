// Depth video read a frame at a time: YUV4MPEG2 streams of every 8-bit colour layout, Netpbm
// images back to back, single pictures as one frame; from memory, from a stream that only
// moves forward and from a file. What each refusal names, frames dropped unread, and luma
// turned into depths as ffmpeg turns it into grey.

#include "Formats.h"
#include "FrameReader.h"
#include "Limits.h"
#include "NetpbmReader.h"
#include "PictureBytes.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace voxarel;
using namespace testing_support;

namespace {

// The left side is taken by value and extended, so the caller's bytes stay unchanged and headers
// and frames can be chained in one expression.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// Where the reader takes the bytes from.
enum class Source { Memory, Stream, File };

const char* nameOf(Source s) {
    return s == Source::Memory ? "Memory" : s == Source::Stream ? "Stream" : "File";
}

/// A table's test name: the case's name, then where it is read from.
const auto caseAndSource = [](const auto& param) {
    // "Mono" read from a stream becomes "MonoStream". GoogleTest wants unique names of letters,
    // digits and underscores, so the name fields of the tables must keep to these.
    return std::string(std::get<0>(param.param).name) + nameOf(std::get<1>(param.param));
};

/// The bytes as the source gives them; a stream reads a temporary file as it comes.
class Input {
public:
    // Failures throw because GoogleTest's fatal assertions return from the function, which a
    // constructor does not allow.
    Input(const Bytes& bytes, Source source) {
        if (source == Source::Memory) {
            file_ = InputFile::fromBytes(bytes);
        } else if (source == Source::Stream) {
            std::FILE* f = std::tmpfile();
            if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
                throw std::runtime_error("no temporary file");
            // Writing leaves the position at the end of the file. Without going back, the reader
            // would find no bytes, and C also requires a repositioning between writing and
            // reading.
            std::rewind(f);
            file_ = InputFile::fromStream(f, true);
        } else {
            Result<InputFile> opened = InputFile::open(writeFile(dir_ / "frames", bytes));
            if (!opened)
                throw std::runtime_error(opened.error());
            file_ = std::move(*opened);
        }
    }
    // Moves the file out, so call it once for each Input. The name set here is the one
    // StoppedStreams looks for in each refusal.
    Result<FrameReaderPtr> open() {
        file_->setShown("clip");
        return openFrames(std::move(*file_));
    }

private:
    // Declared before file_ and therefore destroyed after it, so a file still held is let go
    // before its folder.
    TempDir dir_;
    // Optional because the constructor can fill it only once it knows which source is wanted.
    std::optional<InputFile> file_;
};

/// Frames' luma planes as rows of values.
using Plane = std::vector<std::vector<int>>;

// Neighbours differ by 5 across and 11 down, and each seed shifts the whole plane by 37, so
// swapped frames or shifted rows do not compare equal. plane(4, 3, 5) starts at 185 and ends at
// 185 + 22 + 15 = 222; larger sums wrap at 256.
Plane plane(int width, int height, int seed) {
    Plane p(std::size_t(height), std::vector<int>(std::size_t(width), 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p[std::size_t(y)][std::size_t(x)] = (seed * 37 + y * 11 + x * 5) & 255;
    return p;
}

// Rows go out from top to bottom without padding, so a plane of 4 x 3 gives 12 bytes.
Bytes bytesOfPlane(const Plane& p) {
    Bytes b;
    for (const auto& row : p)
        for (int v : row)
            b.push_back(std::uint8_t(v));
    return b;
}

/// A YUV4MPEG2 frame: the luma plane, then extra bytes of a value no luma here has.
Bytes y4mFrame(const Plane& luma, std::size_t extra, const std::string& params = "") {
    return bytesOf("FRAME" + params + "\n") + bytesOfPlane(luma) + Bytes(extra, 0xEE);
}

// The width comes from the first row, so the plane must have one. A 4 x 3 plane gives 11 bytes of
// header and 12 of samples.
Bytes pgm(const Plane& p) {
    return bytesOf("P5\n" + std::to_string(p[0].size()) + " " + std::to_string(p.size()) +
                   "\n255\n") +
           bytesOfPlane(p);
}

/// Every frame's depths in order, and the message that stopped them (empty at the end).
struct Reading {
    // Holds just the frames read in full: one whose depths fail adds its message to error and no
    // plane here.
    std::vector<Plane> frames;
    std::string error;
};

// A failure of next() and a failure of readDepths() both end the loop and keep the frames already
// read, so a test can check how many were good before the message.
Reading readAll(FrameReader& reader) {
    Reading r;
    for (;;) {
        Result<PictureReaderPtr> frame = reader.next();
        if (!frame) {
            r.error = frame.error();
            return r;
        }
        // A successful result holding a null pointer is the normal end of the stream, so error
        // stays empty.
        if (!*frame)
            return r;
        Result<DepthMap> depths = (*frame)->readDepths();
        if (!depths) {
            r.error = depths.error();
            return r;
        }
        r.frames.push_back(valuesOf(*depths));
    }
}

// A refusal on opening comes back as no frames and a message, the same form as a refusal further
// on. The Input stays alive until the reading is done.
Reading readAll(const Bytes& bytes, Source source) {
    Input in(bytes, source);
    Result<FrameReaderPtr> reader = in.open();
    if (!reader)
        return {{}, reader.error()};
    return readAll(**reader);
}

const Source Sources[] = {Source::Memory, Source::Stream, Source::File};

// ---------------------------------------------------------------------------------------
// Every colour layout: the luma plane is the depths, the rest of each frame is skipped.

struct Layout {
    const char* name;
    const char* tag;   ///< the C tag, or empty for none
    std::size_t extra; ///< bytes after the luma plane of a 7 x 3 frame, counted by hand
};

// Chroma sides round up, which the odd 7 x 3 brings out: 4:2:0 has two planes of 4 x 2, 16 bytes;
// 4:1:1 two of 2 x 3, 12; 4:2:2 two of 4 x 3, 24. 4:4:4 has two of 7 x 3, 42, and alpha adds a
// third for 63.
const Layout Layouts[] = {
    {"Mono", "Cmono", 0},          {"Jpeg420", "C420jpeg", 16}, {"Mpeg420", "C420mpeg2", 16},
    {"Paldv420", "C420paldv", 16}, {"Plain420", "C420", 16},    {"Unstated", "", 16},
    {"Sub411", "C411", 12},        {"Sub422", "C422", 24},      {"Full444", "C444", 42},
    {"Alpha444", "C444alpha", 63},
};

class ChromaLayouts : public ::testing::TestWithParam<std::tuple<Layout, Source>> {};

// Three different planes are needed: a wrong count of skipped bytes leaves the first frame right
// and upsets the ones after it.
TEST_P(ChromaLayouts, GiveTheLumaAndSkipTheRest) {
    const auto& [layout, source] = GetParam();
    const std::vector<Plane> planes = {plane(7, 3, 1), plane(7, 3, 2), plane(7, 3, 3)};
    // Full range keeps the luma as stored, so depths and planes can be compared directly. The
    // layout without a tag leaves two blanks in a row, which the reader must accept.
    Bytes bytes =
        bytesOf(std::string("YUV4MPEG2 W7 H3 F25:1 ") + layout.tag + " XCOLORRANGE=FULL\n");
    // Each frame line carries a parameter of its own, which has to be passed over without becoming
    // part of the luma.
    for (const Plane& p : planes)
        bytes = bytes + y4mFrame(p, layout.extra, " Ixyz");
    Input in(bytes, source);
    Result<FrameReaderPtr> reader = in.open();
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ((*reader)->size(), (Size{7, 3}));
    const Reading r = readAll(**reader);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.frames, planes);
    EXPECT_EQ((*reader)->framesRead(), 3);
}

INSTANTIATE_TEST_SUITE_P(Frames, ChromaLayouts,
                         ::testing::Combine(::testing::ValuesIn(Layouts),
                                            ::testing::ValuesIn(Sources)),
                         caseAndSource);

// ---------------------------------------------------------------------------------------
// Luma as ffmpeg hands it over as grey ("ffmpeg -f yuv4mpegpipe -i in.y4m -c:v pgm -f
// image2pipe out.pgm"): the bytes below are ffmpeg 5.1's output for these lumas.

const std::vector<int> Lumas = {0,   15,  16,  17,  18,  19,  20,  21,  64,  100,
                                127, 128, 129, 200, 233, 234, 235, 236, 240, 255};
// The values follow (v - 16) * 255 / 219, rounded and held to 0..255. Luma 100 gives 84 * 255 /
// 219 = 97.8, so 98; 15 falls below the range and gives 0, 240 lies above it and gives 255.
const std::vector<int> Stretched = {0,   0,   0,   1,   2,   3,   5,   6,   56,  98,
                                    129, 130, 132, 214, 253, 254, 255, 255, 255, 255};

struct Range {
    const char* name;
    const char* tags;
    const std::vector<int>* ffmpeg; ///< what ffmpeg made of Lumas
    std::size_t extra;              ///< bytes after the 10 x 2 luma plane
};

// Layouts with chroma are stretched unless the header says FULL, while Mono stays as stored even
// when marked LIMITED. The extra bytes again round up: 10 x 2 in 4:2:0 has two planes of 5 x 1, 10
// bytes, and in 4:1:1 two of 3 x 2, 12.
const Range Ranges[] = {
    {"Jpeg420Unstated", "C420jpeg", &Stretched, 10},
    {"Mpeg420Limited", "C420mpeg2 XCOLORRANGE=LIMITED", &Stretched, 10},
    {"Sub422Full", "C422 XCOLORRANGE=FULL", &Lumas, 20},
    {"Full444Unstated", "C444", &Stretched, 40},
    {"Sub411Limited", "C411 XCOLORRANGE=LIMITED", &Stretched, 12},
    {"Alpha444Unstated", "C444alpha", &Stretched, 60},
    {"MonoUnstated", "Cmono", &Lumas, 0},
    {"MonoLimited", "Cmono XCOLORRANGE=LIMITED", &Lumas, 0},
    {"Paldv420Full", "C420paldv XCOLORRANGE=FULL", &Lumas, 10},
};

class ColourRanges : public ::testing::TestWithParam<Range> {};

TEST_P(ColourRanges, GiveFfmpegsGrey) {
    const Range& c = GetParam();
    // The twenty values become two rows of ten, matching the W10 H2 of the header; the expected
    // greys are split the same way.
    const Plane luma = {std::vector<int>(Lumas.begin(), Lumas.begin() + 10),
                        std::vector<int>(Lumas.begin() + 10, Lumas.end())};
    const Plane ffmpeg = {std::vector<int>(c.ffmpeg->begin(), c.ffmpeg->begin() + 10),
                          std::vector<int>(c.ffmpeg->begin() + 10, c.ffmpeg->end())};
    // The same frame comes twice, so the conversion has to hold beyond the first one.
    const Bytes bytes = bytesOf(std::string("YUV4MPEG2 W10 H2 F25:1 ") + c.tags + "\n") +
                        y4mFrame(luma, c.extra) + y4mFrame(luma, c.extra);
    const Reading r = readAll(bytes, Source::Memory);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.frames, (std::vector<Plane>{ffmpeg, ffmpeg}));
}

INSTANTIATE_TEST_SUITE_P(Frames, ColourRanges, ::testing::ValuesIn(Ranges),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ColourRanges, PicturesAndReducedDepthsAgreeWithTheDepths) {
    const Plane luma = plane(12, 9, 4);
    // A frame can be read only once, so the same luma is stored twice: one copy is read as pixels,
    // the other as reduced depths. The two chroma planes of 4:4:4 take 2 * 12 * 9 = 216 bytes. No
    // range is stated, so a luma of 148 becomes 154.
    const Bytes bytes =
        bytesOf("YUV4MPEG2 W12 H9 C444\n") + y4mFrame(luma, 216) + y4mFrame(luma, 216);
    Result<FrameReaderPtr> reader = openFrames(InputFile::fromBytes(bytes, "clip"));
    ASSERT_TRUE(reader.ok()) << reader.error();
    Result<PictureReaderPtr> first = (*reader)->next();
    ASSERT_TRUE(first.ok() && *first) << first.error();
    Result<Surface> pixels = (*first)->readPixels(9);
    ASSERT_TRUE(pixels.ok()) << pixels.error();
    Result<PictureReaderPtr> second = (*reader)->next();
    ASSERT_TRUE(second.ok() && *second) << second.error();
    Result<DepthMap> reduced = (*second)->readDepthsReduced(5, 4);
    ASSERT_TRUE(reduced.ok()) << reduced.error();
    // The grey picture's blue is the depth; the reduced depths are the full ones shrunk.
    DepthMap full = DepthMap::allocate(12, 9);
    // The depths are rebuilt from the pixels, which ties both ways of reading to one conversion:
    // if either left out the stretch, the last comparison would fail.
    const auto colours = coloursOf(pixels->view());
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x) {
            const Colour c = colours[std::size_t(y)][std::size_t(x)];
            EXPECT_EQ(redOf(c), blueOf(c));
            EXPECT_EQ(greenOf(c), blueOf(c));
            full.row(y)[x] = std::uint8_t(blueOf(c));
        }
    EXPECT_NE(valuesOf(full), luma); // limited range: stretched
    // Shrinking after the full conversion must give the same values as the reader's own reduction.
    EXPECT_EQ(valuesOf(*reduced), valuesOf(full.scaled(5, 4)));
}

// ---------------------------------------------------------------------------------------
// Header tags: the rate, unknown tags skipped.

struct Tags {
    const char* name;
    const char* header;
    // Empty when the header has no F tag; a missing rate is allowed and is not replaced by a
    // default.
    std::optional<FrameRate> rate;
};

// Blanks in a row, a lone X and unknown letters must not end the header early. When W and H are
// repeated the last ones hold: 3 x 2 asks for 6 bytes a frame, whereas 9 x 9 would ask for 81 and
// find the frame cut short.
const Tags TagCases[] = {
    {"NtscRate", "YUV4MPEG2 W3 H2 F30000:1001 Cmono\n", FrameRate{30000, 1001}},
    {"NoRate", "YUV4MPEG2 W3 H2 Cmono\n", std::nullopt},
    {"UnknownTagsSkipped", "YUV4MPEG2 Zwhat W3  Q H2 Ip A1:1 F24:1 Cmono XYSCSS=420JPEG X\n",
     FrameRate{24, 1}},
    {"LastTagCounts", "YUV4MPEG2 W9 H9 W3 H2 F1:1 Cmono\n", FrameRate{1, 1}},
};

class HeaderTags : public ::testing::TestWithParam<Tags> {};

TEST_P(HeaderTags, AreRead) {
    const Tags& c = GetParam();
    // Six bytes of Mono luma with no chroma, so a misread size shows up as a wrong plane or an
    // error.
    const Plane p = plane(3, 2, 9);
    Result<FrameReaderPtr> reader =
        openFrames(InputFile::fromBytes(bytesOf(c.header) + y4mFrame(p, 0), "clip"));
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ((*reader)->size(), (Size{3, 2}));
    EXPECT_EQ((*reader)->rate(), c.rate);
    const Reading r = readAll(**reader);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.frames, std::vector<Plane>{p});
}

INSTANTIATE_TEST_SUITE_P(Frames, HeaderTags, ::testing::ValuesIn(TagCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------
// Streams refused or cut: the message names the frame, the frames before it are good.

struct Stopped {
    const char* name;
    Bytes bytes;
    std::size_t good;  ///< frames read before the refusal
    const char* words; ///< in the message; empty when the stream reads to its end
};

// GoogleTest finds this by the type's namespace and prints the name in its reports in place of the
// case's raw contents.
void PrintTo(const Stopped& c, std::ostream* os) {
    *os << c.name;
}

Bytes y4mHeader(const std::string& tags) {
    return bytesOf("YUV4MPEG2 " + tags + "\n");
}

const Plane P43 = plane(4, 3, 5);
// Holds 12 pixels just as P43 does, so the byte counts agree and only the header can show that the
// shape has changed.
const Plane P34 = plane(3, 4, 6);

/// The bytes without their last few.
Bytes cut(Bytes b, std::size_t n) {
    // n must not exceed the size; the unsigned subtraction would otherwise wrap to a huge length.
    b.resize(b.size() - n);
    return b;
}

std::vector<Stopped> stoppedCases() {
    // Taken from the limits in force, so the cases that are too long stay too long when the limit
    // changes.
    const std::size_t longest = pictureLimits().longestHeaderText;
    // A 6-byte frame line and 12 bytes of luma, which is complete only for Mono; the C444 case
    // builds its own frames.
    const Bytes frame = y4mFrame(P43, 0);
    // Sizes fail in different ways: 2000000000 fits a signed 32-bit number but its square is 4 *
    // 10^18 pixels, while twenty nines exceed even 64 bits. The rate 4294967296 is 2^32, one more
    // than 32 bits hold. For the cuts, a 4 x 3 frame of C444 needs 24 bytes after its luma; with
    // 23 it is refused although the luma is whole.
    return {
        {"MissingWidth", y4mHeader("H3 Cmono") + frame, 0, "no width (W)"},
        {"MissingHeight", y4mHeader("W4 Cmono") + frame, 0, "no height (H)"},
        {"BadWidth", y4mHeader("W4x H3 Cmono") + frame, 0, "width \"W4x\" is not valid"},
        {"ZeroWidth", y4mHeader("W0 H3"), 0, "invalid size of 0 x 3 pixels"},
        {"TenBitChroma", y4mHeader("W4 H3 C420p10") + frame, 0, "more than 8 bits"},
        {"SixteenBitMono", y4mHeader("W4 H3 Cmono16") + frame, 0, "more than 8 bits"},
        {"UnknownChroma", y4mHeader("W4 H3 C420xyz") + frame, 0, "\"420xyz\" is not supported"},
        {"ZeroRate", y4mHeader("W4 H3 F0:1 Cmono") + frame, 0, "\"F0:1\" is not valid"},
        {"ZeroRateBelow", y4mHeader("W4 H3 F25:0 Cmono") + frame, 0, "\"F25:0\" is not valid"},
        {"RateWithoutColon", y4mHeader("W4 H3 F25 Cmono") + frame, 0, "\"F25\" is not valid"},
        {"RateTooLarge", y4mHeader("W4 H3 F4294967296:1 Cmono") + frame, 0, "is not valid"},
        {"HugeSize", y4mHeader("W4000000000 H4000000000"), 0, "too large"},
        {"HugeProduct", y4mHeader("W2000000000 H2000000000"), 0, "too large"},
        {"WidthBeyondAnyCount", y4mHeader("W99999999999999999999 H3 Cmono") + frame, 0,
         "width \"W99999999999999999999\" is too large"},
        {"HeightBeyondAnyCount", y4mHeader("W4 H1099511627776 Cmono") + frame, 0,
         "height \"H1099511627776\" is too large"},
        {"HeaderTooLong", y4mHeader("W4 H3 X" + std::string(longest, 'a')) + frame, 0,
         "header is longer than"},
        {"HeaderWithoutEnd", bytesOf("YUV4MPEG2 W4 H3"), 0, "header has no end"},
        {"NoFrames", y4mHeader("W4 H3 Cmono"), 0, ""},
        {"TwoWholeFrames", y4mHeader("W4 H3 Cmono") + frame + frame, 2, ""},
        {"CutInFrameTwo",
         y4mHeader("W4 H3 C444 XCOLORRANGE=FULL") + y4mFrame(P43, 24) + y4mFrame(P43, 23), 1,
         "frame 2 is cut short"},
        {"CutInLumaOfFrameTwo",
         y4mHeader("W4 H3 Cmono") + frame + bytesOf("FRAME\n") + Bytes(11, 1), 1,
         "frame 2 is cut short"},
        {"CutInFrameLineOfThree", y4mHeader("W4 H3 Cmono") + frame + frame + bytesOf("FRA"), 2,
         "frame 3 is cut short"},
        {"NotAFrame", y4mHeader("W4 H3 Cmono") + frame + bytesOf("FRAMES\n") + Bytes(12, 1), 1,
         "frame 2 does not start with FRAME"},
        {"FrameLineTooLong",
         y4mHeader("W4 H3 Cmono") + frame + bytesOf("FRAME " + std::string(longest, 'x') + "\n") +
             Bytes(12, 1),
         1, "frame 2's header is longer than"},
        {"HugeFrameInASmallFile", y4mHeader("W60000 H60000 Cmono") + bytesOf("FRAME\n") + Bytes(9),
         0, "the file is truncated (its header promises 60000 x 60000 pixels)"},
        {"PgmFrames", pgm(P43) + pgm(P43) + pgm(P43), 3, ""},
        {"PgmBlanksBetweenAndAfter", pgm(P43) + bytesOf(" \n\t") + pgm(P43) + bytesOf("\n\r\n  "),
         2, ""},
        {"PgmJunkAfter", pgm(P43) + bytesOf("\n x"), 1, "what follows frame 1 is not a Netpbm"},
        {"PgmOtherSize", pgm(P43) + pgm(P43) + pgm(P34), 2,
         "frame 3 is 3 x 4 pixels; the frames before it are 4 x 3 pixels"},
        {"PgmCutInTwo", pgm(P43) + cut(pgm(P43), 1), 1, "frame 2 is cut short"},
        {"PgmCutInHeaderOfTwo", pgm(P43) + bytesOf("P5 4"), 1, "frame 2 is cut short"},
        {"PgmBadHeaderOfTwo", pgm(P43) + bytesOf("P5 4 x\n") + Bytes(12), 1,
         "frame 2: its Netpbm header is not valid"},
        {"PgmHugeSecond", pgm(P43) + bytesOf("P5 4000000000 4000000000 255\n"), 1,
         "frame 2: it is too large"},
        {"PgmEndlessBlanks", pgm(P43) + Bytes(longest + 10, ' '), 1, "blank bytes follow frame 1"},
    };
}

class StoppedStreams : public ::testing::TestWithParam<std::tuple<Stopped, Source>> {};

// Each case runs from all three sources, so the count of good frames and the words must not depend
// on whether the length is known beforehand.
TEST_P(StoppedStreams, NameTheFrame) {
    const auto& [c, source] = GetParam();
    const Reading r = readAll(c.bytes, source);
    EXPECT_EQ(r.frames.size(), c.good);
    // The cases use P43 for each frame that comes before a refusal, so one comparison serves them
    // all.
    for (const Plane& p : r.frames)
        EXPECT_TRUE(p == P43) << "a frame before the refusal is not as written";
    // No words means that the stream ends normally, and then even a harmless-looking message
    // counts as a failure.
    if (std::string(c.words).empty()) {
        EXPECT_EQ(r.error, "");
    } else {
        EXPECT_NE(r.error.find(c.words), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("\"clip\""), std::string::npos) << r.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, StoppedStreams,
                         ::testing::Combine(::testing::ValuesIn(stoppedCases()),
                                            ::testing::ValuesIn(Sources)),
                         caseAndSource);

// ---------------------------------------------------------------------------------------
// Frames dropped or read in part: the next frame starts where the stream says, also past the
// start a stream keeps.

enum class Use { Dropped, TopRowOnly, Reduced };

struct Skipping {
    const char* name;
    bool y4m;
    Use use;
};

// Both formats go through each use, because the reader finds the next frame from the stream's
// header in one and from each image's own header in the other.
const Skipping SkippingCases[] = {
    {"Y4mDropped", true, Use::Dropped},        {"Y4mTopRowOnly", true, Use::TopRowOnly},
    {"Y4mReduced", true, Use::Reduced},        {"PgmDropped", false, Use::Dropped},
    {"PgmTopRowOnly", false, Use::TopRowOnly}, {"PgmReduced", false, Use::Reduced},
};

class SkippedFrames : public ::testing::TestWithParam<std::tuple<Skipping, Source>> {};

TEST_P(SkippedFrames, LeaveTheNextFrameWhole) {
    const auto& [c, source] = GetParam();
    // Frames larger than the start a stream keeps.
    const std::vector<Plane> planes = {plane(300, 250, 1), plane(300, 250, 2), plane(300, 250, 3),
                                       plane(300, 250, 4)};
    Bytes bytes = c.y4m ? bytesOf("YUV4MPEG2 W300 H250 C420jpeg XCOLORRANGE=FULL\n") : Bytes();
    // A frame has 300 * 250 = 75000 bytes of luma; in Y4M, two chroma planes of 150 x 125 add
    // 37500. Full range keeps the luma as written for the comparison at the end.
    for (const Plane& p : planes)
        bytes = bytes + (c.y4m ? y4mFrame(p, 2 * 150 * 125) : pgm(p));
    Input in(bytes, source);
    Result<FrameReaderPtr> reader = in.open();
    ASSERT_TRUE(reader.ok()) << reader.error();
    std::vector<Plane> whole;
    for (int n = 1;; ++n) {
        // Asking for the next frame has to pass over whatever the previous one left unread.
        Result<PictureReaderPtr> frame = (*reader)->next();
        ASSERT_TRUE(frame.ok()) << frame.error();
        if (!*frame)
            break;
        if (n % 2 == 0) { // frames 2 and 4 are used in part or not at all
            if (c.use == Use::TopRowOnly) {
                // One row of 250 is read, which leaves the reader in the middle of the luma with
                // the chroma still to come.
                ASSERT_TRUE((*frame)->readPixels(1).ok());
            } else if (c.use == Use::Reduced) {
                ASSERT_TRUE((*frame)->readReduced(30, 25).ok());
            }
            // The frame is given up here, unread or read in part, and the loop goes on to an odd
            // frame that is read whole.
            continue;
        }
        Result<DepthMap> depths = (*frame)->readDepths();
        ASSERT_TRUE(depths.ok()) << depths.error();
        whole.push_back(valuesOf(*depths));
    }
    // Frame 3 comes out right only if the rest of frame 2 was skipped to the exact byte; one byte
    // off would shift its values or miss its header.
    EXPECT_EQ(whole, (std::vector<Plane>{planes[0], planes[2]}));
    // Frames count once they are handed out, so the two that were not read whole are included.
    EXPECT_EQ((*reader)->framesRead(), 4);
}

INSTANTIATE_TEST_SUITE_P(Frames, SkippedFrames,
                         ::testing::Combine(::testing::ValuesIn(SkippingCases),
                                            ::testing::ValuesIn(Sources)),
                         caseAndSource);

// Two rules for callers: a frame gives its contents once, and asking for the next frame ends the
// use of the one before, even when there is no next frame.
TEST(FrameUse, AFrameIsReadOnceAndNotAfterTheNext) {
    const Bytes bytes = pgm(P43) + pgm(P43);
    Result<FrameReaderPtr> reader = openFrames(InputFile::fromBytes(bytes, "clip"));
    ASSERT_TRUE(reader.ok()) << reader.error();
    Result<PictureReaderPtr> first = (*reader)->next();
    ASSERT_TRUE(first.ok() && *first);
    ASSERT_TRUE((*first)->readDepths().ok());
    Result<DepthMap> again = (*first)->readDepths();
    ASSERT_FALSE(again.ok());
    EXPECT_NE(again.error().find("frame 1 can be read only once"), std::string::npos);
    Result<PictureReaderPtr> second = (*reader)->next();
    ASSERT_TRUE(second.ok() && *second);
    Result<PictureReaderPtr> end = (*reader)->next();
    ASSERT_TRUE(end.ok());
    EXPECT_EQ(*end, nullptr);
    // This frame was never read, so the refusal can come only from the later call to next(), not
    // from the rule of a single reading.
    Result<DepthMap> late = (*second)->readDepths();
    ASSERT_FALSE(late.ok());
    EXPECT_NE(late.error().find("frame 2 is gone"), std::string::npos) << late.error();
}

// ---------------------------------------------------------------------------------------
// Netpbm images of every kind back to back: each frame is what the single-picture reader
// makes of that image alone.

TEST(NetpbmFrames, EachFrameIsTheImageAlone) {
    // A width that is not a multiple of 8 makes each P4 row end in padding: 11 bits take 2 bytes,
    // and the last 5 bits are not pixels.
    const int w = 11, h = 3;
    Bytes rgb, rgba, wide, bits;
    for (int i = 0; i < w * h; ++i) {
        rgb = rgb + Bytes{std::uint8_t(i), std::uint8_t(3 * i), std::uint8_t(7 * i)};
        rgba = rgba + Bytes{std::uint8_t(i), std::uint8_t(5 * i), std::uint8_t(9 * i), 200};
        // Two bytes for each sample, as Netpbm stores them when the largest value is above 255;
        // the header below says 1000.
        wide = wide + Bytes{std::uint8_t(i * 13), std::uint8_t(i * 29)};
    }
    for (int y = 0; y < h; ++y)
        bits = bits + Bytes{std::uint8_t(0xA5 + y), 0x60};
    // All are 11 x 3, since a change of size between frames is refused, while kind, depth and
    // largest value change from one image to the next. The reader therefore has to take these from
    // each header anew.
    const std::vector<Bytes> images = {
        pgm(plane(w, h, 1)),
        netpbm("P5 11 3 100\n", Bytes(33, 77)),
        netpbm("P6\n11 3\n255\n", rgb),
        netpbm("P7\nWIDTH 11\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", rgba),
        netpbm("P5 11 3 # comment\n1000\n", wide),
        netpbm("P4\n11 3\n", bits),
    };
    Bytes all;
    for (const Bytes& image : images)
        all = all + image;
    for (Source source : Sources) {
        SCOPED_TRACE(nameOf(source));
        // Reading uses up the input, so each source gets a new one over the same bytes.
        Input in(all, source);
        Result<FrameReaderPtr> reader = in.open();
        ASSERT_TRUE(reader.ok()) << reader.error();
        EXPECT_EQ((*reader)->rate(), std::nullopt);
        for (const Bytes& image : images) {
            // The expected depths come from the single-picture reader, so the test holds frames to
            // that reader's conversion without fixing the values itself.
            Result<PictureReaderPtr> alone = openNetpbm(InputFile::fromBytes(image, "alone"));
            ASSERT_TRUE(alone.ok()) << alone.error();
            Result<PictureReaderPtr> frame = (*reader)->next();
            ASSERT_TRUE(frame.ok() && *frame) << frame.error();
            Result<DepthMap> expected = (*alone)->readDepths(), got = (*frame)->readDepths();
            ASSERT_TRUE(expected.ok() && got.ok()) << got.error();
            EXPECT_EQ(valuesOf(*got), valuesOf(*expected));
        }
        // After six images the end must be clean: an image read short would leave bytes behind
        // that are taken for a seventh frame.
        Result<PictureReaderPtr> end = (*reader)->next();
        ASSERT_TRUE(end.ok()) << end.error();
        EXPECT_EQ(*end, nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// Any other picture is a video of one frame.

struct Single {
    const char* name;
    Bytes bytes;
};

void PrintTo(const Single& c, std::ostream* os) {
    *os << c.name;
}

// The PNG has 5 x 2 = 10 grey samples, colour type 0. The BMP's greys run up to 5 * 40 + 2 = 202,
// so they stay within a byte and differ from pixel to pixel.
std::vector<Single> singleCases() {
    PngSpec png;
    png.width = 5;
    png.height = 2;
    png.colourType = 0;
    png.samples = {0, 1, 2, 3, 4, 9, 8, 7, 6, 5};
    return {{"Png", pngFile(png)},
            {"Bmp", bmp24(greyPicture(6, 3, [](int x, int y) { return x * 40 + y; }).view())}};
}

class SinglePictures : public ::testing::TestWithParam<std::tuple<Single, Source>> {};

TEST_P(SinglePictures, AreOneFrame) {
    const auto& [c, source] = GetParam();
    Result<PictureReaderPtr> alone = openPicture(InputFile::fromBytes(c.bytes, "alone"));
    ASSERT_TRUE(alone.ok()) << alone.error();
    Result<DepthMap> expected = (*alone)->readDepths();
    ASSERT_TRUE(expected.ok()) << expected.error();
    Input in(c.bytes, source);
    Result<FrameReaderPtr> reader = in.open();
    ASSERT_TRUE(reader.ok()) << reader.error();
    // The size must be known before the first frame is asked for, and must match what the picture
    // reader reports.
    EXPECT_EQ((*reader)->size(), (*alone)->size());
    EXPECT_EQ((*reader)->rate(), std::nullopt);
    const Reading r = readAll(**reader);
    EXPECT_EQ(r.error, "");
    // Just one plane is expected, so a reader that handed out the picture again would fail here.
    EXPECT_EQ(r.frames, std::vector<Plane>{valuesOf(*expected)});
    EXPECT_EQ((*reader)->framesRead(), 1);
}

INSTANTIATE_TEST_SUITE_P(Frames, SinglePictures,
                         ::testing::Combine(::testing::ValuesIn(singleCases()),
                                            ::testing::ValuesIn(Sources)),
                         caseAndSource);

// The signature differs from a Y4M header in its last digit only, so the bytes must fall through
// to the picture formats and be refused by the message that lists them.
TEST(SinglePictures, WhatIsNoPictureIsRefused) {
    Result<FrameReaderPtr> reader =
        openFrames(InputFile::fromBytes(bytesOf("YUV4MPEG3 W1 H1\n"), "clip"));
    ASSERT_FALSE(reader.ok());
    EXPECT_NE(reader.error().find("not a BMP, PNG or Netpbm file"), std::string::npos)
        << reader.error();
}

} // namespace
