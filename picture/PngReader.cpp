#include "PngReader.h"

#include "ByteOrder.h"
#include "Limits.h"
#include "OutOfMemory.h"
#include "RowPicture.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace voxarel {

namespace {

/**
 * The file the decoder reads, with its chunks followed as their bytes pass. libspng reads a
 * stream for as long as its chunks go on: chunks it skips (unknown ones, empty image data)
 * from an endless pipe would be read for ever. What passes is bounded instead: the image data
 * by what the picture can sensibly take (see limitImageData()), every other chunk together by
 * the limits of what is kept. Past a bound, the next read fails and refusal() says why.
 */
class PngSource {
public:
    explicit PngSource(InputFile file) : file_(std::move(file)) {}

    InputFile& file() { return file_; }
    const InputFile& file() const { return file_; }
    /// Why reading stopped short of the file's end, or empty.
    const std::string& refusal() const { return refusal_; }
    /// The first bytes that passed: the signature and the header chunk (IHDR), as far as they
    /// came, for the messages about a file that the decoder refused.
    const std::array<std::uint8_t, 33>& head() const { return head_; }
    std::size_t headBytes() const { return std::size_t(std::min<std::uint64_t>(passed_, 33)); }
    /// The type of the chunk whose header passed last ("IDAT"), or empty before the first.
    std::string chunkType() const {
        return std::string(reinterpret_cast<const char*>(type_.data()), typeKnown_ ? 4 : 0);
    }

    /**
     * Bounds the image data of a picture whose filtered scanlines take filtered bytes. Data
     * that do not compress take zlib only some 0.03 % more, but an encoder that writes as
     * the rows come may flush a deflate block (some 10 bytes) into a chunk of its own (12 bytes
     * more) for every few bytes: this program's own writes a chunk for each pixel of a row in
     * pieces, about 7 times the scanlines. 32 times the scanlines and 64 KB, chunk headers
     * included, leaves room for any such encoder, and still ends a picture whose data go on
     * and on (empty deflate blocks, from a pipe that never ends) in proportion to its size.
     * Empty data chunks carry nothing and take little of that bound: more than a thousand of
     * them are refused too.
     */
    void limitImageData(std::uint64_t filtered) {
        std::uint64_t most = 0;
        if (checkedProduct(filtered, 32, most))
            imageDataLimit_ = most + Slack;
    }

    /// The file ended inside a chunk: in its length, type, data or checksum.
    bool endedInAChunk() const { return skip_ > 0 || filled_ > 0; }

    /// Once every row is decoded, only the end of the compressed stream may follow: a checksum
    /// and perhaps an empty block, not data that go on after it.
    void rowsDecoded() { imageDataLimit_ = std::min(imageDataLimit_, imageData_ + Slack); }

    /// Reads length bytes into into: 0, or libspng's error.
    int read(void* into, std::size_t length) {
        if (!refusal_.empty())
            return SPNG_IO_ERROR;
        const std::size_t got = file_.read(into, length);
        const auto* bytes = static_cast<const std::uint8_t*>(into);
        for (std::size_t i = 0; i < got && passed_ + i < head_.size(); ++i)
            head_[std::size_t(passed_ + i)] = bytes[i];
        passed_ += got;
        watch(bytes, got);
        if (!refusal_.empty())
            return SPNG_IO_ERROR;
        if (got != length)
            return file_.failed() ? SPNG_IO_ERROR : SPNG_IO_EOF;
        return 0;
    }

private:
    /// The image data let through beyond what the scanlines need.
    static constexpr std::uint64_t Slack = std::uint64_t(64) << 10;
    /// The most empty image data chunks let through.
    static constexpr std::uint64_t MostEmptyImageChunks = 1024;

    /// Follows the chunks through bytes, the next bytes of the file.
    void watch(const std::uint8_t* bytes, std::size_t count) {
        while (count > 0 && refusal_.empty()) {
            if (skip_ > 0) {
                const std::size_t n = std::size_t(std::min<std::uint64_t>(skip_, count));
                skip_ -= n;
                bytes += n;
                count -= n;
                continue;
            }
            header_[filled_++] = *bytes++;
            --count;
            if (filled_ == header_.size()) {
                filled_ = 0;
                chunk();
            }
        }
    }

    /// A chunk's length and type have passed: its data and CRC follow.
    void chunk() {
        const std::uint64_t length = loadBigEndian<std::uint32_t>(header_.data());
        skip_ = length + 4;
        std::memcpy(type_.data(), header_.data() + 4, 4);
        typeKnown_ = true;
        const std::uint64_t bytes = length + 12;
        if (std::memcmp(header_.data() + 4, "IDAT", 4) == 0) {
            imageData_ += bytes;
            emptyImageChunks_ += length == 0;
            if (imageData_ > imageDataLimit_ || emptyImageChunks_ > MostEmptyImageChunks)
                refusal_ = "its image data runs on past the picture";
            return;
        }
        // The chunks libspng keeps take at most its chunk cache together, and those it skips
        // (unknown ones, which it reads through) deserve no more.
        otherBytes_ += bytes;
        if (otherBytes_ > pictureLimits().pngChunkCache)
            refusal_ = "its chunks beside the image data run on past any picture";
    }

    InputFile file_;
    std::string refusal_;
    std::uint64_t skip_ = 8; ///< bytes of the current chunk still to pass; first the signature
    std::array<std::uint8_t, 8> header_{};
    std::size_t filled_ = 0; ///< bytes of header_ passed so far
    std::array<std::uint8_t, 33> head_{};
    std::uint64_t passed_ = 0; ///< bytes read so far
    std::array<std::uint8_t, 4> type_{};
    bool typeKnown_ = false;
    std::uint64_t imageData_ = 0;
    std::uint64_t emptyImageChunks_ = 0;
    std::uint64_t imageDataLimit_ = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t otherBytes_ = 0;
};

int readPngBytes(spng_ctx*, void* user, void* into, std::size_t length) {
    return static_cast<PngSource*>(user)->read(into, length);
}

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngFree>;

/// What the header chunk says, as far as it passed: for messages about what the decoder refused.
struct PassedHeader {
    bool firstIsHeader = false; ///< the first chunk is an IHDR
    std::optional<Size> size;
    int bitDepth = -1, colourType = -1, compression = -1, filter = -1, interlace = -1;
};

PassedHeader passedHeader(const PngSource& source) {
    PassedHeader h;
    const auto& b = source.head();
    const std::size_t n = source.headBytes();
    if (n < 16 || std::memcmp(b.data() + 12, "IHDR", 4) != 0)
        return h;
    h.firstIsHeader = true;
    const auto be32 = [&](std::size_t at) {
        return std::int64_t(loadBigEndian<std::uint32_t>(b.data() + at));
    };
    if (n >= 24)
        h.size = Size{be32(16), be32(20)};
    int* const fields[] = {&h.bitDepth, &h.colourType, &h.compression, &h.filter, &h.interlace};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        if (n > 24 + i)
            *fields[i] = b[24 + i];
    return h;
}

/// "its IDAT chunk", or "a chunk" when the type is not four letters.
std::string chunkNamed(const std::string& type) {
    const bool letters = type.size() == 4 && std::all_of(type.begin(), type.end(), [](char c) {
                             return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                         });
    return letters ? "its " + type + " chunk" : std::string("a chunk");
}

/// " (7)": a header field's value, when it passed.
std::string valueText(int value) {
    return value < 0 ? std::string() : " (" + std::to_string(value) + ")";
}

/**
 * The decoder's error in this program's words, with its kind: decided by the error's code,
 * the header and the chunk that passed last, never by the decoder's own text. Running out of
 * memory throws, as everywhere.
 */
Error pngError(int error, const PngSource& source) {
    if (error == SPNG_EMEM)
        throw OutOfMemory("the PNG decoder");
    if (!source.refusal().empty())
        return {Fault::Failed, source.refusal()};
    const InputFile& file = source.file();
    if ((error == SPNG_IO_ERROR || error == SPNG_EIO) && file.failed())
        return {Fault::Failed, file.reason()};
    const PassedHeader h = passedHeader(source);
    const std::string chunk = chunkNamed(source.chunkType());
    const auto invalid = [](const std::string& detail) {
        return Error{Fault::Failed, "it is not a valid PNG file (" + detail + ")"};
    };
    switch (error) {
    case SPNG_IO_EOF:
    case SPNG_EOF:
        return {Fault::Truncated, TruncatedReason};
    case SPNG_EIDAT_TOO_SHORT: // the image data end before the rows do
        return {Fault::Truncated, h.size ? truncatedProblem(h.size->width, h.size->height)
                                         : std::string(TruncatedReason)};
    case SPNG_EOVERFLOW:
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
        return {Fault::Failed,
                h.size ? "it is too large (" + sizeText(h.size->width, h.size->height) + ")"
                       : std::string("it is too large")};
    case SPNG_ECHUNK_LIMITS:
        return {Fault::Failed,
                "it is too large (its chunks beside the image data take more than " +
                    std::to_string(pictureLimits().largestPngChunk >> 20) + " MB each or " +
                    std::to_string(pictureLimits().pngChunkCache >> 20) + " MB together)"};
    case SPNG_ESIGNATURE:
        return {Fault::Failed, "it is not a PNG file"};
    case SPNG_EWIDTH:
    case SPNG_EHEIGHT:
        return invalid(h.size ? "its header gives an invalid size of " +
                                    sizeText(h.size->width, h.size->height)
                              : std::string("its header gives an invalid size"));
    case SPNG_EBIT_DEPTH:
        return invalid("its header gives a bit depth" + valueText(h.bitDepth) +
                       " that its colour type" + valueText(h.colourType) + " does not have");
    case SPNG_ECOLOR_TYPE:
        return invalid("its header gives an unknown colour type" + valueText(h.colourType));
    case SPNG_ECOMPRESSION_METHOD:
        return invalid("its header gives an unknown compression method" + valueText(h.compression));
    case SPNG_EFILTER_METHOD:
        return invalid("its header gives an unknown filter method" + valueText(h.filter));
    case SPNG_EINTERLACE_METHOD:
        return invalid("its header gives an unknown interlace method" + valueText(h.interlace));
    case SPNG_EIHDR_SIZE:
    case SPNG_ENOIHDR:
        return invalid(h.firstIsHeader ? "its header chunk (IHDR) is not 13 bytes long"
                                       : "it does not start with a header chunk (IHDR)");
    case SPNG_ECHUNK_POS:
        return invalid(chunk + " is out of place");
    case SPNG_ECHUNK_SIZE:
        return invalid(chunk + " has an invalid length");
    case SPNG_ECHUNK_STDLEN:
        return invalid(chunk + " is longer than the format allows");
    case SPNG_ECHUNK_CRC:
        return invalid("the checksum of " + chunk + " is wrong: the file is damaged");
    case SPNG_ECHUNK_TYPE:
        return invalid("a chunk's type is not four letters");
    case SPNG_ECHUNK_UNKNOWN_CRITICAL:
        return invalid(chunk + " is unknown, and the picture cannot be read without it");
    case SPNG_EDUP_PLTE:
    case SPNG_EDUP_CHRM:
    case SPNG_EDUP_GAMA:
    case SPNG_EDUP_ICCP:
    case SPNG_EDUP_SBIT:
    case SPNG_EDUP_SRGB:
    case SPNG_EDUP_BKGD:
    case SPNG_EDUP_HIST:
    case SPNG_EDUP_TRNS:
    case SPNG_EDUP_PHYS:
    case SPNG_EDUP_TIME:
    case SPNG_EDUP_OFFS:
    case SPNG_EDUP_EXIF:
        return invalid(chunk + " comes twice");
    case SPNG_ETEXT_KEYWORD:
    case SPNG_EICCP_NAME:
    case SPNG_ESPLT_NAME:
    case SPNG_ESPLT_DUP_NAME:
        return invalid(chunk + " has an invalid name");
    case SPNG_EICCP_COMPRESSION_METHOD:
    case SPNG_EZTXT_COMPRESSION_METHOD:
    case SPNG_EITXT_COMPRESSION_FLAG:
    case SPNG_EITXT_COMPRESSION_METHOD:
        return invalid(chunk + " gives an unknown compression method");
    case SPNG_ETRNS_COLOR_TYPE:
        return invalid(chunk + " does not go with the colour type");
    case SPNG_ETRNS_NO_PLTE:
    case SPNG_EBKGD_NO_PLTE:
    case SPNG_EHIST_NO_PLTE:
        return invalid(chunk + " comes before any palette");
    case SPNG_EPLTE_IDX:
    case SPNG_EBKGD_PLTE_IDX:
        return invalid(chunk + " gives an index past the end of the palette");
    case SPNG_ENOPLTE:
        return invalid("it has indexed colours and no palette (PLTE)");
    case SPNG_ECHRM:
    case SPNG_EGAMA:
    case SPNG_ESBIT:
    case SPNG_ESRGB:
    case SPNG_ETEXT:
    case SPNG_EZTXT:
    case SPNG_EITXT:
    case SPNG_EITXT_LANG_TAG:
    case SPNG_EITXT_TRANSLATED_KEY:
    case SPNG_EPHYS:
    case SPNG_ESPLT_DEPTH:
    case SPNG_ETIME:
    case SPNG_EOFFS:
    case SPNG_EEXIF:
        return invalid(chunk + " is invalid");
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB:
        return invalid("its image data are not a valid zlib stream");
    case SPNG_EFILTER:
        return invalid("a row of its image data has an unknown filter type");
    default: // the decoder used as it does not allow: a fault of this program, not the file's
        return {Fault::Failed, "the PNG decoder failed (error " + std::to_string(error) + ")"};
    }
}

std::string pngReason(int error, const PngSource& source) {
    return pngError(error, source).message;
}

/// Where each of the seven passes of an interlaced picture starts and steps, across.
constexpr std::array<int, 7> PassLeft = {0, 4, 0, 2, 0, 1, 0};
constexpr std::array<int, 7> PassStepX = {8, 8, 4, 4, 2, 2, 1};
constexpr std::array<int, 7> PassTop = {0, 0, 4, 0, 2, 0, 1};
constexpr std::array<int, 7> PassStepY = {8, 8, 8, 4, 4, 2, 2};

int channelsOf(int colourType) {
    switch (colourType) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
        return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4;
    default: // grey, palette
        return 1;
    }
}

/// The bytes of filtered scanlines the header promises, filter bytes included, in 64 bits.
std::uint64_t filteredBytes(const spng_ihdr& ihdr) {
    const std::uint64_t bits = std::uint64_t(channelsOf(ihdr.color_type)) * ihdr.bit_depth;
    const auto lines = [&](std::uint64_t width, std::uint64_t height) {
        return width == 0 ? 0 : height * (1 + (width * bits + 7) / 8);
    };
    if (ihdr.interlace_method == 0)
        return lines(ihdr.width, ihdr.height);
    std::uint64_t total = 0;
    for (std::size_t p = 0; p < 7; ++p) {
        const std::uint64_t w = (std::uint64_t(ihdr.width) + PassStepX[p] - 1 - PassLeft[p]) /
                                std::uint64_t(PassStepX[p]);
        const std::uint64_t h = (std::uint64_t(ihdr.height) + PassStepY[p] - 1 - PassTop[p]) /
                                std::uint64_t(PassStepY[p]);
        if (ihdr.width > std::uint32_t(PassLeft[p]) && ihdr.height > std::uint32_t(PassTop[p]))
            total += lines(w, h);
    }
    return total;
}

/// A pixel from 8-bit red, green and blue.
inline Pixel fromRgba(const std::uint8_t* p) {
    return makePixel(p[0], p[1], p[2]);
}

class PngPicture final : public RowPicture {
public:
    /// The context reads from *source, which the picture keeps where it is.
    PngPicture(std::string name, std::unique_ptr<PngSource> source, SpngContext ctx,
               const spng_ihdr& ihdr)
        : RowPicture(std::move(name), {ihdr.width, ihdr.height}), source_(std::move(source)),
          ctx_(std::move(ctx)), ihdr_(ihdr) {}

    Result<Surface> readPixels(int rows) override {
        rows = int(std::clamp<std::int64_t>(rows, 0, size_.height));
        if (rows == 0)
            return Surface();
        if (std::string problem = holdingProblem(size_, rows, sizeof(Pixel)); !problem.empty())
            return fail<Surface>(problem);
        Surface s = Surface::allocate(int(size_.width), rows);
        if (std::string problem = interlaced() ? interlacedPixels(s) : plainPixels(s);
            !problem.empty())
            return fail<Surface>(problem);
        return s;
    }

    Result<DepthMap> readDepths() override {
        if (!interlaced())
            return RowPicture::readDepths();
        if (std::string problem = holdingProblem(size_, size_.height, 1); !problem.empty())
            return fail<DepthMap>(problem);
        DepthMap map = DepthMap::allocate(int(size_.width), int(size_.height));
        if (std::string problem = interlacedDepths(map); !problem.empty())
            return fail<DepthMap>(problem);
        return map;
    }

    std::string readDepthsInto(DepthMap& map, const DepthRowsDecoded& decoded) override {
        // The passes revisit every row: an interlaced picture is told about once it is whole.
        if (interlaced())
            return PictureReader::readDepthsInto(map, decoded);
        return RowPicture::readDepthsInto(map, decoded);
    }

    Result<DepthMap> readDepthsReduced(int width, int height) override {
        // The passes revisit every row: an interlaced picture is shrunk once it is whole.
        if (interlaced())
            return PictureReader::readDepthsReduced(width, height);
        return RowPicture::readDepthsReduced(width, height);
    }

protected:
    std::string decode(int rows, const RowConsumer& sink) override {
        if (interlaced()) {
            // The passes revisit every row: the rows are held whole until the last pass.
            if (std::string problem = holdingProblem(size_, rows, sizeof(Pixel)); !problem.empty())
                return problem;
            Surface s = Surface::allocate(int(size_.width), rows);
            if (std::string problem = interlacedPixels(s); !problem.empty())
                return problem;
            for (int y = 0; y < rows; ++y)
                sink(y, s.row(y));
            return {};
        }
        if (std::string problem = start(SPNG_FMT_RGBA8); !problem.empty())
            return problem;
        const std::size_t width = std::size_t(size_.width);
        const std::unique_ptr<Pixel[]> pixels(new Pixel[width]);
        for (int y = 0; y < rows; ++y) {
            if (std::string problem = nextRow(pixels.get(), width * 4, y); !problem.empty())
                return problem;
            toPixels(pixels.get(), width);
            sink(y, pixels.get());
        }
        return finish(rows);
    }

    std::string decodeDepths(const DepthRowTarget& rowFor, const DepthRowDone& done) override {
        const bool grey = greyFormat();
        if (std::string problem = start(grey ? SPNG_FMT_G8 : SPNG_FMT_RGB8); !problem.empty())
            return problem;
        const std::size_t width = std::size_t(size_.width);
        // Grey goes straight into the depths; colour through one row of red, green, blue.
        std::unique_ptr<std::uint8_t[]> rgb;
        if (!grey)
            rgb.reset(new std::uint8_t[width * 3]);
        const int height = int(size_.height);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* out = rowFor(y);
            if (std::string problem = nextRow(grey ? out : rgb.get(), width * (grey ? 1 : 3), y);
                !problem.empty())
                return problem;
            if (!grey)
                for (std::size_t x = 0; x < width; ++x)
                    out[x] = rgb[3 * x + 2];
            done(y);
        }
        return finish(height);
    }

private:
    bool interlaced() const { return ihdr_.interlace_method != 0; }
    /// 8-bit grey: decoded as one byte a pixel, the depths themselves. (Fewer bits go through
    /// red, green and blue, which the decoder scales.)
    bool greyFormat() const {
        return ihdr_.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr_.bit_depth == 8;
    }

    /// Starts the progressive decoding in format; a picture is decoded once.
    std::string start(int format) {
        if (used_)
            return "it can be read only once";
        used_ = true;
        if (int e = spng_decode_image(ctx_.get(), nullptr, 0, format, SPNG_DECODE_PROGRESSIVE))
            return pngReason(e, *source_);
        return {};
    }

    /// Decodes row y of a picture that is not interlaced into out.
    std::string nextRow(void* out, std::size_t bytes, int y) {
        const int e = spng_decode_row(ctx_.get(), out, bytes);
        if (e != 0 && !(e == SPNG_EOI && y == size_.height - 1))
            return pngReason(e, *source_);
        return {};
    }

    /// After the last row, the chunks up to the end, so that the last data chunk's CRC is
    /// checked too; nothing when only the top rows were wanted.
    std::string finish(int rowsRead) {
        if (rowsRead < size_.height)
            return {};
        source_->rowsDecoded();
        if (int e = spng_decode_chunks(ctx_.get()))
            return pngReason(e, *source_);
        // The decoder takes a file that ends in the end chunk's checksum for whole.
        if (source_->endedInAChunk())
            return TruncatedReason;
        return {};
    }

    /// RGBA bytes turned into pixels where they are.
    static void toPixels(Pixel* row, std::size_t width) {
        const auto* rgba = reinterpret_cast<const std::uint8_t*>(row);
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t p[4];
            std::memcpy(p, rgba + 4 * x, 4);
            row[x] = fromRgba(p);
        }
    }

    std::string plainPixels(Surface& s) {
        if (std::string problem = start(SPNG_FMT_RGBA8); !problem.empty())
            return problem;
        const std::size_t width = std::size_t(size_.width);
        // A row of RGBA takes the bytes of a row of pixels: decoded in place.
        for (int y = 0; y < s.height(); ++y) {
            if (std::string problem = nextRow(s.row(y), width * 4, y); !problem.empty())
                return problem;
            toPixels(s.row(y), width);
        }
        return finish(s.height());
    }

    /**
     * The passes of an interlaced picture, row by row: put(pass, y, decoded) for each row of
     * each pass, decoded holding that pass's pixels at their places. Stops once the last pass
     * is past the rows wanted, so that only as much is read as they need.
     */
    template <class Put> std::string passes(int format, std::size_t rowBytes, int rows, Put put) {
        if (std::string problem = start(format); !problem.empty())
            return problem;
        const std::unique_ptr<std::uint8_t[]> decoded(new std::uint8_t[rowBytes]);
        for (;;) {
            spng_row_info info{};
            if (int e = spng_get_row_info(ctx_.get(), &info); e == SPNG_EOI)
                break;
            else if (e != 0)
                return pngReason(e, *source_);
            if (info.pass == 6 && int(info.row_num) >= rows)
                return {}; // the rest only fills rows below the ones wanted
            const int e = spng_decode_row(ctx_.get(), decoded.get(), rowBytes);
            if (e != 0 && e != SPNG_EOI)
                return pngReason(e, *source_);
            if (int(info.row_num) < rows)
                put(info.pass, int(info.row_num), decoded.get());
            if (e == SPNG_EOI)
                break;
        }
        return finish(rows);
    }

    std::string interlacedPixels(Surface& s) {
        const int width = int(size_.width);
        return passes(SPNG_FMT_RGBA8, std::size_t(width) * 4, s.height(),
                      [&](int pass, int y, const std::uint8_t* rgba) {
                          Pixel* out = s.row(y);
                          for (int x = PassLeft[std::size_t(pass)]; x < width;
                               x += PassStepX[std::size_t(pass)])
                              out[x] = fromRgba(rgba + 4 * std::size_t(x));
                      });
    }

    std::string interlacedDepths(DepthMap& map) {
        const int width = int(size_.width);
        const bool grey = greyFormat();
        std::string problem =
            passes(grey ? SPNG_FMT_G8 : SPNG_FMT_RGB8, std::size_t(width) * (grey ? 1 : 3),
                   map.height(), [&](int pass, int y, const std::uint8_t* decoded) {
                       std::uint8_t* out = map.row(y);
                       const int step = PassStepX[std::size_t(pass)];
                       if (grey)
                           for (int x = PassLeft[std::size_t(pass)]; x < width; x += step)
                               out[x] = decoded[x];
                       else
                           for (int x = PassLeft[std::size_t(pass)]; x < width; x += step)
                               out[x] = decoded[3 * std::size_t(x) + 2];
                   });
        return problem;
    }

    std::unique_ptr<PngSource> source_;
    SpngContext ctx_;
    spng_ihdr ihdr_;
    bool used_ = false;
};

} // namespace

Result<PictureReaderPtr> openPng(InputFile file) {
    using R = Result<PictureReaderPtr>;
    const std::string name = file.shown();
    const auto refuse = [&](const Error& reason) {
        return R::failure(reason.fault, readError(name, reason.message));
    };
    SpngContext ctx(spng_ctx_new(0)); // the zlib checksum is checked too
    if (!ctx)
        throw OutOfMemory("the PNG decoder");
    spng_set_image_limits(ctx.get(), std::uint32_t(pictureLimits().largestSide),
                          std::uint32_t(pictureLimits().largestSide));
    spng_set_chunk_limits(ctx.get(), pictureLimits().largestPngChunk,
                          pictureLimits().pngChunkCache);
    // A chunk whose CRC is wrong is an error, whether the picture needs it or not.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    if (!file.seek(0))
        return refuse({Fault::Failed, file.reason()});
    // The context reads from the file where the reader keeps it: it goes there first.
    auto kept = std::make_unique<PngSource>(std::move(file));
    if (int e = spng_set_png_stream(ctx.get(), readPngBytes, kept.get()))
        return refuse(pngError(e, *kept));
    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(ctx.get(), &ihdr))
        return refuse(pngError(e, *kept));
    // What a read holds is counted by the read (see holdingProblem()).
    if (std::string problem = sizeProblem(ihdr.width, ihdr.height); !problem.empty())
        return refuse({Fault::Failed, problem});
    // Deflate data inflate to at most about a thousand times their size: a file that cannot
    // hold the scanlines its header promises is truncated, whatever its data say.
    const InputFile& in = kept->file();
    std::uint64_t most = 0;
    if (in.sizeKnown() && checkedProduct(in.size(), pictureLimits().deflateExpansion, most) &&
        filteredBytes(ihdr) > most)
        return refuse({Fault::Truncated, truncatedProblem(ihdr.width, ihdr.height)});
    kept->limitImageData(filteredBytes(ihdr));
    return PictureReaderPtr(
        std::make_unique<PngPicture>(name, std::move(kept), std::move(ctx), ihdr));
}

} // namespace voxarel
