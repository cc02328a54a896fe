#pragma once

#include "PixelMemory.h"
#include "Surface.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace voxarel {

/// The Adler-32 checksum of zlib streams, carried on from adler (1 to start) over size bytes;
/// zlib's adler32() gives the same value, this one in a form the compiler vectorises.
std::uint32_t adler32Of(std::uint32_t adler, const std::uint8_t* data, std::size_t size);

/**
 * Writes a picture as a standard PNG file (8-bit RGB, rows unfiltered) as its rows arrive,
 * compressing them on every core.
 *
 * A PNG holds one zlib stream. The rows are cut into segments of a fixed number of rows, and
 * each segment is deflated on its own (no match reaches back into the segment before), ending
 * with a sync flush on a byte boundary, the last one with the final block; the segments joined
 * in order are one valid deflate stream, and their Adler-32 checksums combine into the
 * stream's. Segments depend only on the picture's width and on how many rows each call brings,
 * never on the thread count, so the bytes are the same on any machine.
 */
class PngEncoder {
public:
    /// Receives the file's bytes in order; false stops the encoder.
    using Sink = std::function<bool(const void* bytes, std::size_t count)>;

    PngEncoder(int width, int height, Sink sink);

    /// The signature and the header. False when the sink refused.
    [[nodiscard]] bool begin();
    /// The next rows, top first; rows.width is the picture's. False when the sink refused.
    [[nodiscard]] bool addRows(const PixelView& rows);
    /// The bytes of a row in the file, before compression: a filter byte and red, green, blue.
    std::size_t rowBytes() const { return rowBytes_; }
    /// A row of the picture's width into rowBytes() bytes.
    void packRow(const Pixel* row, std::uint8_t* out) const;
    /// The next count rows, top first, packed by packRow() rowBytes() apart. False when the
    /// sink refused.
    [[nodiscard]] bool addPacked(const std::uint8_t* rows, int count);
    /// The next pixels: whole rows (x is 0 and pixels.width the picture's), or the next piece
    /// of a row from column x (pixels.height is 1). False when the sink refused.
    [[nodiscard]] bool add(const PixelView& pixels, int x);
    /// The end of the stream and of the file, once every row has come. False when the sink
    /// refused or rows are missing.
    [[nodiscard]] bool finish();

private:
    struct Segment {
        WorkBuffer bytes;        ///< deflated, kept from band to band
        std::size_t size = 0;    ///< of the deflated bytes
        std::uint32_t adler = 1; ///< of the raw bytes
        std::size_t raw = 0;
    };

    bool chunk(const char type[4], const void* head, std::size_t headBytes, const void* data,
               std::size_t dataBytes);
    /// Deflates rows first .. first + count - 1 of those being added into a segment, the
    /// stream's last when last.
    using SegmentDeflater = std::function<void(int first, int count, bool last, Segment& out)>;
    /// The next rows, cut into segments deflated on every core, then written in order.
    bool addSegments(int rows, const SegmentDeflater& deflateSegmentOf);
    void deflateSegment(const PixelView& rows, int first, int count, bool last, Segment& out);
    static void deflateRaw(const std::uint8_t* raw, std::size_t rawBytes, bool last, Segment& out);
    bool putSegment(const Segment& segment);

    int width_, height_;
    Sink sink_;
    std::size_t rowBytes_; ///< raw bytes of a row: the filter byte and red, green, blue
    int segmentRows_;
    int rowsDone_ = 0;
    bool headerWritten_ = false; ///< the two zlib header bytes
    std::uint32_t adler_ = 1;
    std::vector<Segment> segments_;
};

} // namespace voxarel
