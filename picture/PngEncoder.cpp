#include "PngEncoder.h"

#include "OutOfMemory.h"
#include "Parallel.h"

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
    /// final block when last.
    void run(const std::vector<std::uint8_t>& raw, bool last, std::vector<std::uint8_t>& out) {
        deflateReset(&z_);
        out.resize(deflateBound(&z_, uLong(raw.size())) + 16);
        z_.next_in = const_cast<Bytef*>(raw.data());
        z_.avail_in = uInt(raw.size());
        std::size_t written = 0;
        for (;;) {
            z_.next_out = out.data() + written;
            z_.avail_out = uInt(out.size() - written);
            const int status = deflate(&z_, last ? Z_FINISH : Z_SYNC_FLUSH);
            written = out.size() - z_.avail_out;
            if (status == Z_STREAM_END || (!last && status == Z_OK && z_.avail_out > 0))
                break;
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw OutOfMemory("the PNG encoder");
            out.resize(out.size() * 2);
        }
        out.resize(written);
    }

private:
    z_stream z_{};
};

} // namespace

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
    thread_local std::vector<std::uint8_t> raw;
    raw.resize(rowBytes_ * std::size_t(count));
    for (int i = 0; i < count; ++i) {
        std::uint8_t* o = raw.data() + rowBytes_ * std::size_t(i);
        const Pixel* in = rows.row(first + i);
        *o++ = 0;
        for (int x = 0; x < width_; ++x, o += 3) {
            o[0] = std::uint8_t(in[x] >> 16);
            o[1] = std::uint8_t(in[x] >> 8);
            o[2] = std::uint8_t(in[x]);
        }
    }
    thread_local Deflater deflater;
    deflater.run(raw, last, out.bytes);
    out.adler = std::uint32_t(adler32_z(1, raw.data(), raw.size()));
    out.raw = raw.size();
}

bool PngEncoder::addRows(const PixelView& rows) {
    if (rows.height <= 0)
        return true;
    const int count = std::min(rows.height, height_ - rowsDone_);
    const int segments = (count + segmentRows_ - 1) / segmentRows_;
    if (segments_.size() < std::size_t(segments))
        segments_.resize(std::size_t(segments));
    const bool lastRows = rowsDone_ + count == height_;
    parallelRows(segments, 1, [&](int begin, int end) {
        for (int s = begin; s < end; ++s) {
            const int first = s * segmentRows_;
            deflateSegment(rows, first, std::min(segmentRows_, count - first),
                           lastRows && s == segments - 1, segments_[std::size_t(s)]);
        }
    });
    rowsDone_ += count;
    for (int s = 0; s < segments; ++s) {
        const Segment& segment = segments_[std::size_t(s)];
        // The zlib header goes before the first segment: a 32 KB window, the fastest level.
        static const std::uint8_t zlibHeader[2] = {0x78, 0x01};
        const bool first = !headerWritten_;
        headerWritten_ = true;
        if (!chunk("IDAT", zlibHeader, first ? 2 : 0, segment.bytes.data(), segment.bytes.size()))
            return false;
        adler_ = std::uint32_t(adler32_combine(adler_, segment.adler, z_off_t(segment.raw)));
    }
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
