#pragma once

#include "PixelMemory.h"
#include "Surface.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace voxarel {

/**
 * Writes a picture as a standard PNG file (8-bit RGB, rows unfiltered) as its rows arrive,
 * compressing them on every core.
 *
 * A PNG holds one zlib stream. The rows are cut into segments of a fixed number of rows,
 * counted from the top, and each segment is deflated on its own (no match reaches back into
 * the segment before), ending on a byte boundary, the last one with the final block; the
 * segments joined in order are one valid deflate stream, and their Adler-32 checksums combine
 * into the stream's. The segments depend only on the picture's width, never on the order the
 * rows come in or on the thread count, so the bytes are the same on any machine.
 *
 * Bands of rows may come in any order: a segment is deflated once all its rows have come, and
 * written once every segment above it is. Rows that come from the bottom up are therefore
 * held, deflated, until the top ones come.
 */
class PngEncoder {
public:
    /// Receives the file's bytes in order; false stops the encoder.
    using Sink = std::function<bool(const void* bytes, std::size_t count)>;

    /// What a pixel is written as.
    enum class Samples {
        Rgb,  ///< red, green, blue (colour type 2)
        Grey, ///< one grey level, the pixel's blue (colour type 0)
    };

    PngEncoder(int width, int height, Sink sink, Samples samples = Samples::Rgb);

    /// The signature and the header. False when the sink refused.
    [[nodiscard]] bool begin();
    /// The next rows from the top; rows.width is the picture's. False when the sink refused.
    [[nodiscard]] bool addRows(const PixelView& rows);
    /// The bytes of a row in the file, before compression: a filter byte and the samples.
    std::size_t rowBytes() const { return rowBytes_; }
    /// A row of the picture's width into rowBytes() bytes.
    void packRow(const Pixel* row, std::uint8_t* out) const;
    /// Rows first .. first + count - 1, top first, packed by packRow() rowBytes() apart; each
    /// row comes once, in bands in any order. False when the sink refused, or for rows outside
    /// the picture or given before.
    [[nodiscard]] bool addPacked(const std::uint8_t* rows, int first, int count);
    /// The next pixels from the top: whole rows (x is 0 and pixels.width the picture's), or the
    /// next piece of a row from column x (pixels.height is 1), each piece a segment of its own.
    /// False when the sink refused.
    [[nodiscard]] bool add(const PixelView& pixels, int x);
    /// The end of the stream and of the file, once every row has come. False when the sink
    /// refused or rows are missing.
    [[nodiscard]] bool finish();

private:
    struct Segment {
        const std::uint8_t* bytes = nullptr; ///< deflated, in held_, until written
        std::size_t size = 0;
        std::uint32_t adler = 1; ///< of the raw bytes
        std::size_t raw = 0;
        int rowsIn = 0; ///< of its rows, those that have come
        bool deflated = false;
        /// Its rows as they come, when they come in more than one band.
        std::unique_ptr<WorkBuffer> gathered;
    };

    bool chunk(const char type[4], const void* head, std::size_t headBytes, const void* data,
               std::size_t dataBytes);
    /**
     * Deflated segments waiting for their turn, one after another in blocks of memory of a few
     * megabytes: held from the bottom of a large picture up, they take a page fault a block,
     * not several a segment.
     */
    class Held {
    public:
        /// A copy of the bytes; any thread may ask.
        const std::uint8_t* add(const std::uint8_t* bytes, std::size_t size);
        /// Nothing is held any longer: the memory is used again.
        void clear();

    private:
        std::mutex mutex_;
        std::vector<std::pair<PixelMemory, std::size_t>> blocks_; ///< and their sizes
        std::size_t block_ = 0, used_ = 0; ///< the block being filled, and its bytes used
    };

    /// Deflates raw bytes into a segment, on the calling thread.
    void deflateRaw(const std::uint8_t* raw, std::size_t rawBytes, bool last, Segment& out);
    bool putSegment(const Segment& segment);

    /// The samples of pixels into out, 3 or 1 bytes each.
    void packSamples(const Pixel* pixels, int count, std::uint8_t* out) const;

    int width_, height_;
    Sink sink_;
    Samples samples_;
    std::size_t rowBytes_; ///< raw bytes of a row: the filter byte and the samples
    int segmentRows_;
    std::vector<Segment> segments_;
    std::vector<bool> given_; ///< by row: it has come
    int written_ = 0;         ///< segments written
    int rowsIn_ = 0;          ///< rows that have come
    bool inPieces_ = false;
    WorkBuffer packed_; ///< rows given as pixels, packed
    Held held_;
    int waiting_ = 0; ///< segments deflated, waiting for their turn to be written
    /// Buffers for gathering segments, kept for the next.
    std::vector<std::unique_ptr<WorkBuffer>> spare_;
    bool headerWritten_ = false; ///< the two zlib header bytes
    std::uint32_t adler_ = 1;
};

} // namespace voxarel
