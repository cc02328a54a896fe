#include "NetpbmReader.h"

#include "NetpbmDecoder.h"

#include "ByteOrder.h"
#include "HeaderNumbers.h"
#include "Limits.h"
#include "RowPicture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace voxarel {

namespace {

/// The bytes of a text header, one at a time, at most the limit's worth.
class HeaderText {
public:
    /// first: a byte of the header the caller has read already, or None.
    explicit HeaderText(InputFile& file, int first = None) : file_(file), first_(first) {}

    /// The next byte; End at the end of the file, TooLong past the limit.
    int next() {
        if (used_ >= pictureLimits().longestHeaderText)
            return TooLong;
        if (first_ != None) {
            ++used_;
            return std::exchange(first_, None);
        }
        std::uint8_t c = 0;
        if (file_.read(&c, 1) != 1)
            return End;
        ++used_;
        return c;
    }

    bool failed() const { return file_.failed(); }

    static constexpr int End = -1;
    static constexpr int TooLong = -2;
    static constexpr int None = -3;

    /// Why a header stopped at c (End or TooLong) or at a byte it did not expect.
    Error problem(int c) const {
        if (c == TooLong)
            return {Fault::Failed, "its Netpbm header is longer than " +
                                       std::to_string(pictureLimits().longestHeaderText) +
                                       " bytes"};
        if (c == End)
            return file_.shortRead();
        return {Fault::Failed, "its Netpbm header is not valid"};
    }

private:
    InputFile& file_;
    int first_;
    std::size_t used_ = 0;
};

/**
 * The header of PBM, PGM or PPM after its magic: numbers separated by blanks, a comment
 * counting as a blank. The last number ends with a single blank (or a comment, whose line end
 * is that blank) before the samples.
 */
Result<NetpbmHeader> readPlainHeader(HeaderText& in, NetpbmHeader h) {
    using R = Result<NetpbmHeader>;
    int c = in.next();
    const auto skipComment = [&] {
        while (c >= 0 && c != '\n' && c != '\r')
            c = in.next();
    };
    // A number, and the blank (or comment) that ends it; c is then the byte after that blank.
    const auto number = [&](std::int64_t& out, bool last) -> Status {
        for (;;) {
            if (c == '#')
                skipComment();
            else if (isHeaderBlank(c))
                c = in.next();
            else
                break;
        }
        if (!isDigit(c))
            return in.problem(c);
        out = 0;
        for (; isDigit(c); c = in.next())
            out = appendDigit(out, c);
        if (c == '#')
            skipComment(); // its line end is the blank that ends the number
        if (!isHeaderBlank(c))
            return in.problem(c); // junk after the number, or the end
        if (!last)
            c = in.next();
        return {};
    };
    if (!isHeaderBlank(c) && c != '#')
        return R(in.problem(c)); // the magic stands alone
    std::int64_t maxval = 1;
    const bool bits = h.kind == '4';
    if (Status read = number(h.width, false); !read)
        return R::failure(read);
    if (Status read = number(h.height, bits); !read)
        return R::failure(read);
    if (!bits)
        if (Status read = number(maxval, true); !read)
            return R::failure(read);
    if (!bits && (maxval < 1 || maxval > 65535))
        return R::failure("its maximum sample value " + std::to_string(maxval) +
                          " is not 1 to 65535");
    h.maxval = std::uint32_t(maxval);
    h.depth = h.kind == '6' ? 3 : 1;
    return h;
}

/// The PAM header after its magic: a line a field, up to ENDHDR.
Result<NetpbmHeader> readPamHeader(HeaderText& in, NetpbmHeader h) {
    using R = Result<NetpbmHeader>;
    struct Field {
        const char* word;
        std::int64_t value = -1; ///< -1 until given
    };
    std::array<Field, 4> fields = {{{"WIDTH"}, {"HEIGHT"}, {"DEPTH"}, {"MAXVAL"}}};
    std::string tupleType;
    int c = in.next();
    if (!isHeaderBlank(c))
        return R(in.problem(c));
    for (;;) {
        std::string line;
        for (c = in.next(); c >= 0 && c != '\n'; c = in.next())
            line.push_back(char(c));
        if (c == HeaderText::TooLong)
            return R(in.problem(c));
        if (c == HeaderText::End)
            return in.failed() ? R(in.problem(c))
                               : R::failure("its PAM header has no end (ENDHDR)");
        const auto invalid = [&] {
            return R::failure("its PAM header line \"" + printable(line.substr(0, 40)) +
                              "\" is not valid");
        };
        // Blanks around the word and the value are not part of them.
        std::size_t at = 0;
        while (at < line.size() && isHeaderBlank(line[at]))
            ++at;
        if (at == line.size() || line[at] == '#')
            continue; // a blank line or a comment
        std::size_t end = at;
        while (end < line.size() && !isHeaderBlank(line[end]))
            ++end;
        const std::string word = line.substr(at, end - at);
        std::size_t from = end;
        while (from < line.size() && isHeaderBlank(line[from]))
            ++from;
        std::size_t to = line.size();
        while (to > from && isHeaderBlank(line[to - 1]))
            --to;
        const std::string value = line.substr(from, to - from);
        if (word == "ENDHDR") {
            if (!value.empty())
                return invalid();
            break;
        }
        if (word == "TUPLTYPE") {
            tupleType += value;
            continue;
        }
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&](const Field& f) { return word == f.word; });
        if (field == fields.end())
            return invalid();
        if (field->value >= 0)
            return R::failure("its PAM header gives " + word + " twice");
        // A plain number and nothing else: no sign, no junk after it.
        const std::optional<std::int64_t> number = headerNumber(value);
        if (!number)
            return invalid();
        field->value = *number;
    }
    for (const Field& f : fields)
        if (f.value < 0)
            return R::failure(std::string("its PAM header has no ") + f.word);
    h.width = fields[0].value;
    h.height = fields[1].value;
    if (fields[2].value < 1 || fields[2].value > 4)
        return R::failure("PAM pictures of depth " + std::to_string(fields[2].value) +
                          " are not supported");
    h.depth = int(fields[2].value);
    if (fields[3].value < 1 || fields[3].value > 65535)
        return R::failure("its maximum sample value " + std::to_string(fields[3].value) +
                          " is not 1 to 65535");
    h.maxval = std::uint32_t(fields[3].value);
    return h;
}

/// Reads exactly bytes; empty, or the reason.
std::string readBytes(InputFile& file, std::uint8_t* into, std::size_t bytes) {
    if (file.read(into, bytes) != bytes)
        return file.shortReadReason();
    return {};
}

/// A Netpbm picture of its own file, read once from its start.
class NetpbmPicture final : public RowPicture {
public:
    NetpbmPicture(std::string name, InputFile file, const NetpbmHeader& h, std::size_t rowBytes)
        : RowPicture(std::move(name), {h.width, h.height}), file_(std::move(file)),
          samples_(h, rowBytes) {}

protected:
    std::string decode(int rows, const RowConsumer& sink) override {
        if (std::string problem = begin(); !problem.empty())
            return problem;
        return samples_.decode(file_, rows, sink);
    }

    std::string decodeDepths(const DepthRowTarget& rowFor, const DepthRowDone& done) override {
        if (std::string problem = begin(); !problem.empty())
            return problem;
        return samples_.decodeDepths(file_, rowFor, done);
    }

private:
    /// To the first sample; the picture is read once, from its start.
    std::string begin() {
        if (used_)
            return "it can be read only once";
        used_ = true;
        if (!file_.seek(samples_.header().dataOffset))
            return file_.reason();
        return {};
    }

    InputFile file_;
    NetpbmSamples samples_;
    bool used_ = false;
};

} // namespace

std::uint8_t netpbmSample(std::uint32_t value, std::uint32_t maxval) {
    if (maxval == 65535)
        return std::uint8_t(value >> 8); // the high byte
    value = std::min(value, maxval);
    return std::uint8_t((value * 510 + maxval) / (2 * maxval));
}

NetpbmSamples::NetpbmSamples(const NetpbmHeader& h, std::size_t rowBytes)
    : h_(h), rowBytes_(rowBytes) {
    // Every one-byte sample's 8-bit form, once.
    if (h_.maxval < 256)
        for (std::uint32_t v = 0; v < 256; ++v)
            scale_[v] = netpbmSample(v, h_.maxval);
}

std::string NetpbmSamples::decode(InputFile& file, int rows, const RowConsumer& sink) const {
    const std::size_t width = std::size_t(h_.width);
    const std::unique_ptr<std::uint8_t[]> stored(new std::uint8_t[rowBytes_]);
    const std::unique_ptr<Pixel[]> pixels(new Pixel[width]);
    const bool wide = h_.maxval > 255;
    const int bytes = wide ? 2 : 1;
    const auto sample = [&](const std::uint8_t* p) -> int {
        return wide ? netpbmSample(loadBigEndian<std::uint16_t>(p), h_.maxval) : scale_[*p];
    };
    for (int y = 0; y < rows; ++y) {
        if (std::string problem = readBytes(file, stored.get(), rowBytes_); !problem.empty())
            return problem;
        const std::uint8_t* p = stored.get();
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
        sink(y, pixels.get());
    }
    return {};
}

std::string NetpbmSamples::decodeDepths(InputFile& file, const RowPicture::DepthRowTarget& rowFor,
                                        const RowPicture::DepthRowDone& done) const {
    const std::size_t width = std::size_t(h_.width);
    const bool wide = h_.maxval > 255;
    const std::size_t sampleBytes = wide ? 2 : 1;
    const std::size_t pixelBytes = sampleBytes * std::size_t(h_.depth);
    // The sample a depth is taken from: grey, or blue.
    const std::size_t take = h_.depth >= 3 ? 2 * sampleBytes : 0;
    const bool plainGrey = h_.kind != '4' && h_.depth == 1 && !wide;
    // Other rows go through a piece of at most PieceBytes (whole bytes of bits for PBM).
    constexpr std::size_t PieceBytes = std::size_t(64) << 10;
    const std::size_t piecePixels =
        h_.kind == '4' ? PieceBytes * 8 : std::max<std::size_t>(1, PieceBytes / pixelBytes);
    std::unique_ptr<std::uint8_t[]> piece;
    if (!plainGrey)
        piece.reset(new std::uint8_t[std::min(rowBytes_, PieceBytes + pixelBytes)]);
    for (int y = 0; y < int(h_.height); ++y) {
        std::uint8_t* out = rowFor(y);
        if (plainGrey) {
            // One-byte grey: the samples go straight into the depths, through the table.
            if (std::string problem = readBytes(file, out, width); !problem.empty())
                return problem;
            if (h_.maxval != 255)
                for (std::size_t x = 0; x < width; ++x)
                    out[x] = scale_[out[x]];
            done(y);
            continue;
        }
        for (std::size_t x0 = 0; x0 < width; x0 += piecePixels) {
            const std::size_t n = std::min(piecePixels, width - x0);
            if (h_.kind == '4') {
                if (std::string problem = readBytes(file, piece.get(), (n + 7) / 8);
                    !problem.empty())
                    return problem;
                for (std::size_t x = 0; x < n; ++x)
                    out[x0 + x] = (piece[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
                continue;
            }
            if (std::string problem = readBytes(file, piece.get(), n * pixelBytes);
                !problem.empty())
                return problem;
            const std::uint8_t* p = piece.get() + take;
            if (wide)
                for (std::size_t x = 0; x < n; ++x, p += pixelBytes)
                    out[x0 + x] = netpbmSample(loadBigEndian<std::uint16_t>(p), h_.maxval);
            else
                for (std::size_t x = 0; x < n; ++x, p += pixelBytes)
                    out[x0 + x] = scale_[*p];
        }
        done(y);
    }
    return {};
}

namespace {

/// The header from the file's position, its first byte given (first) or still to be read.
Result<NetpbmHeader> readHeader(InputFile& file, int first) {
    using R = Result<NetpbmHeader>;
    HeaderText in(file, first);
    const int p = in.next(), kind = in.next();
    if (p < 0 || kind < 0)
        return R(in.problem(p < 0 ? p : kind));
    if (p != 'P' || kind < '1' || kind > '7')
        return R::failure("it is not a Netpbm file");
    if (kind <= '3')
        return R::failure("plain (text) Netpbm files are not supported");
    NetpbmHeader h;
    h.kind = char(kind);
    Result<NetpbmHeader> read = kind == '7' ? readPamHeader(in, h) : readPlainHeader(in, h);
    if (read)
        read->dataOffset = file.position();
    return read;
}

} // namespace

Result<NetpbmHeader> readNetpbmHeader(InputFile& file) {
    return readHeader(file, HeaderText::None);
}

Result<NetpbmHeader> readNetpbmHeaderAfter(InputFile& file, std::uint8_t first) {
    return readHeader(file, first);
}

std::string netpbmLayout(const NetpbmHeader& h, std::uint64_t& rowBytes, std::uint64_t& dataBytes) {
    // The sides first, then the products.
    if (std::string problem = sizeProblem(h.width, h.height); !problem.empty())
        return problem;
    const std::uint64_t sampleBytes = h.maxval > 255 ? 2 : 1;
    rowBytes = (std::uint64_t(h.width) + 7) / 8;
    if ((h.kind != '4' &&
         !checkedProduct(std::uint64_t(h.width), std::uint64_t(h.depth) * sampleBytes, rowBytes)) ||
        !checkedProduct(rowBytes, std::uint64_t(h.height), dataBytes))
        return "it is too large (" + sizeText(h.width, h.height) + ")";
    return {};
}

Result<PictureReaderPtr> openNetpbm(InputFile file) {
    using R = Result<PictureReaderPtr>;
    const std::string name = file.shown();
    const auto refuse = [&](const std::string& reason) {
        return R::failure(readError(name, reason));
    };
    if (!file.seek(0))
        return refuse(file.reason());
    Result<NetpbmHeader> h = readNetpbmHeader(file);
    if (!h)
        return refuse(h.error());
    // The size first, then what the file holds.
    std::uint64_t rowBytes = 0, dataBytes = 0;
    if (std::string problem = netpbmLayout(*h, rowBytes, dataBytes); !problem.empty())
        return refuse(problem);
    if (file.sizeKnown() &&
        (h->dataOffset > file.size() || dataBytes > file.size() - h->dataOffset))
        return refuse(truncatedProblem(h->width, h->height));
    return PictureReaderPtr(
        std::make_unique<NetpbmPicture>(name, std::move(file), *h, std::size_t(rowBytes)));
}

} // namespace voxarel
