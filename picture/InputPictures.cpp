#include "InputPictures.h"

#include "BoxFilter.h"
#include "InputFile.h"
#include "OutOfMemory.h"
#include "PictureFile.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

using namespace voxarel;

namespace {

/**
 * The parts every reader here shares: it decodes whole rows, top first, into 32-bit pixels,
 * and the picture, its top rows, its depths and a reduced copy are all made from them.
 */
class RowPicture : public PictureReader {
public:
    RowPicture(std::string name, Size size) : name_(std::move(name)), size_(size) {}

    Size size() const override { return size_; }

    Result<Surface> readPixels(int rows) override {
        rows = int(std::clamp<std::int64_t>(rows, 0, size_.height));
        if (rows == 0)
            return Surface();
        Surface s = Surface::allocate(int(size_.width), rows);
        if (std::string problem = decode(rows,
                                         [&](int y, const Pixel* row) {
                                             std::memcpy(s.row(y), row,
                                                         std::size_t(size_.width) * sizeof(Pixel));
                                         });
            !problem.empty())
            return fail<Surface>(problem);
        return s;
    }

    Result<DepthMap> readDepths() override {
        DepthMap map = DepthMap::allocate(int(size_.width), int(size_.height));
        if (std::string problem = decode(int(size_.height),
                                         [&](int y, const Pixel* row) {
                                             std::uint8_t* out = map.row(y);
                                             for (std::int64_t x = 0; x < size_.width; ++x)
                                                 out[x] = std::uint8_t(row[x]); // blue
                                         });
            !problem.empty())
            return fail<DepthMap>(problem);
        return map;
    }

    Result<Surface> readReduced(int width, int height) override {
        if (width >= size_.width && height >= size_.height)
            return readPixels(int(size_.height));
        Result<Surface> s = reduceRows(
            int(size_.width), int(size_.height), width, height,
            [this](const RowConsumer& consume) { return decode(int(size_.height), consume); });
        if (!s)
            return fail<Surface>(s.error());
        return s;
    }

protected:
    /// Decodes the top rows, handing each to sink in order; empty, or the reason.
    virtual std::string decode(int rows, const RowConsumer& sink) = 0;

    template <class T> Result<T> fail(const std::string& reason) const {
        return Result<T>::failure(readError(name_, reason));
    }

    std::string name_;
    Size size_;
};

// ---------------------------------------------------------------------------------------
// PNG

int readPngBytes(spng_ctx*, void* user, void* into, std::size_t length) {
    auto* file = static_cast<InputFile*>(user);
    if (file->read(into, length) != length)
        return file->failed() ? SPNG_IO_ERROR : SPNG_IO_EOF;
    return 0;
}

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngFree>;

std::string pngReason(int error, const InputFile& file) {
    if (error == SPNG_EMEM)
        throw OutOfMemory("the PNG decoder");
    if (error == SPNG_IO_ERROR && file.failed())
        return file.reason();
    if (error == SPNG_IO_EOF)
        return "the file is truncated";
    return std::string("it is not a valid PNG file (") + spng_strerror(error) + ")";
}

/// Memory a PNG may ask for beside its pixels (text, profiles and the like).
constexpr std::size_t PngChunkLimit = std::size_t(64) << 20;

class PngPicture final : public RowPicture {
public:
    /// The context reads from *file, which the picture keeps where it is.
    PngPicture(std::string name, Size size, std::unique_ptr<InputFile> file, SpngContext ctx,
               bool interlaced)
        : RowPicture(std::move(name), size), file_(std::move(file)), ctx_(std::move(ctx)),
          interlaced_(interlaced) {}

protected:
    std::string decode(int rows, const RowConsumer& sink) override {
        if (used_)
            return "it can be read only once";
        used_ = true;
        const std::size_t width = std::size_t(size_.width);
        std::vector<Pixel> pixels(width);
        const auto convert = [&](const std::uint8_t* rgba, int y) {
            for (std::size_t x = 0; x < width; ++x, rgba += 4)
                pixels[x] = makePixel(rgba[0], rgba[1], rgba[2]);
            sink(y, pixels.data());
        };
        if (interlaced_) {
            // Passes revisit rows: the whole picture first.
            std::size_t bytes = 0;
            if (int e = spng_decoded_image_size(ctx_.get(), SPNG_FMT_RGBA8, &bytes))
                return pngReason(e, *file_);
            std::vector<std::uint8_t> image(bytes);
            if (int e = spng_decode_image(ctx_.get(), image.data(), bytes, SPNG_FMT_RGBA8, 0))
                return pngReason(e, *file_);
            for (int y = 0; y < rows; ++y)
                convert(image.data() + std::size_t(y) * width * 4, y);
            return {};
        }
        if (int e =
                spng_decode_image(ctx_.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE))
            return pngReason(e, *file_);
        std::vector<std::uint8_t> row(width * 4);
        for (int y = 0; y < rows; ++y) {
            const int e = spng_decode_row(ctx_.get(), row.data(), row.size());
            if (e != 0 && !(e == SPNG_EOI && y == size_.height - 1))
                return pngReason(e, *file_);
            convert(row.data(), y);
        }
        return {};
    }

private:
    std::unique_ptr<InputFile> file_;
    SpngContext ctx_;
    bool interlaced_;
    bool used_ = false;
};

// ---------------------------------------------------------------------------------------
// Netpbm

/// A Netpbm header: what the samples are and where they start.
struct NetpbmHeader {
    char kind = 0; ///< '4', '5', '6' or '7'
    std::int64_t width = 0, height = 0;
    int depth = 1; ///< samples a pixel
    std::uint32_t maxval = 1;
    std::uint64_t dataOffset = 0;
};

/// Reads the header from the start of the file's bytes.
Result<NetpbmHeader> parseNetpbm(const std::vector<std::uint8_t>& b) {
    using R = Result<NetpbmHeader>;
    std::size_t at = 2;
    NetpbmHeader h;
    h.kind = char(b[1]);
    const auto isSpace = [](int c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    // A number after blanks and comments.
    const auto number = [&](std::int64_t& out) {
        for (;;) {
            while (at < b.size() && isSpace(b[at]))
                ++at;
            if (at < b.size() && b[at] == '#') {
                while (at < b.size() && b[at] != '\n')
                    ++at;
                continue;
            }
            break;
        }
        if (at >= b.size() || b[at] < '0' || b[at] > '9')
            return false;
        out = 0;
        for (; at < b.size() && b[at] >= '0' && b[at] <= '9'; ++at) {
            out = out * 10 + (b[at] - '0');
            if (out > (std::int64_t(1) << 40))
                return false;
        }
        return true;
    };
    std::int64_t maxval = 1;
    if (h.kind == '7') {
        // PAM: lines of "WORD value" up to ENDHDR.
        std::string tupleType;
        bool ended = false;
        while (!ended && at < b.size()) {
            std::size_t end = at;
            while (end < b.size() && b[end] != '\n')
                ++end;
            std::string line(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(end));
            at = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::size_t space = line.find_first_of(" \t");
            const std::string word = line.substr(0, space);
            const std::string value =
                space == std::string::npos ? std::string() : line.substr(space + 1);
            const auto integer = [&](std::int64_t& out) {
                char* stop = nullptr;
                out = std::strtoll(value.c_str(), &stop, 10);
                return stop && stop != value.c_str() && out >= 0 && out < (std::int64_t(1) << 40);
            };
            std::int64_t v = 0;
            if (word == "ENDHDR")
                ended = true;
            else if (word == "WIDTH" && integer(v))
                h.width = v;
            else if (word == "HEIGHT" && integer(v))
                h.height = v;
            else if (word == "DEPTH" && integer(v))
                h.depth = int(std::min<std::int64_t>(v, 1000));
            else if (word == "MAXVAL" && integer(v))
                maxval = v;
            else if (word == "TUPLTYPE")
                tupleType = value;
            else if (!word.empty() && word[0] != '#')
                return R::failure("its PAM header line \"" + line.substr(0, 40) +
                                  "\" is not valid");
        }
        if (!ended)
            return R::failure("its PAM header has no end (ENDHDR)");
        if (h.depth < 1 || h.depth > 4)
            return R::failure("PAM pictures of depth " + std::to_string(h.depth) +
                              " are not supported");
    } else {
        if (!number(h.width) || !number(h.height))
            return R::failure("its Netpbm header is not valid");
        if (h.kind != '4' && !number(maxval))
            return R::failure("its Netpbm header is not valid");
        if (at >= b.size() || !isSpace(b[at]))
            return R::failure("its Netpbm header is not valid");
        ++at; // the single blank before the samples
        h.depth = h.kind == '6' ? 3 : 1;
    }
    if (h.kind != '4' && (maxval < 1 || maxval > 65535))
        return R::failure("its maximum sample value " + std::to_string(maxval) +
                          " is not 1 to 65535");
    h.maxval = std::uint32_t(maxval);
    if (h.width < 1 || h.height < 1)
        return R::failure("its header gives an invalid size of " + sizeText(h.width, h.height));
    h.dataOffset = at;
    return h;
}

class NetpbmPicture final : public RowPicture {
public:
    NetpbmPicture(std::string name, InputFile file, NetpbmHeader h, std::size_t rowBytes)
        : RowPicture(std::move(name), {h.width, h.height}), file_(std::move(file)), h_(h),
          rowBytes_(rowBytes) {
        // Every sample value's 8-bit form, once: a table for one-byte samples.
        if (h_.maxval < 256)
            for (std::uint32_t v = 0; v < 256; ++v)
                scale_[v] =
                    std::uint8_t((std::min(v, h_.maxval) * 510 + h_.maxval) / (2 * h_.maxval));
    }

    Result<DepthMap> readDepths() override {
        if (h_.kind == '4' || h_.depth != 1 || h_.maxval > 255)
            return RowPicture::readDepths();
        // One-byte grey: the rows go straight into the map, through the scale table.
        DepthMap map = DepthMap::allocate(int(h_.width), int(h_.height));
        if (!file_.seek(h_.dataOffset))
            return fail<DepthMap>(file_.reason());
        // The map's rows follow each other as the file's do: large reads, no copy.
        const int batch = int(std::max<std::size_t>(1, (std::size_t(1) << 20) / rowBytes_));
        for (int y = 0; y < map.height(); y += batch) {
            const std::size_t bytes = rowBytes_ * std::size_t(std::min(batch, map.height() - y));
            std::uint8_t* rows = map.row(y);
            if (file_.read(rows, bytes) != bytes)
                return fail<DepthMap>(file_.failed() ? file_.reason() : "the file is truncated");
            if (h_.maxval != 255)
                for (std::size_t i = 0; i < bytes; ++i)
                    rows[i] = scale_[rows[i]];
        }
        return map;
    }

protected:
    std::string decode(int rows, const RowConsumer& sink) override {
        if (!file_.seek(h_.dataOffset))
            return file_.reason();
        const std::size_t width = std::size_t(h_.width);
        std::vector<std::uint8_t> stored(rowBytes_);
        std::vector<Pixel> pixels(width);
        const bool wide = h_.maxval > 255;
        const auto sample = [&](const std::uint8_t* p) -> int {
            if (!wide)
                return scale_[*p];
            const std::uint32_t v = (std::uint32_t(p[0]) << 8) | p[1];
            if (h_.maxval == 65535)
                return int(v >> 8); // the high byte
            return int((std::min(v, h_.maxval) * 510 + h_.maxval) / (2 * h_.maxval));
        };
        const int bytes = wide ? 2 : 1;
        for (int y = 0; y < rows; ++y) {
            if (file_.read(stored.data(), rowBytes_) != rowBytes_)
                return file_.failed() ? file_.reason() : "the file is truncated";
            const std::uint8_t* p = stored.data();
            if (h_.kind == '4') {
                for (std::size_t x = 0; x < width; ++x)
                    pixels[x] = (p[x >> 3] >> (7 - (x & 7))) & 1 ? makePixel(0, 0, 0)
                                                                 : makePixel(255, 255, 255);
            } else if (h_.depth <= 2) { // grey, with or without alpha
                for (std::size_t x = 0; x < width; ++x, p += bytes * h_.depth) {
                    const int v = sample(p);
                    pixels[x] = makePixel(v, v, v);
                }
            } else { // RGB, with or without alpha
                for (std::size_t x = 0; x < width; ++x, p += bytes * h_.depth)
                    pixels[x] = makePixel(sample(p), sample(p + bytes), sample(p + 2 * bytes));
            }
            sink(y, pixels.data());
        }
        return {};
    }

private:
    InputFile file_;
    NetpbmHeader h_;
    std::size_t rowBytes_;
    std::array<std::uint8_t, 256> scale_{};
};

// ---------------------------------------------------------------------------------------
// Random dots

class RandomTile final : public RowPicture {
public:
    RandomTile(int width, int height, std::uint64_t seed)
        : RowPicture("random tile", {width, height}), seed_(seed) {}

protected:
    std::string decode(int rows, const RowConsumer& sink) override {
        // The generator's raw output is the same on every platform (a distribution's is not).
        std::mt19937_64 random(seed_);
        std::vector<Pixel> row(std::size_t(size_.width));
        for (int y = 0; y < rows; ++y) {
            for (Pixel& p : row)
                p = 0xFF000000u | Pixel(random() >> 40);
            sink(y, row.data());
        }
        return {};
    }

private:
    std::uint64_t seed_;
};

Result<InputFile> readStandardInput() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 1 << 16> buffer;
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), stdin);
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(got));
        if (got < buffer.size()) {
            if (std::ferror(stdin))
                return Result<InputFile>::failure(
                    readError("standard input", systemReason(errno ? errno : EIO)));
            break;
        }
    }
    return InputFile::fromBytes(std::move(bytes));
}

} // namespace

Result<PictureReaderPtr> openPng(InputFile file, const std::string& name) {
    using R = Result<PictureReaderPtr>;
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx)
        throw OutOfMemory("the PNG decoder");
    spng_set_chunk_limits(ctx.get(), PngChunkLimit, PngChunkLimit);
    if (!file.seek(0))
        return R::failure(readError(name, file.reason()));
    // The context reads from the file where the reader keeps it: it goes there first.
    auto kept = std::make_unique<InputFile>(std::move(file));
    spng_set_png_stream(ctx.get(), readPngBytes, kept.get());
    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(ctx.get(), &ihdr))
        return R::failure(readError(name, pngReason(e, *kept)));
    if (ihdr.width > INT32_MAX || ihdr.height > INT32_MAX)
        return R::failure(
            readError(name, "it is too large (" + sizeText(ihdr.width, ihdr.height) + ")"));
    return PictureReaderPtr(std::make_unique<PngPicture>(name, Size{ihdr.width, ihdr.height},
                                                         std::move(kept), std::move(ctx),
                                                         ihdr.interlace_method != 0));
}

Result<PictureReaderPtr> openNetpbm(InputFile file, const std::string& name) {
    using R = Result<PictureReaderPtr>;
    // The header and its comments are in the first few kilobytes.
    std::vector<std::uint8_t> head(std::size_t(std::min<std::uint64_t>(file.size(), 1 << 16)));
    if (!file.seek(0) || file.read(head.data(), head.size()) != head.size())
        return R::failure(readError(name, file.failed() ? file.reason() : "the file is truncated"));
    if (head.size() < 2 || head[0] != 'P' || head[1] < '1' || head[1] > '7')
        return R::failure(readError(name, "it is not a Netpbm file"));
    if (head[1] <= '3')
        return R::failure(readError(name, "plain (text) Netpbm files are not supported"));
    Result<NetpbmHeader> h = parseNetpbm(head);
    if (!h)
        return R::failure(readError(name, h.error()));
    const std::uint64_t sampleBytes = h->maxval > 255 ? 2 : 1;
    const std::uint64_t rowBytes =
        h->kind == '4' ? (std::uint64_t(h->width) + 7) / 8
                       : std::uint64_t(h->width) * std::uint64_t(h->depth) * sampleBytes;
    if (h->dataOffset + rowBytes * std::uint64_t(h->height) > file.size())
        return R::failure(readError(name, "the file is truncated (its header promises " +
                                              sizeText(h->width, h->height) + ")"));
    if (h->width > INT32_MAX || h->height > INT32_MAX)
        return R::failure(
            readError(name, "it is too large (" + sizeText(h->width, h->height) + ")"));
    return PictureReaderPtr(
        std::make_unique<NetpbmPicture>(name, std::move(file), *h, std::size_t(rowBytes)));
}

PictureReaderPtr randomTile(int width, int height, std::uint64_t seed) {
    return std::make_unique<RandomTile>(width, height, seed);
}

Result<PictureReaderPtr> openInputPicture(const std::string& name) {
    using R = Result<PictureReaderPtr>;
    const bool standardInput = name == "-";
    const std::string shown = standardInput ? "standard input" : name;
    Result<InputFile> file = standardInput ? readStandardInput() : InputFile::open(name);
    if (!file)
        return R::failure(file.error());
    if (file->size() == 0)
        return openBmp(std::move(*file), shown); // an empty file is an empty picture
    std::array<std::uint8_t, 8> magic{};
    const std::size_t got = file->read(magic.data(), magic.size());
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got == 8 && std::memcmp(magic.data(), png, 8) == 0)
        return openPng(std::move(*file), shown);
    if (got >= 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '7')
        return openNetpbm(std::move(*file), shown);
    if (got >= 2 && magic[0] == 'B' && magic[1] == 'M')
        return openBmp(std::move(*file), shown);
    return R::failure(readError(shown, "it is not a BMP, PNG or Netpbm file"));
}
