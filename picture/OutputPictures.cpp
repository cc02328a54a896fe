#include "OutputPictures.h"

#include "AtomicFile.h"
#include "BmpCodec.h"
#include "OutOfMemory.h"
#include "PixelPacking.h"
#include "PngEncoder.h"
#include "VideoOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

using namespace voxarel;

std::optional<OutputFormat> formatNamed(std::string name) {
    name = asciiLowercase(std::move(name));
    if (name == "bmp")
        return OutputFormat::Bmp;
    if (name == "png")
        return OutputFormat::Png;
    if (name == "ppm")
        return OutputFormat::Ppm;
    if (name == "pam")
        return OutputFormat::Pam;
    if (name == "y4m")
        return OutputFormat::Y4m;
    return std::nullopt;
}

std::optional<OutputFormat> formatOfExtension(const std::filesystem::path& path) {
    const std::string extension = utf8(path.extension());
    if (extension.size() < 2)
        return std::nullopt;
    return formatNamed(extension.substr(1));
}

std::string extensionOf(OutputFormat format) {
    switch (format) {
    case OutputFormat::Png:
        return ".png";
    case OutputFormat::Ppm:
        return ".ppm";
    case OutputFormat::Pam:
        return ".pam";
    case OutputFormat::Y4m:
        return ".y4m";
    case OutputFormat::Bmp:
        break;
    }
    return ".bmp";
}

namespace {

class FileOutput final : public Output {
public:
    explicit FileOutput(AtomicFile file) : file_(std::move(file)) {}
    bool write(const void* bytes, std::size_t count) override { return file_.write(bytes, count); }
    std::string finish() override { return file_.commit(); }

private:
    AtomicFile file_;
};

/// A stream written as it goes: standard output, or a named pipe or device it opened.
class StreamOutput final : public Output {
public:
    /// shown is what messages call it ("standard output", or the quoted name).
    StreamOutput(std::FILE* file, bool owned, std::string shown)
        : file_(file), owned_(owned), shown_(std::move(shown)) {
#if defined(_WIN32)
        if (!owned)
            _setmode(_fileno(file_), _O_BINARY);
#endif
    }
    ~StreamOutput() override {
        if (owned_)
            std::fclose(file_);
    }
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    bool write(const void* bytes, std::size_t count) override {
        if (error_ != 0)
            return false;
        errno = 0;
        if (std::fwrite(bytes, 1, count, file_) == count)
            return true;
        error_ = errno ? errno : EIO;
        return false;
    }
    std::string finish() override {
        return flush() ? std::string()
                       : "Cannot write to " + shown_ + ": " + systemReason(error_) + ".";
    }
    bool flush() override {
        if (error_ == 0 && std::fflush(file_) != 0)
            error_ = errno ? errno : EIO;
        return error_ == 0;
    }
    bool readerGone() const override {
        return error_ == EPIPE || filesystem::readerHasGone(file_);
    }

private:
    std::FILE* file_;
    bool owned_;
    std::string shown_;
    int error_ = 0;
};

/// What every encoder shares: the output, opened when the picture begins, and its reason for
/// refusing a write.
class StreamBase : public EncodingStream {
public:
    explicit StreamBase(Opener open) : open_(std::move(open)) {}

    std::string refusal(std::int64_t, std::int64_t) const override { return {}; }

    std::string write(PictureRows& rows) final {
        Result<std::unique_ptr<Output>> out = open_();
        if (!out)
            return out.error();
        out_ = std::move(*out);
        if (std::string problem = encode(rows); !problem.empty())
            return problem;
        complete_ = true;
        return {};
    }

    std::string finish() override {
        if (!out_)
            return "Cannot write the picture: it was never begun.";
        std::string problem = out_->finish();
        if (problem.empty() && !complete_)
            problem = "Cannot write the picture: it is not complete.";
        return problem;
    }

protected:
    /// Writes the whole picture, headers first.
    virtual std::string encode(PictureRows& rows) = 0;
    bool put(const void* bytes, std::size_t count) { return out_->write(bytes, count); }
    /// The output's reason for refusing a write, as a message.
    std::string refused() { return out_->finish(); }

    /// Writes each band of rows packed rowBytes apart, as they come.
    BytesTaker putRows(std::size_t rowBytes) {
        return [this, rowBytes](const std::uint8_t* bytes, int, int count) {
            return put(bytes, rowBytes * std::size_t(count)) ? std::string() : refused();
        };
    }

    /// Writes a piece of a row too wide to be held whole, packed by pack into three bytes a
    /// pixel, and zeros more bytes of zeros after it.
    std::string putPiece(const PixelView& piece, void (*pack)(const Pixel*, int, std::uint8_t*),
                         std::size_t zeros) {
        const std::size_t bytes = std::size_t(piece.width) * 3;
        buffer_.assign(bytes + zeros, 0);
        pack(piece.pixels, piece.width, buffer_.data());
        return put(buffer_.data(), buffer_.size()) ? std::string() : refused();
    }

    std::vector<std::uint8_t> buffer_;

    Opener open_;
    std::unique_ptr<Output> out_;
    bool complete_ = false;
};

class BmpStream final : public StreamBase {
public:
    using StreamBase::StreamBase;
    std::string refusal(std::int64_t width, std::int64_t height) const override {
        if (!fitsBmp24(width, height))
            return "A picture of " + sizeText(width, height) +
                   " is too large for a BMP file of at most 4 GB.";
        return {};
    }
    std::string encode(PictureRows& rows) override {
        const int width = rows.width(), height = rows.height();
        if (std::string problem = refusal(width, height); !problem.empty())
            return problem;
        const auto header = bmp24Header(width, height);
        if (!put(header.data(), header.size()))
            return refused();
        // A BMP file stores the bottom row first: the bands come from the bottom up, each row
        // packed as it is drawn, and each band written while the next is drawn.
        const std::size_t padding = (4 - std::size_t(width) * 3 % 4) % 4;
        if (!rows.inPieces()) {
            const RowFormat format{std::size_t(width) * 3 + padding,
                                   [width, padding](const Pixel* row, std::uint8_t* out) {
                                       packBgr(row, width, out);
                                       std::memset(out + std::size_t(width) * 3, 0, padding);
                                   },
                                   true};
            return rows.drawPacked(true, true, format, putRows(format.rowBytes));
        }
        // Pieces of rows too wide to be held whole: the padding follows a row's last piece.
        return rows.drawAll(true, false, [&](const PixelView& piece, int x) {
            return putPiece(piece, packBgr, x + piece.width == width ? padding : 0);
        });
    }
};

class NetpbmStream final : public StreamBase {
public:
    NetpbmStream(Opener open, bool pam) : StreamBase(std::move(open)), pam_(pam) {}
    std::string encode(PictureRows& rows) override {
        const int width = rows.width(), height = rows.height();
        const std::string header =
            pam_ ? "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                       "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"
                 : "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        if (!put(header.data(), header.size()))
            return refused();
        // From the top down, each row packed as it is drawn, and each band written while the
        // next is drawn.
        if (!rows.inPieces()) {
            const RowFormat format{
                std::size_t(width) * 3,
                [width](const Pixel* row, std::uint8_t* out) { packRgb(row, width, out); }};
            return rows.drawPacked(false, true, format, putRows(format.rowBytes));
        }
        return rows.drawAll(false, false, [this](const PixelView& piece, int) {
            return putPiece(piece, packRgb, 0);
        });
    }

private:
    bool pam_;
};

class PngStream final : public StreamBase {
public:
    using StreamBase::StreamBase;
    std::string encode(PictureRows& rows) override {
        PngEncoder encoder(
            rows.width(), rows.height(),
            [this](const void* bytes, std::size_t count) { return put(bytes, count); });
        if (!encoder.begin())
            return refused();
        // The compression takes every core itself, so nothing is drawn meanwhile. Rows are
        // packed as they are drawn, and drawn from the bottom up when they can be had soonest
        // so: the encoder holds the deflated rows until the top ones come.
        const RowFormat format{encoder.rowBytes(), [&encoder](const Pixel* row, std::uint8_t* out) {
                                   encoder.packRow(row, out);
                               }};
        const std::string problem =
            !rows.inPieces()
                ? rows.drawPacked(rows.readyFromBottom(), false, format,
                                  [&](const std::uint8_t* bytes, int first, int count) {
                                      return encoder.addPacked(bytes, first, count) ? std::string()
                                                                                    : refused();
                                  })
                : rows.drawAll(false, false, [&](const PixelView& piece, int x) {
                      return encoder.add(piece, x) ? std::string() : refused();
                  });
        if (!problem.empty())
            return problem;
        return encoder.finish() ? std::string() : refused();
    }
};

/// One frame of YUV4MPEG2 in the writer's defaults.
class Y4mStream final : public StreamBase {
public:
    using StreamBase::StreamBase;
    std::string encode(PictureRows& rows) override {
        Y4mWriter writer(*out_, Chroma::C444, FrameRate{});
        if (std::string problem = writer.refusal(rows.width(), rows.height()); !problem.empty())
            return problem;
        return writer.write(rows);
    }
};

} // namespace

Result<std::unique_ptr<Output>> Output::toFile(const std::filesystem::path& path) {
    Result<AtomicFile> file = AtomicFile::create(path);
    if (!file)
        return Result<std::unique_ptr<Output>>::failure(file.error());
    return std::unique_ptr<Output>(std::make_unique<FileOutput>(std::move(*file)));
}

std::unique_ptr<Output> Output::toStandardOutput() {
    return std::make_unique<StreamOutput>(stdout, false, "standard output");
}

Result<std::unique_ptr<Output>> Output::toPipeOrDevice(const std::filesystem::path& path) {
    std::FILE* file = filesystem::openFile(path, "wb");
    if (!file)
        return Result<std::unique_ptr<Output>>::failure("Cannot write " + quoted(path) + ": " +
                                                        systemReason(errno) + ".");
    return std::unique_ptr<Output>(std::make_unique<StreamOutput>(file, true, quoted(path)));
}

std::unique_ptr<EncodingStream> EncodingStream::make(OutputFormat format, Opener open) {
    switch (format) {
    case OutputFormat::Png:
        return std::make_unique<PngStream>(std::move(open));
    case OutputFormat::Ppm:
        return std::make_unique<NetpbmStream>(std::move(open), false);
    case OutputFormat::Pam:
        return std::make_unique<NetpbmStream>(std::move(open), true);
    case OutputFormat::Y4m:
        return std::make_unique<Y4mStream>(std::move(open));
    case OutputFormat::Bmp:
        break;
    }
    return std::make_unique<BmpStream>(std::move(open));
}
