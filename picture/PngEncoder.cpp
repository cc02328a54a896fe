#include "PngEncoder.h"

#include "OutOfMemory.h"
#include "Parallel.h"
#include "PixelPacking.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace voxarel {

namespace {

/// About this many raw bytes make a segment: enough for deflate to find its matches, small
/// enough that a band of rows feeds every core.
constexpr std::size_t SegmentBytes = std::size_t(128) << 10;
/// The quickest compression: speed before size.
constexpr int Level = 1;

void putBig32(std::uint8_t* b, std::uint32_t v) {
    b[0] = std::uint8_t(v >> 24);
    b[1] = std::uint8_t(v >> 16);
    b[2] = std::uint8_t(v >> 8);
    b[3] = std::uint8_t(v);
}

/// A raw deflate stream for one thread, reset for each segment.
class Deflater {
public:
    Deflater() {
        if (deflateInit2(&z_, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw OutOfMemory("the PNG encoder");
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    /// Deflates raw into out (replacing its contents), ending on a byte boundary, or with the
    /// final block when last; the number of bytes.
    std::size_t run(const std::uint8_t* raw, std::size_t rawBytes, bool last, WorkBuffer& out) {
        deflateReset(&z_);
        // Room for the worst case: the loop below grows it only should zlib's bound be short.
        std::size_t room = deflateBound(&z_, uLong(rawBytes)) + 16;
        std::uint8_t* bytes = out.reserve(room);
        z_.next_in = const_cast<Bytef*>(raw);
        z_.avail_in = uInt(rawBytes);
        std::size_t written = 0;
        for (;;) {
            z_.next_out = bytes + written;
            z_.avail_out = uInt(room - written);
            const int status = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
            written = room - z_.avail_out;
            if (status == Z_STREAM_END || (!last && status == Z_OK && z_.avail_out > 0))
                return written;
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw OutOfMemory("the PNG encoder");
            WorkBuffer larger;
            std::memcpy(larger.reserve(room * 2), bytes, written);
            out = std::move(larger);
            bytes = out.reserve(room *= 2);
        }
    }

private:
    z_stream z_{};
};

} // namespace

std::uint32_t adler32Of(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t Base = 65521;
    // Each lane of a block of Lanes bytes sums its own bytes (s1) and its running sums (s2):
    // both loops over the lanes vectorise. Blocks of at most Most bytes keep s2 in 32 bits.
    constexpr std::size_t Lanes = 32, Most = 5536;
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size >= Lanes) {
        const std::size_t blocks = std::min(size, Most) / Lanes;
        std::uint32_t s1[Lanes] = {}, s2[Lanes] = {};
        for (std::size_t k = 0; k < blocks; ++k, data += Lanes)
            for (std::size_t j = 0; j < Lanes; ++j) {
                s2[j] += s1[j];
                s1[j] += data[j];
            }
        // Byte j of block k was followed by (blocks - 1 - k) * Lanes + (Lanes - j) bytes,
        // itself included: s2 holds the first part, over Lanes.
        const std::uint64_t n = blocks * Lanes;
        std::uint64_t sum1 = 0, sum2 = std::uint64_t(b) + n * a;
        for (std::size_t j = 0; j < Lanes; ++j) {
            sum1 += s1[j];
            sum2 += std::uint64_t(s2[j]) * Lanes + std::uint64_t(s1[j]) * (Lanes - j);
        }
        a = std::uint32_t((a + sum1) % Base);
        b = std::uint32_t(sum2 % Base);
        size -= n;
    }
    for (; size > 0; --size) {
        a += *data++;
        b += a;
    }
    return ((b % Base) << 16) | (a % Base);
}

PngEncoder::PngEncoder(int width, int height, Sink sink)
    : width_(width), height_(height), sink_(std::move(sink)), rowBytes_(1 + std::size_t(width) * 3),
      segmentRows_(int(std::max<std::size_t>(1, SegmentBytes / rowBytes_))) {}

bool PngEncoder::chunk(const char type[4], const void* head, std::size_t headBytes,
                       const void* data, std::size_t dataBytes) {
    std::array<std::uint8_t, 8> start{};
    putBig32(start.data(), std::uint32_t(headBytes + dataBytes));
    std::memcpy(start.data() + 4, type, 4);
    uLong crc = crc32(0, start.data() + 4, 4);
    if (headBytes)
        crc = crc32_z(crc, static_cast<const Bytef*>(head), headBytes);
    if (dataBytes)
        crc = crc32_z(crc, static_cast<const Bytef*>(data), dataBytes);
    std::array<std::uint8_t, 4> end{};
    putBig32(end.data(), std::uint32_t(crc));
    return sink_(start.data(), start.size()) && (!headBytes || sink_(head, headBytes)) &&
           (!dataBytes || sink_(data, dataBytes)) && sink_(end.data(), end.size());
}

bool PngEncoder::begin() {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::array<std::uint8_t, 13> ihdr{};
    putBig32(ihdr.data(), std::uint32_t(width_));
    putBig32(ihdr.data() + 4, std::uint32_t(height_));
    ihdr[8] = 8; // bits a sample
    ihdr[9] = 2; // RGB
    return sink_(signature, sizeof signature) && chunk("IHDR", nullptr, 0, ihdr.data(), 13);
}

void PngEncoder::deflateSegment(const PixelView& rows, int first, int count, bool last,
                                Segment& out) {
    // The raw rows of the segment: a filter byte of 0 (none), then red, green, blue.
    thread_local WorkBuffer memory;
    const std::size_t rawBytes = rowBytes_ * std::size_t(count);
    std::uint8_t* const raw = memory.reserve(rawBytes);
    for (int i = 0; i < count; ++i)
        packRow(rows.row(first + i), raw + rowBytes_ * std::size_t(i));
    deflateRaw(raw, rawBytes, last, out);
}

void PngEncoder::deflateRaw(const std::uint8_t* raw, std::size_t rawBytes, bool last,
                            Segment& out) {
    thread_local Deflater deflater;
    out.size = deflater.run(raw, rawBytes, last, out.bytes);
    out.adler = adler32Of(1, raw, rawBytes);
    out.raw = rawBytes;
}

bool PngEncoder::putSegment(const Segment& segment) {
    // The zlib header goes before the first segment: a 32 KB window, the fastest level.
    static const std::uint8_t zlibHeader[2] = {0x78, 0x01};
    const bool first = !headerWritten_;
    headerWritten_ = true;
    if (!chunk("IDAT", zlibHeader, first ? 2 : 0, segment.bytes.data(), segment.size))
        return false;
    adler_ = std::uint32_t(adler32_combine(adler_, segment.adler, z_off_t(segment.raw)));
    return true;
}

bool PngEncoder::add(const PixelView& pixels, int x) {
    if (x == 0 && pixels.width == width_)
        return addRows(pixels);
    // A piece of a row too wide to be held whole: a segment of its own.
    if (rowsDone_ >= height_ || pixels.width <= 0)
        return pixels.width <= 0;
    const bool rowEnds = x + pixels.width >= width_;
    std::vector<std::uint8_t> raw(std::size_t(pixels.width) * 3 + (x == 0 ? 1 : 0));
    std::uint8_t* o = raw.data();
    if (x == 0)
        *o++ = 0; // the row's filter: none
    packRgb(pixels.pixels, pixels.width, o);
    if (segments_.empty())
        segments_.resize(1);
    deflateRaw(raw.data(), raw.size(), rowEnds && rowsDone_ + 1 == height_, segments_.front());
    if (rowEnds)
        ++rowsDone_;
    return putSegment(segments_.front());
}

bool PngEncoder::addRows(const PixelView& rows) {
    return addSegments(rows.height, [&](int first, int count, bool last, Segment& out) {
        deflateSegment(rows, first, count, last, out);
    });
}

void PngEncoder::packRow(const Pixel* row, std::uint8_t* out) const {
    out[0] = 0; // the row's filter: none
    packRgb(row, width_, out + 1);
}

bool PngEncoder::addPacked(const std::uint8_t* rows, int count) {
    return addSegments(count, [&](int first, int n, bool last, Segment& out) {
        deflateRaw(rows + rowBytes_ * std::size_t(first), rowBytes_ * std::size_t(n), last, out);
    });
}

bool PngEncoder::addSegments(int rows, const SegmentDeflater& deflateSegmentOf) {
    if (rows <= 0)
        return true;
    const int count = std::min(rows, height_ - rowsDone_);
    const int segments = (count + segmentRows_ - 1) / segmentRows_;
    if (segments_.size() < std::size_t(segments))
        segments_.resize(std::size_t(segments));
    const bool lastRows = rowsDone_ + count == height_;
    parallelRows(segments, 1, [&](int begin, int end) {
        for (int s = begin; s < end; ++s) {
            const int first = s * segmentRows_;
            deflateSegmentOf(first, std::min(segmentRows_, count - first),
                             lastRows && s == segments - 1, segments_[std::size_t(s)]);
        }
    });
    rowsDone_ += count;
    for (int s = 0; s < segments; ++s)
        if (!putSegment(segments_[std::size_t(s)]))
            return false;
    return true;
}

bool PngEncoder::finish() {
    if (rowsDone_ != height_ || !headerWritten_)
        return false;
    std::array<std::uint8_t, 4> adler{};
    putBig32(adler.data(), adler_);
    return chunk("IDAT", nullptr, 0, adler.data(), adler.size()) &&
           chunk("IEND", nullptr, 0, nullptr, 0);
}

} // namespace voxarel
