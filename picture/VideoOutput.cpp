#include "VideoOutput.h"

#include "Limits.h"
#include "OutOfMemory.h"
#include "Parallel.h"
#include "PixelMemory.h"
#include "Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace voxarel {

namespace {

/*
 * RGB to Y'CbCr as BT.601 in limited range (Y' 16..235, Cb and Cr 16..240). The weights are
 * the exact ones over 65536, rounded, those of Cb and Cr adjusted by a unit so that each set
 * sums to zero: every grey then has Cb = Cr = 128 exactly.
 *
 * Everything stays in 16 bits, so that a vector register holds eight samples at a time: a
 * component, shifted to the top of a 16-bit word, times a weight, keeps the upper 16 bits of
 * the product (one multiply-high instruction), which is the weighted component with 8 bits of
 * fraction. The terms, the offset and a half are summed (Y' stays below 60300, Cb and Cr
 * between 4200 and 61600, so nothing wraps) and the fraction dropped: the level rounded to
 * nearest, each term's truncation costing under 1/256 of a level. A 2 x 2 block sums its four
 * pixels first (at most 1020, shifted by 6 instead of 8), which gives the mean of their levels,
 * rounded once.
 */
constexpr std::uint16_t YR = 16829, YG = 33039, YB = 6416;
constexpr std::uint16_t UR = 9714, UG = 19070, UB = 28784; // Cb = UB b - UR r - UG g
constexpr std::uint16_t VR = 28784, VG = 24103, VB = 4681; // Cr = VR r - VG g - VB b
static_assert(UR + UG == UB && VG + VB == VR);

constexpr int LumaBias = (16 << 8) + 128;
constexpr int ChromaBias = (128 << 8) + 128;

constexpr std::uint16_t high(std::uint16_t a, std::uint16_t b) {
    return std::uint16_t((std::uint32_t(a) * b) >> 16);
}

/// Red, green and blue of a pixel, each at the top of 16 bits.
constexpr std::uint16_t redHigh(Pixel p) {
    return std::uint16_t((p >> 8) & 0xFF00);
}
constexpr std::uint16_t greenHigh(Pixel p) {
    return std::uint16_t(p & 0xFF00);
}
constexpr std::uint16_t blueHigh(Pixel p) {
    return std::uint16_t((p << 8) & 0xFF00);
}

constexpr std::uint8_t lumaOf(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    return std::uint8_t(std::uint16_t(high(r, YR) + high(g, YG) + high(b, YB) + LumaBias) >> 8);
}
constexpr std::uint8_t blueDifferenceOf(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    return std::uint8_t(std::uint16_t(high(b, UB) - high(r, UR) - high(g, UG) + ChromaBias) >> 8);
}
constexpr std::uint8_t redDifferenceOf(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    return std::uint8_t(std::uint16_t(high(r, VR) - high(g, VG) - high(b, VB) + ChromaBias) >> 8);
}

constexpr std::uint8_t lumaOf(Pixel p) {
    return lumaOf(redHigh(p), greenHigh(p), blueHigh(p));
}
constexpr std::uint8_t blueDifferenceOf(Pixel p) {
    return blueDifferenceOf(redHigh(p), greenHigh(p), blueHigh(p));
}
constexpr std::uint8_t redDifferenceOf(Pixel p) {
    return redDifferenceOf(redHigh(p), greenHigh(p), blueHigh(p));
}

/// Cb and Cr of the mean of four pixels.
inline void meanChroma(Pixel a, Pixel b, Pixel c, Pixel d, std::uint8_t& cb, std::uint8_t& cr) {
    const auto sum = [&](int shift) {
        return std::uint16_t((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) +
                              ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF))
                             << 6);
    };
    const std::uint16_t r = sum(16), g = sum(8), bl = sum(0);
    cb = blueDifferenceOf(r, g, bl);
    cr = redDifferenceOf(r, g, bl);
}

// The loops below work in blocks of a fixed number of samples, computed into local arrays and
// copied out: a loop of known length into memory nothing else can reach is one the compiler
// turns into vector code without checks, at any optimisation level that vectorises at all.
constexpr int Block = 16;

// The row loops are built twice where the processor may have wider vectors, and the wider
// build chosen at load time: twice the samples an instruction. Not under the thread
// sanitizer, which instruments the function that chooses, and that runs while the program is
// being loaded, before the sanitizer has started.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && !defined(__clang__) &&       \
    !defined(__SANITIZE_THREAD__)
#define VOXAREL_WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define VOXAREL_WIDER_VECTORS
#endif

/// Y' of n pixels.
VOXAREL_WIDER_VECTORS void lumaRow(const Pixel* in, int n, std::uint8_t* y) {
    int x = 0;
    for (; x + Block <= n; x += Block) {
        std::uint8_t out[Block];
        for (int i = 0; i < Block; ++i)
            out[i] = lumaOf(in[x + i]);
        std::memcpy(y + x, out, Block);
    }
    for (; x < n; ++x)
        y[x] = lumaOf(in[x]);
}

/// Y', Cb and Cr of n pixels.
VOXAREL_WIDER_VECTORS void fullRow(const Pixel* in, int n, std::uint8_t* y, std::uint8_t* cb,
                                   std::uint8_t* cr) {
    int x = 0;
    for (; x + Block <= n; x += Block) {
        std::uint8_t outY[Block], outB[Block], outR[Block];
        for (int i = 0; i < Block; ++i) {
            const Pixel p = in[x + i];
            outY[i] = lumaOf(p);
            outB[i] = blueDifferenceOf(p);
            outR[i] = redDifferenceOf(p);
        }
        std::memcpy(y + x, outY, Block);
        std::memcpy(cb + x, outB, Block);
        std::memcpy(cr + x, outR, Block);
    }
    for (; x < n; ++x) {
        y[x] = lumaOf(in[x]);
        cb[x] = blueDifferenceOf(in[x]);
        cr[x] = redDifferenceOf(in[x]);
    }
}

/**
 * Cb and Cr of a row of width pixels at half width and half height: each sample the mean of
 * the 2 x 2 pixels of top and bottom it covers. A bottom row that does not exist is the top one
 * again, and so is a last column that does not: the mean of one row or column is that of it
 * taken twice.
 */
VOXAREL_WIDER_VECTORS void halfRow(const Pixel* top, const Pixel* bottom, int width,
                                   std::uint8_t* cb, std::uint8_t* cr) {
    const int pairs = width / 2;
    int c = 0;
    for (; c + Block <= pairs; c += Block) {
        std::uint8_t outB[Block], outR[Block];
        const Pixel* t = top + 2 * c;
        const Pixel* b = bottom + 2 * c;
        for (int i = 0; i < Block; ++i)
            meanChroma(t[2 * i], t[2 * i + 1], b[2 * i], b[2 * i + 1], outB[i], outR[i]);
        std::memcpy(cb + c, outB, Block);
        std::memcpy(cr + c, outR, Block);
    }
    for (; c < pairs; ++c)
        meanChroma(top[2 * c], top[2 * c + 1], bottom[2 * c], bottom[2 * c + 1], cb[c], cr[c]);
    if (width % 2 != 0)
        meanChroma(top[width - 1], top[width - 1], bottom[width - 1], bottom[width - 1], cb[pairs],
                   cr[pairs]);
}

/// The C tag of each layout.
const char* chromaTag(Chroma chroma) {
    switch (chroma) {
    case Chroma::C420:
        return "420jpeg";
    case Chroma::Mono:
        return "mono";
    case Chroma::C444:
        break;
    }
    return "444";
}

const char* chromaWords(Chroma chroma) {
    switch (chroma) {
    case Chroma::C420:
        return "4:2:0";
    case Chroma::Mono:
        return "grey";
    case Chroma::C444:
        break;
    }
    return "4:4:4";
}

constexpr char FrameMarker[] = "FRAME\n";
constexpr std::size_t FrameMarkerBytes = sizeof FrameMarker - 1;

} // namespace

/**
 * The frame is kept whole until its last row, as the planes follow one another: the marker,
 * then Y', Cb and Cr in one buffer, written at once. Rows of a 4:2:0 frame are taken in pairs;
 * a band that ends between the two rows of a pair leaves its last row waiting in pending for
 * the next band. A row that comes in pieces is put together in assembled first.
 */
struct Y4mWriter::State {
    Output& out;
    Chroma chroma;
    FrameRate rate;

    std::int64_t frames = 0; ///< frames written
    int width = 0, height = 0;
    std::size_t lumaBytes = 0, chromaWidth = 0, chromaBytes = 0;
    WorkBuffer frame; ///< the frame as it is written: its marker and planes
    std::size_t frameBytes = 0;
    std::vector<Pixel> pending, assembled;
    int nextRow = 0; ///< the row the next pixels handed over belong to
    Status stopped;  ///< why the output refused, for every later frame

    State(Output& o, Chroma c, FrameRate r) : out(o), chroma(c), rate(r) {}

    std::uint8_t* luma(int y) { return frame.data() + FrameMarkerBytes + std::size_t(width) * y; }
    std::uint8_t* blue(std::size_t row) {
        return frame.data() + FrameMarkerBytes + lumaBytes + chromaWidth * row;
    }
    std::uint8_t* red(std::size_t row) { return blue(row) + chromaBytes; }

    /// Sizes the planes for the first frame.
    void begin(int w, int h) {
        width = w;
        height = h;
        lumaBytes = std::size_t(w) * std::size_t(h);
        switch (chroma) {
        case Chroma::C444:
            chromaWidth = std::size_t(w);
            chromaBytes = lumaBytes;
            break;
        case Chroma::C420:
            chromaWidth = std::size_t(w / 2 + w % 2);
            chromaBytes = chromaWidth * std::size_t(h / 2 + h % 2);
            break;
        case Chroma::Mono:
            chromaWidth = chromaBytes = 0;
            break;
        }
        try {
            // Not cleared: every byte is converted before the frame is written, and fresh
            // memory that is only written costs a page fault a huge page.
            frameBytes = FrameMarkerBytes + lumaBytes + 2 * chromaBytes;
            frame.reserve(frameBytes);
            if (chroma == Chroma::C420)
                pending.resize(std::size_t(w));
        } catch (const std::bad_alloc&) {
            throw OutOfMemory("a video frame of " + sizeText(w, h));
        }
        std::memcpy(frame.data(), FrameMarker, FrameMarkerBytes);
    }

    /// Converts count whole rows from row first on.
    void convert(const PixelView& rows, int first) {
        const int minRows = std::max(1, (32 << 10) / width);
        parallelRows(rows.height, minRows, [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const int y = first + i;
                if (chroma == Chroma::C444)
                    fullRow(rows.row(i), width, luma(y), blue(std::size_t(y)), red(std::size_t(y)));
                else
                    lumaRow(rows.row(i), width, luma(y));
            }
        });
        if (chroma != Chroma::C420)
            return;
        int i = 0;
        const int last = rows.height;
        if (first % 2 != 0) {
            // The second row of a pair begun in the band before.
            const std::size_t c = std::size_t(first / 2);
            halfRow(pending.data(), rows.row(0), width, blue(c), red(c));
            i = 1;
        }
        const int pairs = (last - i) / 2;
        parallelRows(pairs, std::max(1, minRows / 2), [&](int begin, int end) {
            for (int p = begin; p < end; ++p) {
                const int top = i + 2 * p;
                const std::size_t c = std::size_t((first + top) / 2);
                halfRow(rows.row(top), rows.row(top + 1), width, blue(c), red(c));
            }
        });
        i += 2 * pairs;
        if (i < last) {
            // A first row of a pair: the frame's last row stands alone, any other waits.
            if (first + i == height - 1) {
                const std::size_t c = std::size_t((first + i) / 2);
                halfRow(rows.row(i), rows.row(i), width, blue(c), red(c));
            } else {
                std::copy_n(rows.row(i), width, pending.data());
            }
        }
    }

    /// Takes pixels from the picture: whole rows, or a piece of a row.
    std::string take(const PixelView& pixels, int x) {
        if (x < 0 || pixels.width < 0 || pixels.height < 0 || x > width - pixels.width ||
            nextRow > height - pixels.height)
            return "The picture's rows do not fit its size.";
        if (x == 0 && pixels.width == width) {
            convert(pixels, nextRow);
            nextRow += pixels.height;
            return {};
        }
        if (pixels.height != 1)
            return "The picture's rows do not fit its size.";
        if (assembled.empty()) {
            try {
                assembled.resize(std::size_t(width));
            } catch (const std::bad_alloc&) {
                throw OutOfMemory("a row of " + std::to_string(width) + " pixels");
            }
        }
        std::copy_n(pixels.pixels, pixels.width, assembled.data() + x);
        if (x + pixels.width == width) {
            convert(PixelView{assembled.data(), width, 1, std::size_t(width)}, nextRow);
            ++nextRow;
        }
        return {};
    }

    std::string header() const {
        return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
               std::to_string(rate.numerator) + ":" + std::to_string(rate.denominator) +
               " Ip A1:1 C" + chromaTag(chroma) + " XCOLORRANGE=LIMITED\n";
    }
};

Y4mWriter::Y4mWriter(Output& out, Chroma chroma, FrameRate rate)
    : state_(std::make_unique<State>(out, chroma, rate)) {}

Y4mWriter::~Y4mWriter() = default;

Status y4mRefusal(std::int64_t width, std::int64_t height, const WriterOptions& options) {
    if (options.rate.numerator < 1 || options.rate.denominator < 1)
        return Status::failed("A frame rate of " + std::to_string(options.rate.numerator) + "/" +
                              std::to_string(options.rate.denominator) + " is not a rate.");
    if (width < 1 || height < 1)
        return Status::failed("A video frame of " + sizeText(width, height) + " is empty.");
    // Each frame is held whole before it is written: it must fit the memory any picture may
    // take.
    std::uint64_t pixels = 0;
    const std::uint64_t bytesPerFourPixels = options.chroma == Chroma::C444   ? 12
                                             : options.chroma == Chroma::C420 ? 6
                                                                              : 4;
    if (width > pictureLimits().largestSide || height > pictureLimits().largestSide ||
        !checkedProduct(std::uint64_t(width), std::uint64_t(height), pixels) ||
        pixels / 4 + 1 > pictureLimits().largestDecodedBytes / bytesPerFourPixels ||
        pixels / 4 + 1 > std::uint64_t(SIZE_MAX / 4) / bytesPerFourPixels)
        return Status::failed("A video frame of " + sizeText(width, height) +
                              " is too large to hold in " + chromaWords(options.chroma) +
                              " YUV4MPEG2.");
    return {};
}

Status Y4mWriter::begin(const PictureShape& shape, SinkLayout& layout) {
    State& s = *state_;
    if (!s.stopped)
        return s.stopped;
    if (Status refused = y4mRefusal(shape.width, shape.height, {s.chroma, s.rate}); !refused)
        return refused;
    if (s.frames > 0 && (shape.width != s.width || shape.height != s.height))
        return Status::failed("A video frame of " + sizeText(shape.width, shape.height) +
                              " cannot follow frames of " + sizeText(s.width, s.height) +
                              ": every frame of a stream has the same size.");
    if (s.frames == 0)
        s.begin(shape.width, shape.height);
    s.nextRow = 0;
    // From the top down, each band converted and kept while the next is drawn.
    layout.order = SinkLayout::Order::TopDown;
    layout.beside = true;
    return {};
}

Status Y4mWriter::takePixels(const PixelView& rows, int, int x) {
    if (std::string problem = state_->take(rows, x); !problem.empty())
        return Status::failed(problem);
    return {};
}

Status Y4mWriter::end() {
    State& s = *state_;
    if (s.nextRow != s.height)
        return Status::failed("The picture's rows do not fit its size.");
    if (s.frames == 0) {
        const std::string header = s.header();
        if (!s.out.write(header.data(), header.size()))
            return s.stopped = s.out.refused();
    }
    if (!s.out.write(s.frame.data(), s.frameBytes))
        return s.stopped = s.out.refused();
    ++s.frames;
    return {};
}

PictureWriterPtr y4mWriter(Output& out, const WriterOptions& options) {
    return std::make_unique<Y4mWriter>(out, options.chroma, options.rate);
}

} // namespace voxarel
