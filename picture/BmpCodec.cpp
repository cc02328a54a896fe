#include "BmpCodec.h"

#include "ByteOrder.h"

#include "Limits.h"
#include "Parallel.h"
#include "PixelMemory.h"
#include "PixelPacking.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>

namespace voxarel {

namespace {

std::uint32_t le16(const std::uint8_t* b) {
    return loadLittleEndian<std::uint16_t>(b);
}
std::uint32_t le32(const std::uint8_t* b) {
    return loadLittleEndian<std::uint32_t>(b);
}

/// Rows move through the decoder and encoder in batches of about this many bytes: small
/// enough to stay in the cache between the file and the pixel loop, and to cost little
/// fresh memory.
constexpr std::size_t ChunkBytes = std::size_t(256) << 10;

/// A thread is worth starting for about this many bytes of rows.
constexpr std::size_t ThreadBytes = std::size_t(64) << 10;

int rowsPerThread(std::size_t rowBytes) {
    return int(std::max<std::size_t>(1, ThreadBytes / std::max<std::size_t>(rowBytes, 1)));
}

/// What one channel of a bit-field pixel takes: its bits, and the scale to 0 .. 255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0; ///< 2^n - 1 for a channel of n bits; 0 for an empty mask

    explicit Channel(std::uint32_t m) : mask(m) {
        if (m == 0)
            return;
        shift = std::countr_zero(m);
        const int bits = std::bit_width(m >> shift);
        max = (std::uint64_t(1) << bits) - 1;
    }
    /// round(v * 255 / (2^n - 1)); 255 v / (2^n - 1) is never a half, as 2^n - 1 is odd.
    int operator()(std::uint32_t pixel) const {
        if (max == 0)
            return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        return int((v * 510 + max) / (2 * max));
    }
};

/// The decoder's output for one pixel: a 32-bit pixel or a depth byte (the blue component).
template <class Out> constexpr Out outputOf(int r, int g, int b) {
    if constexpr (std::is_same_v<Out, std::uint8_t>) {
        (void)r;
        (void)g;
        return std::uint8_t(b);
    } else {
        return makePixel(r, g, b);
    }
}
template <class Out> constexpr Out outputOf(Pixel p) {
    return outputOf<Out>(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

/// Turns stored rows into output rows, with every table built once a file.
template <class Out> class RowConverter {
public:
    explicit RowConverter(const BmpHeader& h)
        : bpp_(h.bpp), red_(h.masks[0]), green_(h.masks[1]), blue_(h.masks[2]) {
        // An index past the palette reads as black.
        for (std::size_t i = 0; i < palette_.size(); ++i)
            palette_[i] =
                i < h.palette.size() ? outputOf<Out>(h.palette[i]) : outputOf<Out>(0, 0, 0);
        if (bpp_ == 16) {
            wide_.resize(65536);
            for (std::uint32_t v = 0; v < 65536; ++v)
                wide_[v] = outputOf<Out>(red_(v), green_(v), blue_(v));
        }
        plain32_ =
            bpp_ == 32 && h.masks[0] == 0xFF0000u && h.masks[1] == 0xFF00u && h.masks[2] == 0xFFu;
    }

    Out background() const { return palette_[0]; }
    Out indexed(unsigned index) const { return palette_[index & 0xFF]; }

    /// Converts one stored row; src has 4 readable bytes past the row's end.
    void convert(const std::uint8_t* src, Out* dst, int width) const {
        switch (bpp_) {
        case 1:
            for (int x = 0; x < width; ++x)
                dst[x] = palette_[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                dst[x] = palette_[x & 1 ? src[x >> 1] & 15 : src[x >> 1] >> 4];
            break;
        case 8:
            for (int x = 0; x < width; ++x)
                dst[x] = palette_[src[x]];
            break;
        case 16:
            for (int x = 0; x < width; ++x)
                dst[x] = wide_[le16(src + 2 * x)];
            break;
        case 24:
            if constexpr (std::is_same_v<Out, std::uint8_t>) {
                everyThirdByte(src, width, dst); // stored blue, green, red
            } else {
                for (int x = 0; x < width; ++x)
                    dst[x] =
                        0xFF000000u | loadLittleEndian<std::uint32_t>(src + 3 * std::size_t(x));
            }
            break;
        default: // 32
            if (plain32_) {
                if constexpr (std::is_same_v<Out, std::uint8_t>) {
                    for (int x = 0; x < width; ++x)
                        dst[x] = src[4 * x];
                } else {
                    for (int x = 0; x < width; ++x)
                        dst[x] =
                            0xFF000000u | loadLittleEndian<std::uint32_t>(src + 4 * std::size_t(x));
                }
            } else {
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t v =
                        loadLittleEndian<std::uint32_t>(src + 4 * std::size_t(x));
                    dst[x] = outputOf<Out>(red_(v), green_(v), blue_(v));
                }
            }
            break;
        }
    }

private:
    int bpp_;
    Channel red_, green_, blue_;
    bool plain32_ = false;
    std::array<Out, 256> palette_{};
    std::vector<Out> wide_;
};

/// The bytes of a file from an offset on, one at a time out of a buffer.
class ByteStream {
public:
    ByteStream(InputFile& file) : file_(file) {}
    /// The next byte, or -1 at the end of the file or on an error.
    int next() {
        if (at_ == filled_) {
            filled_ = file_.read(buffer_.data(), buffer_.size());
            at_ = 0;
            if (filled_ == 0)
                return -1;
        }
        ++taken_;
        return buffer_[at_++];
    }
    /// How many bytes next() has given.
    std::uint64_t taken() const { return taken_; }

private:
    InputFile& file_;
    std::uint64_t taken_ = 0;
    std::array<std::uint8_t, 1 << 16> buffer_{};
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
};

/**
 * The run-length stream: storedRow(r) gives where stored row r goes (or nullptr to drop it),
 * asked for rows in rising order. Pixels that a run puts past the end of a row, or rows past
 * the last, are dropped; what the stream skips is left as it was.
 */
template <class Out, class StoredRow>
std::string decodeRunLengthRows(InputFile& file, const BmpHeader& h,
                                const RowConverter<Out>& converter, StoredRow storedRow) {
    if (!file.seek(h.dataOffset))
        return file.shortReadReason();
    ByteStream in(file);
    const bool four = h.coding == BmpCoding::Rle4;
    std::int64_t x = 0;
    std::int64_t y = 0; // stored row
    Out* row = nullptr;
    std::int64_t rowOfPointer = -1;
    const auto put = [&](unsigned index) {
        if (x < h.width && y < h.height) {
            if (rowOfPointer != y) {
                row = storedRow(int(y));
                rowOfPointer = y;
            }
            if (row)
                row[x] = converter.indexed(index);
        }
        ++x;
    };
    // No encoder needs more than two bytes a pixel and four a row: a stream that goes on
    // longer (runs that never leave a row, deltas of nothing, from an endless pipe) is refused
    // instead of being read for ever.
    const std::uint64_t most = 4 * (std::uint64_t(h.width) + 2) * std::uint64_t(h.height) + 4096;
    while (y < h.height) {
        if (in.taken() > most)
            return "its run-length data runs on past the picture";
        const int count = in.next();
        const int value = in.next();
        if (count < 0 || value < 0)
            break;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(four ? unsigned(i & 1 ? value & 15 : value >> 4) : unsigned(value));
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            const int dx = in.next(), dy = in.next();
            if (dx < 0 || dy < 0)
                break;
            x += dx;
            y += dy;
        } else { // absolute run of value pixels, padded to a whole number of 16-bit words
            const int bytes = four ? (value + 1) / 2 : value;
            bool ended = false;
            for (int i = 0; i < bytes && !ended; ++i) {
                const int b = in.next();
                if (b < 0) {
                    ended = true;
                } else if (four) {
                    put(unsigned(b >> 4));
                    if (2 * i + 1 < value)
                        put(unsigned(b & 15));
                } else {
                    put(unsigned(b));
                }
            }
            if (ended || (bytes % 2 && in.next() < 0))
                break;
        }
    }
    return file.failed() ? file.reason() : std::string();
}

/**
 * The one decoder of stored pixels: the rows in the order the file stores them, each converted
 * into the place that places.row(y) gives for picture row y (null: the row is not wanted), and
 * places.finished(first, count) told in stored order about the wanted rows as they are done.
 * Only picture rows below rowLimit are wanted. Whole rows are read a batch at a time and
 * converted on every core; run-length data a row at a time, each row first taking palette
 * entry 0, which stays wherever the stream skips (a delta, an end of line, an end of bitmap)
 * or stops early, and every row is done once the stream has moved past it.
 */
template <class Out, class Places>
std::string decodeStored(InputFile& file, const BmpHeader& h, int rowLimit, Places& places) {
    const RowConverter<Out> converter(h); // its tables serve every batch
    const auto pictureRow = [&](int stored) { return h.topDown ? stored : h.height - 1 - stored; };
    if (h.coding == BmpCoding::Rows) {
        // Stored row r is picture row r (top-down) or height - 1 - r (bottom-up); only the
        // stored rows of picture rows below rowLimit are read.
        const int first = h.topDown ? 0 : h.height - rowLimit;
        const int end = h.topDown ? rowLimit : h.height;
        if (!file.seek(h.dataOffset + std::uint64_t(first) * h.rowBytes))
            return file.shortReadReason();
        const int batchRows = int(
            std::clamp<std::size_t>(ChunkBytes / h.rowBytes, 1, std::size_t(places.mostRows())));
        // Four spare bytes let the last pixel of a row be loaded as one 32-bit word.
        const std::size_t batchBytes =
            h.rowBytes * std::size_t(std::max(1, std::min(batchRows, end - first)));
        WorkBuffer memory;
        std::uint8_t* const batch = memory.reserve(batchBytes + 4);
        std::memset(batch + batchBytes, 0, 4);
        std::vector<Out*> targets(std::size_t(std::max(1, std::min(batchRows, end - first))));
        for (int r = first; r < end;) {
            const int rows = std::min(batchRows, end - r);
            const std::size_t want = h.rowBytes * std::size_t(rows);
            if (file.read(batch, want) != want)
                return file.shortReadReason();
            for (int i = 0; i < rows; ++i)
                targets[std::size_t(i)] = places.row(pictureRow(r + i));
            parallelRows(rows, rowsPerThread(h.rowBytes), [&](int begin, int stop) {
                for (int i = begin; i < stop; ++i)
                    converter.convert(batch + h.rowBytes * std::size_t(i), targets[std::size_t(i)],
                                      h.width);
            });
            places.finished(h.topDown ? r : h.height - r - rows, rows);
            r += rows;
        }
        return {};
    }
    const Out background = converter.background();
    int next = 0;       // the next stored row to start
    Out* row = nullptr; // the place of stored row next - 1, while it is being written
    const auto leave = [&] {
        if (row)
            places.finished(pictureRow(next - 1), 1);
        row = nullptr;
    };
    // Every stored row up to `stored` is started; rows before it are done.
    const auto reach = [&](int stored) {
        for (; next <= stored && next < h.height; ++next) {
            leave();
            const int y = pictureRow(next);
            row = y < rowLimit ? places.row(y) : nullptr;
            if (row)
                std::fill_n(row, h.width, background);
        }
    };
    std::string problem = decodeRunLengthRows<Out>(file, h, converter, [&](int stored) -> Out* {
        reach(stored);
        return row;
    });
    reach(h.height - 1);
    leave();
    return problem;
}

/// Places of the rows in a target's memory: a surface's or a depth map's top rows.
template <class Out, class Target> struct TargetPlaces {
    Target& target;
    const PictureReader::DepthRowsDecoded& decoded;
    int mostRows() const { return INT_MAX; }
    Out* row(int y) { return target.row(y); }
    void finished(int first, int count) {
        if (decoded)
            decoded(first, count);
    }
};

/// Places of the rows in a batch of memory, each batch handed to consume row by row in stored
/// order once it is done: only a batch of rows is held, never the picture.
template <class Out, class Consume> class BatchPlaces {
public:
    BatchPlaces(const BmpHeader& h, const Consume& consume)
        : width_(std::size_t(h.width)), consume_(consume),
          batchRows_(
              h.coding == BmpCoding::Rows
                  ? std::clamp<std::size_t>(ChunkBytes / std::max(h.rowBytes, width_ * sizeof(Out)),
                                            1, std::size_t(h.height))
                  : 1),
          // Default-initialised: every element is written before it is read.
          memory_(new Out[width_ * batchRows_]) {}

    int mostRows() const { return int(batchRows_); }
    Out* row(int y) {
        Out* place = memory_.get() + width_ * rows_.size();
        rows_.push_back(y);
        return place;
    }
    void finished(int, int) {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            consume_(rows_[i], memory_.get() + width_ * i);
        rows_.clear();
    }

private:
    std::size_t width_;
    const Consume& consume_;
    std::size_t batchRows_;
    std::unique_ptr<Out[]> memory_;
    std::vector<int> rows_; ///< the picture rows in the batch, in stored order
};

} // namespace

std::uint64_t bmp24FileSize(std::int64_t width, std::int64_t height) {
    const std::uint64_t rowBytes = (std::uint64_t(width) * 24 + 31) / 32 * 4;
    return 54 + rowBytes * std::uint64_t(height);
}

bool fitsBmp24(std::int64_t width, std::int64_t height) {
    // Within 2^31 pixels either way, the products below cannot overflow 64 bits.
    return width >= 0 && height >= 0 && width < (std::int64_t(1) << 31) &&
           height < (std::int64_t(1) << 31) && bmp24FileSize(width, height) <= 0xFFFFFFFFu;
}

Result<BmpHeader> parseBmpHeader(const std::uint8_t* b, std::size_t count, std::uint64_t fileSize) {
    using R = Result<BmpHeader>;
    const std::string truncated = TruncatedReason;
    if (count < 2 || b[0] != 'B' || b[1] != 'M')
        return R::failure("it is not a BMP file");
    if (count < 18)
        return R::failure(truncated);
    BmpHeader h;
    std::uint64_t dataOffset = le32(b + 10);
    const std::uint32_t headerSize = le32(b + 14);
    const bool os2 = headerSize == 12;
    if (!os2 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return R::failure("its BMP header of " + std::to_string(headerSize) +
                          " bytes is not supported");
    if (count < 14 + headerSize)
        return R::failure(truncated);
    std::int64_t width = 0, height = 0;
    std::uint32_t compression = 0, colours = 0;
    if (os2) {
        width = le16(b + 18);
        height = le16(b + 20);
        h.bpp = int(le16(b + 24));
    } else {
        width = std::int32_t(le32(b + 18));
        height = std::int32_t(le32(b + 22));
        h.bpp = int(le16(b + 28));
        compression = le32(b + 30);
        colours = le32(b + 46);
    }
    if (height < 0) {
        height = -height; // 2^31 for the most negative value, refused below
        h.topDown = true;
    }
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return R::failure("its header gives an invalid size of " + sizeText(width, height));
    if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
        return R::failure(std::to_string(h.bpp) + " bits per pixel are not supported");
    const bool bitFields = compression == 3 || compression == 6;
    if (compression == 1 && h.bpp == 8)
        h.coding = BmpCoding::Rle8;
    else if (compression == 2 && h.bpp == 4)
        h.coding = BmpCoding::Rle4;
    else if (compression != 0 && !(bitFields && (h.bpp == 16 || h.bpp == 32)))
        return R::failure("its compression (" + std::to_string(compression) + ") with " +
                          std::to_string(h.bpp) + " bits per pixel is not supported");
    // What a read holds is counted by the read: a 1-bit mask far past the 4 GB of a 24-bit
    // file is read as one byte a pixel, or a few rows at a time when it is reduced.
    if (std::string problem = sizeProblem(width, height); !problem.empty())
        return R::failure(problem);
    h.width = int(width);
    h.height = int(height);

    std::uint64_t end = 14 + headerSize; // of the headers, then of the palette
    if (bitFields) {
        const std::uint8_t* masks = b + 54;
        if (headerSize == 40) { // the masks follow the header
            end += compression == 6 ? 16 : 12;
            if (count < end)
                return R::failure(truncated);
        }
        h.masks = {le32(masks), le32(masks + 4), le32(masks + 8)};
    } else if (h.bpp == 16) {
        h.masks = {0x7C00u, 0x03E0u, 0x001Fu};
    } else if (h.bpp == 32) {
        h.masks = {0xFF0000u, 0xFF00u, 0xFFu};
    }
    if (h.bpp <= 8) {
        const std::uint32_t most = 1u << h.bpp;
        std::uint32_t entries = colours == 0 ? most : std::min(colours, most);
        // An OS/2 header has no count: the palette fills the space up to the pixel data.
        if (os2)
            entries = dataOffset > end
                          ? std::uint32_t(std::min<std::uint64_t>(most, (dataOffset - end) / 3))
                          : most;
        const std::size_t entryBytes = os2 ? 3 : 4;
        const std::uint64_t paletteEnd = end + std::uint64_t(entries) * entryBytes;
        if (paletteEnd > fileSize || paletteEnd > count)
            return R::failure(truncated);
        h.palette.resize(entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = b + end + std::size_t(i) * entryBytes;
            h.palette[i] = makePixel(e[2], e[1], e[0]);
        }
        end = paletteEnd;
    }
    // An offset into the headers or the palette is read as the first byte after them.
    h.dataOffset = std::max(dataOffset, end);
    // A file seeks to its data (and is checked against its size below); a stream reads its
    // way there.
    if (fileSize == InputFile::UnknownSize && h.dataOffset - end > pictureLimits().longestBmpGap)
        return R::failure("its pixel data start " + std::to_string(h.dataOffset - end) +
                          " bytes past its headers, more than a stream skips");
    h.rowBytes = std::size_t((std::uint64_t(h.width) * std::uint64_t(h.bpp) + 31) / 32 * 4);
    if (h.coding == BmpCoding::Rows &&
        h.dataOffset + std::uint64_t(h.rowBytes) * std::uint64_t(h.height) > fileSize)
        return R::failure(truncatedProblem(h.width, h.height));
    if (h.dataOffset > fileSize)
        return R::failure(truncated);
    return h;
}

std::string decodeBmpRows(InputFile& file, const BmpHeader& h, const RowConsumer& consume) {
    BatchPlaces<Pixel, RowConsumer> places(h, consume);
    return decodeStored<Pixel>(file, h, h.height, places);
}

std::string decodeBmpDepthRows(InputFile& file, const BmpHeader& h,
                               const DepthRowConsumer& consume) {
    BatchPlaces<std::uint8_t, DepthRowConsumer> places(h, consume);
    return decodeStored<std::uint8_t>(file, h, h.height, places);
}

std::string decodeBmpInto(InputFile& file, const BmpHeader& h, Surface& target) {
    if (target.width() != h.width || target.height() > h.height)
        return "the picture does not fit the place it is read into";
    const PictureReader::DepthRowsDecoded none;
    TargetPlaces<Pixel, Surface> places{target, none};
    return decodeStored<Pixel>(file, h, target.height(), places);
}

std::string decodeBmpInto(InputFile& file, const BmpHeader& h, DepthMap& target,
                          const PictureReader::DepthRowsDecoded& decoded) {
    if (target.width() != h.width || target.height() != h.height)
        return "the picture does not fit the place it is read into";
    TargetPlaces<std::uint8_t, DepthMap> places{target, decoded};
    return decodeStored<std::uint8_t>(file, h, h.height, places);
}

Result<Surface> decodeBmpPixels(InputFile& file, const BmpHeader& h, int rows) {
    rows = std::clamp(rows, 0, h.height);
    if (rows == 0)
        return Surface();
    if (std::string problem = holdingProblem({h.width, h.height}, rows, sizeof(Pixel));
        !problem.empty())
        return Result<Surface>::failure(problem);
    Surface s = Surface::allocate(h.width, rows);
    if (std::string problem = decodeBmpInto(file, h, s); !problem.empty())
        return Result<Surface>::failure(problem);
    return s;
}

Result<DepthMap> decodeBmpDepths(InputFile& file, const BmpHeader& h) {
    if (std::string problem = holdingProblem({h.width, h.height}, h.height, 1); !problem.empty())
        return Result<DepthMap>::failure(problem);
    DepthMap map = DepthMap::allocate(h.width, h.height);
    if (std::string problem = decodeBmpInto(file, h, map); !problem.empty())
        return Result<DepthMap>::failure(problem);
    return map;
}

std::array<std::uint8_t, 54> bmp24Header(int width, int height) {
    const std::uint64_t fileSize = bmp24FileSize(width, height);
    std::array<std::uint8_t, 54> header{};
    std::uint8_t* b = header.data();
    b[0] = 'B';
    b[1] = 'M';
    storeLittleEndian<std::uint32_t>(b + 2, std::uint32_t(fileSize));
    storeLittleEndian<std::uint32_t>(b + 10, 54);
    storeLittleEndian<std::uint32_t>(b + 14, 40);
    storeLittleEndian<std::uint32_t>(b + 18, std::uint32_t(width));
    storeLittleEndian<std::uint32_t>(b + 22, std::uint32_t(height));
    storeLittleEndian<std::uint16_t>(b + 26, 1);
    storeLittleEndian<std::uint16_t>(b + 28, 24);
    storeLittleEndian<std::uint32_t>(b + 34, std::uint32_t(fileSize - 54));
    storeLittleEndian<std::uint32_t>(b + 38, 3780); // 96 dots per inch
    storeLittleEndian<std::uint32_t>(b + 42, 3780);
    return header;
}

} // namespace voxarel
