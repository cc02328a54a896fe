#include "PictureWriter.h"

#include "BmpCodec.h"
#include "Parallel.h"
#include "PixelMemory.h"
#include "PixelPacking.h"
#include "PngEncoder.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace voxarel {

std::optional<Chroma> chromaNamed(const std::string& name) {
    const std::string lower = asciiLowercase(name);
    if (lower == "444")
        return Chroma::C444;
    if (lower == "420")
        return Chroma::C420;
    if (lower == "mono")
        return Chroma::Mono;
    return std::nullopt;
}

namespace {

/// What the writers of three bytes a pixel share: the output, and the bytes of a piece of a
/// row too wide to be held whole.
class ByteWriter : public PictureWriter {
public:
    explicit ByteWriter(Output& out) : out_(out) {}

    Status takeBytes(const std::uint8_t* bytes, int, int count) override {
        return put(bytes, rowBytes_ * std::size_t(count));
    }

    Status end() override { return {}; }

protected:
    Status put(const void* bytes, std::size_t count) {
        return out_.write(bytes, count) ? Status() : out_.refused();
    }

    /// Writes a piece of a row, packed by pack into three bytes a pixel, and zeros more bytes
    /// of zeros after it.
    Status putPiece(const PixelView& piece, void (*pack)(const Pixel*, int, std::uint8_t*),
                    std::size_t zeros) {
        const std::size_t bytes = std::size_t(piece.width) * 3;
        piece_.assign(bytes + zeros, 0);
        pack(piece.pixels, piece.width, piece_.data());
        return put(piece_.data(), piece_.size());
    }

    Output& out_;
    std::size_t rowBytes_ = 0; ///< of a packed row
    int width_ = 0;

private:
    std::vector<std::uint8_t> piece_;
};

class BmpWriter final : public ByteWriter {
public:
    using ByteWriter::ByteWriter;

    Status begin(const PictureShape& shape, SinkLayout& layout) override {
        if (Status refused = bmpRefusal(shape.width, shape.height, {}); !refused)
            return refused;
        const auto header = bmp24Header(shape.width, shape.height);
        if (Status put = this->put(header.data(), header.size()); !put)
            return put;
        // A BMP file stores the bottom row first: the bands come from the bottom up, each row
        // packed as it is drawn, and each band written while the next is drawn.
        width_ = shape.width;
        padding_ = (4 - std::size_t(width_) * 3 % 4) % 4;
        rowBytes_ = std::size_t(width_) * 3 + padding_;
        layout.order = SinkLayout::Order::BottomUp;
        layout.beside = true;
        layout.rowBytes = rowBytes_;
        layout.pack = [width = width_, padding = padding_](const Pixel* row, std::uint8_t* out) {
            packBgr(row, width, out);
            std::memset(out + std::size_t(width) * 3, 0, padding);
        };
        layout.bottomRowFirst = true;
        return {};
    }

    /// Pieces of rows too wide to be held whole: the padding follows a row's last piece.
    Status takePixels(const PixelView& piece, int, int x) override {
        return putPiece(piece, packBgr, x + piece.width == width_ ? padding_ : 0);
    }

private:
    std::size_t padding_ = 0;
};

class NetpbmWriter final : public ByteWriter {
public:
    NetpbmWriter(Output& out, bool pam) : ByteWriter(out), pam_(pam) {}

    Status begin(const PictureShape& shape, SinkLayout& layout) override {
        const std::string w = std::to_string(shape.width), h = std::to_string(shape.height);
        const std::string header = pam_ ? "P7\nWIDTH " + w + "\nHEIGHT " + h +
                                              "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"
                                        : "P6\n" + w + " " + h + "\n255\n";
        if (Status put = this->put(header.data(), header.size()); !put)
            return put;
        // From the top down, each row packed as it is drawn, and each band written while the
        // next is drawn.
        width_ = shape.width;
        rowBytes_ = std::size_t(width_) * 3;
        layout.order = SinkLayout::Order::TopDown;
        layout.beside = true;
        layout.rowBytes = rowBytes_;
        layout.pack = [width = width_](const Pixel* row, std::uint8_t* out) {
            packRgb(row, width, out);
        };
        return {};
    }

    Status takePixels(const PixelView& piece, int, int) override {
        return putPiece(piece, packRgb, 0);
    }

private:
    bool pam_;
};

class PngWriter final : public PictureWriter {
public:
    explicit PngWriter(Output& out) : out_(out) {}

    Status begin(const PictureShape& shape, SinkLayout& layout) override {
        encoder_ = std::make_unique<PngEncoder>(
            shape.width, shape.height,
            [this](const void* bytes, std::size_t count) { return out_.write(bytes, count); });
        if (!encoder_->begin())
            return out_.refused();
        // The compression takes every core itself, so nothing is drawn meanwhile. Rows are
        // packed as they are drawn, and drawn from the bottom up when they can be had soonest
        // so: the encoder holds the deflated rows until the top ones come. Pieces of rows too
        // wide to be held whole come from the top down.
        layout.order = shape.inPieces ? SinkLayout::Order::TopDown : SinkLayout::Order::Soonest;
        layout.rowBytes = encoder_->rowBytes();
        layout.pack = [encoder = encoder_.get()](const Pixel* row, std::uint8_t* out) {
            encoder->packRow(row, out);
        };
        return {};
    }

    Status takeBytes(const std::uint8_t* bytes, int first, int count) override {
        return encoder_->addPacked(bytes, first, count) ? Status() : out_.refused();
    }

    Status takePixels(const PixelView& piece, int, int x) override {
        return encoder_->add(piece, x) ? Status() : out_.refused();
    }

    Status end() override {
        const bool finished = encoder_->finish();
        encoder_.reset();
        return finished ? Status() : out_.refused();
    }

private:
    Output& out_;
    std::unique_ptr<PngEncoder> encoder_;
};

/// Rows packed at a time when a drawn picture is written: about this many bytes.
constexpr std::size_t BatchBytes = std::size_t(256) << 10;
/// A thread is worth starting for about this many bytes of rows.
constexpr std::size_t ThreadBytes = std::size_t(64) << 10;

} // namespace

Status bmpRefusal(std::int64_t width, std::int64_t height, const WriterOptions&) {
    if (!fitsBmp24(width, height))
        return Status::failed("A picture of " + sizeText(width, height) +
                              " is too large for a BMP file of at most 4 GB.");
    return {};
}

Status anySize(std::int64_t, std::int64_t, const WriterOptions&) {
    return {};
}

PictureWriterPtr bmpWriter(Output& out, const WriterOptions&) {
    return std::make_unique<BmpWriter>(out);
}

PictureWriterPtr pngWriter(Output& out, const WriterOptions&) {
    return std::make_unique<PngWriter>(out);
}

PictureWriterPtr ppmWriter(Output& out, const WriterOptions&) {
    return std::make_unique<NetpbmWriter>(out, false);
}

PictureWriterPtr pamWriter(Output& out, const WriterOptions&) {
    return std::make_unique<NetpbmWriter>(out, true);
}

Status writePicture(const PixelView& picture, PictureSink& sink) {
    const int width = picture.width, height = picture.height;
    SinkLayout layout;
    if (Status begun = sink.begin({width, height, width, false}, layout); !begun)
        return begun;
    const bool bottomUp = layout.order == SinkLayout::Order::BottomUp;
    const auto rowAt = [&](int done) { return bottomUp ? height - 1 - done : done; };
    if (layout.rowTarget) {
        for (int y = 0; y < height; ++y)
            std::copy_n(picture.row(y), width, layout.rowTarget(y));
        return sink.end();
    }
    if (layout.rowBytes == 0) {
        for (int done = 0; done < height;) {
            const int count = std::min(height - done, std::max(1, int(BatchBytes / 4 / width)));
            const int first = bottomUp ? height - done - count : done;
            PixelView band{picture.row(first), width, count, picture.stride};
            if (Status taken = sink.takePixels(band, first, 0); !taken)
                return taken;
            done += count;
        }
        return sink.end();
    }
    const std::size_t rowBytes = layout.rowBytes;
    const int batchRows = int(std::max<std::size_t>(1, BatchBytes / rowBytes));
    WorkBuffer memory;
    std::uint8_t* const batch =
        memory.reserve(rowBytes * std::size_t(std::max(1, std::min(batchRows, height))));
    for (int done = 0; done < height;) {
        const int count = std::min(batchRows, height - done);
        const int rowsPerThread = int(std::max<std::size_t>(1, ThreadBytes / rowBytes));
        parallelRows(count, rowsPerThread, [&](int begin, int stop) {
            for (int i = begin; i < stop; ++i) {
                const int slot = layout.bottomRowFirst != bottomUp ? count - 1 - i : i;
                layout.pack(picture.row(rowAt(done + i)), batch + rowBytes * std::size_t(slot));
            }
        });
        const int first = bottomUp ? height - done - count : done;
        if (Status taken = sink.takeBytes(batch, first, count); !taken)
            return taken;
        done += count;
    }
    return sink.end();
}

} // namespace voxarel
