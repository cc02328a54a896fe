#include "PngEncoder.h"

#include "ByteOrder.h"
#include "Deflate.h"
#include "OutOfMemory.h"
#include "Parallel.h"
#include "PixelPacking.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace voxarel {

namespace {

/// About this many raw bytes make a segment: enough for deflate to find its matches, small
/// enough that a band of rows feeds every core.
constexpr std::size_t SegmentBytes = std::size_t(128) << 10;
/// The least memory taken for gathering a segment's rows.
constexpr std::size_t GatherBytes = std::size_t(256) << 10;

} // namespace

PngEncoder::PngEncoder(int width, int height, Sink sink, Samples samples)
    : width_(width), height_(height), sink_(std::move(sink)), samples_(samples),
      rowBytes_(1 + std::size_t(width) * (samples == Samples::Grey ? 1 : 3)),
      segmentRows_(int(std::max<std::size_t>(1, SegmentBytes / rowBytes_))),
      // In 64 bits: a picture's height may be as large as an int.
      segments_(std::size_t(
          std::max<std::int64_t>(0, (std::int64_t(height) + segmentRows_ - 1) / segmentRows_))),
      given_(std::size_t(std::max(0, height))) {}

bool PngEncoder::chunk(const char type[4], const void* head, std::size_t headBytes,
                       const void* data, std::size_t dataBytes) {
    std::array<std::uint8_t, 8> start{};
    storeBigEndian<std::uint32_t>(start.data(), std::uint32_t(headBytes + dataBytes));
    std::memcpy(start.data() + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, start.data() + 4, 4);
    if (headBytes)
        crc = libdeflate_crc32(crc, head, headBytes);
    if (dataBytes)
        crc = libdeflate_crc32(crc, data, dataBytes);
    std::array<std::uint8_t, 4> end{};
    storeBigEndian<std::uint32_t>(end.data(), std::uint32_t(crc));
    return sink_(start.data(), start.size()) && (!headBytes || sink_(head, headBytes)) &&
           (!dataBytes || sink_(data, dataBytes)) && sink_(end.data(), end.size());
}

bool PngEncoder::begin() {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::array<std::uint8_t, 13> ihdr{};
    storeBigEndian<std::uint32_t>(ihdr.data(), std::uint32_t(width_));
    storeBigEndian<std::uint32_t>(ihdr.data() + 4, std::uint32_t(height_));
    ihdr[8] = 8;                                 // bits a sample
    ihdr[9] = samples_ == Samples::Grey ? 0 : 2; // grey or RGB
    return sink_(signature, sizeof signature) && chunk("IHDR", nullptr, 0, ihdr.data(), 13);
}

void PngEncoder::deflateRaw(const std::uint8_t* raw, std::size_t rawBytes, bool last,
                            Segment& out) {
    thread_local Deflater deflater;
    // Room for the worst case, of which a few pages are written; the segment keeps a copy.
    thread_local WorkBuffer deflated(true);
    out.size = deflater.compress(raw, rawBytes, last, deflated);
    out.bytes = held_.add(deflated.data(), out.size);
    out.adler = libdeflate_adler32(1, raw, rawBytes);
    out.raw = rawBytes;
}

const std::uint8_t* PngEncoder::Held::add(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::size_t BlockBytes = std::size_t(4) << 20;
    std::uint8_t* at = nullptr;
    {
        const std::lock_guard lock(mutex_);
        while (block_ < blocks_.size() && blocks_[block_].second - used_ < size) {
            ++block_;
            used_ = 0;
        }
        if (block_ == blocks_.size()) {
            const std::size_t blockBytes = std::max(BlockBytes, size);
            PixelMemory memory = allocatePixelMemory(blockBytes);
            if (!memory)
                throw OutOfMemory("the PNG encoder's " + std::to_string(blockBytes) + " bytes");
            blocks_.emplace_back(std::move(memory), blockBytes);
            used_ = 0;
        }
        at = static_cast<std::uint8_t*>(blocks_[block_].first.get()) + used_;
        used_ += size;
    }
    if (size > 0)
        std::memcpy(at, bytes, size);
    return at;
}

void PngEncoder::Held::clear() {
    block_ = 0;
    used_ = 0;
}

bool PngEncoder::putSegment(const Segment& segment) {
    // The zlib header goes before the first segment: a 32 KB window, the fastest level.
    static const std::uint8_t zlibHeader[2] = {0x78, 0x01};
    const bool first = !headerWritten_;
    headerWritten_ = true;
    if (!chunk("IDAT", zlibHeader, first ? 2 : 0, segment.bytes, segment.size))
        return false;
    adler_ = std::uint32_t(adler32_combine(adler_, segment.adler, z_off_t(segment.raw)));
    return true;
}

bool PngEncoder::add(const PixelView& pixels, int x) {
    if (!inPieces_ && x == 0 && pixels.width == width_)
        return addRows(pixels);
    // A piece of a row too wide to be held whole: a segment of its own, written at once. Rows
    // come either all whole or all in pieces.
    if (rowsIn_ >= height_ || pixels.width <= 0)
        return pixels.width <= 0;
    if (!inPieces_ && rowsIn_ > 0)
        return false;
    inPieces_ = true;
    const bool rowEnds = x + pixels.width >= width_;
    std::vector<std::uint8_t> raw(std::size_t(pixels.width) * (samples_ == Samples::Grey ? 1 : 3) +
                                  (x == 0 ? 1 : 0));
    std::uint8_t* o = raw.data();
    if (x == 0)
        *o++ = 0; // the row's filter: none
    packSamples(pixels.pixels, pixels.width, o);
    Segment piece;
    deflateRaw(raw.data(), raw.size(), rowEnds && rowsIn_ + 1 == height_, piece);
    if (rowEnds)
        ++rowsIn_;
    // Written at once: its memory serves the next piece, however many rows come.
    const bool written = putSegment(piece);
    held_.clear();
    return written;
}

bool PngEncoder::addRows(const PixelView& rows) {
    const int count = std::min(rows.height, height_ - rowsIn_);
    if (count <= 0)
        return rows.height <= 0;
    std::uint8_t* const packed = packed_.reserve(rowBytes_ * std::size_t(count));
    parallelRows(count, int(std::max<std::size_t>(1, SegmentBytes / rowBytes_)),
                 [&](int begin, int end) {
                     for (int i = begin; i < end; ++i)
                         packRow(rows.row(i), packed + rowBytes_ * std::size_t(i));
                 });
    return addPacked(packed, rowsIn_, count);
}

void PngEncoder::packRow(const Pixel* row, std::uint8_t* out) const {
    out[0] = 0; // the row's filter: none
    packSamples(row, width_, out + 1);
}

void PngEncoder::packSamples(const Pixel* pixels, int count, std::uint8_t* out) const {
    if (samples_ == Samples::Rgb) {
        packRgb(pixels, count, out);
        return;
    }
    for (int x = 0; x < count; ++x)
        out[x] = std::uint8_t(pixels[x]);
}

bool PngEncoder::addPacked(const std::uint8_t* rows, int first, int count) {
    if (count <= 0)
        return true;
    if (inPieces_ || first < 0 || count > height_ - first)
        return false;
    if (std::find(given_.begin() + first, given_.begin() + first + count, true) !=
        given_.begin() + first + count)
        return false; // rows given twice
    std::fill(given_.begin() + first, given_.begin() + first + count, true);
    // The segments the rows complete, and where each one's raw bytes are: in place when the
    // rows hold it whole, else gathered with the rows that came before.
    std::vector<std::pair<int, const std::uint8_t*>> ready;
    const int last = first + count;
    for (int k = first / segmentRows_; std::int64_t(k) * segmentRows_ < last; ++k) {
        Segment& s = segments_[std::size_t(k)];
        const int top = k * segmentRows_;
        const int end = int(std::min<std::int64_t>(std::int64_t(top) + segmentRows_, height_));
        const int from = std::max(first, top), to = std::min(last, end);
        if (from == top && to == end) {
            s.rowsIn = end - top;
            ready.emplace_back(k, rows + rowBytes_ * std::size_t(top - first));
            continue;
        }
        if (!s.gathered) {
            if (spare_.empty())
                spare_.push_back(std::make_unique<WorkBuffer>());
            s.gathered = std::move(spare_.back());
            spare_.pop_back();
            // At least a few hundred kilobytes, so that the block comes as one huge page: one
            // fault, not one each 4 KB.
            s.gathered->reserve(std::max(rowBytes_ * std::size_t(end - top), GatherBytes));
        }
        std::memcpy(s.gathered->data() + rowBytes_ * std::size_t(from - top),
                    rows + rowBytes_ * std::size_t(from - first),
                    rowBytes_ * std::size_t(to - from));
        s.rowsIn += to - from;
        if (s.rowsIn == end - top)
            ready.emplace_back(k, s.gathered->data());
    }
    const int lastSegment = int(segments_.size()) - 1;
    parallelRows(int(ready.size()), 1, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const auto [k, raw] = ready[std::size_t(i)];
            Segment& s = segments_[std::size_t(k)];
            deflateRaw(raw, rowBytes_ * std::size_t(s.rowsIn), k == lastSegment, s);
        }
    });
    for (const auto& [k, raw] : ready) {
        Segment& s = segments_[std::size_t(k)];
        s.deflated = true;
        ++waiting_;
        if (s.gathered)
            spare_.push_back(std::move(s.gathered));
    }
    rowsIn_ += count;
    // Every segment whose turn has come, in order; once none waits, their memory is used again.
    for (; written_ < int(segments_.size()) && segments_[std::size_t(written_)].deflated;
         ++written_) {
        Segment& s = segments_[std::size_t(written_)];
        if (!putSegment(s))
            return false;
        s.bytes = nullptr;
        --waiting_;
    }
    if (waiting_ == 0)
        held_.clear();
    return true;
}

bool PngEncoder::finish() {
    if (rowsIn_ != height_ || !headerWritten_ || (!inPieces_ && written_ != int(segments_.size())))
        return false;
    std::array<std::uint8_t, 4> adler{};
    storeBigEndian<std::uint32_t>(adler.data(), adler_);
    return chunk("IDAT", nullptr, 0, adler.data(), adler.size()) &&
           chunk("IEND", nullptr, 0, nullptr, 0);
}

} // namespace voxarel
