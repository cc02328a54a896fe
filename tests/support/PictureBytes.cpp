/*
 * Builds Netpbm and PNG files in memory and reads BMP, PPM, PAM and PNG files back into grids of
 * colours that can be compared whole. The building side ends the process when libspng refuses the
 * header, the palette or the samples, while the readers answer a file they do not take with an
 * empty optional. Each reader settles the picture's size from the header before it makes the grid,
 * then fills it from the top row down, whatever order the file stores.
 */
#include "PictureBytes.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <sstream>

namespace testing_support {

using namespace voxarel;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes netpbm(const std::string& header, const Bytes& raster) {
    Bytes b(header.begin(), header.end());
    b.insert(b.end(), raster.begin(), raster.end());
    return b;
}

namespace {

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Spng = std::unique_ptr<spng_ctx, SpngFree>;

// Takes the highest byte first and shifts it up as lower ones follow: the bytes 0x18 0x00 give 0,
// then 0x18, so 24. The indexing is unchecked, so callers must test the size of b beforehand.
std::uint32_t le(const Bytes& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + std::size_t(i)];
    return v;
}

} // namespace

Bytes pngFile(const PngSpec& spec) {
    Spng ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    // Must be set before encoding, or there is no internal buffer for spng_get_png_buffer() to
    // hand over.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = std::uint32_t(spec.width);
    ihdr.height = std::uint32_t(spec.height);
    ihdr.bit_depth = std::uint8_t(spec.bitDepth);
    ihdr.color_type = std::uint8_t(spec.colourType);
    if (spng_set_ihdr(ctx.get(), &ihdr) != 0)
        std::abort();
    if (!spec.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = std::uint32_t(spec.palette.size());
        for (std::size_t i = 0; i < spec.palette.size(); ++i)
            plte.entries[i] = {std::uint8_t(redOf(spec.palette[i])),
                               std::uint8_t(greenOf(spec.palette[i])),
                               std::uint8_t(blueOf(spec.palette[i])), 255};
        if (spng_set_plte(ctx.get(), &plte) != 0)
            std::abort();
    }
    Bytes samples = spec.samples;
    if (spng_encode_image(ctx.get(), samples.data(), samples.size(), SPNG_FMT_RAW,
                          SPNG_ENCODE_FINALIZE) != 0)
        std::abort();
    std::size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
    if (buffer == nullptr)
        std::abort();
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    Bytes file(bytes, bytes + size);
    // The encoded buffer belongs to the caller once fetched and comes from malloc, so it is copied
    // and then freed here; SpngFree releases only the context.
    std::free(buffer);
    return file;
}

std::optional<Grid> readBmp24(const Bytes& f) {
    // The size test comes first because the header fields behind it are read without bounds
    // checks; 54 is the 14-byte file header plus a 40-byte info header.
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M' || le(f, 28, 2) != 24 || le(f, 30, 4) != 0)
        return std::nullopt;
    const std::size_t offset = le(f, 10, 4);
    const int width = int(le(f, 18, 4));
    const int storedHeight = int(le(f, 22, 4));
    const int height = storedHeight < 0 ? -storedHeight : storedHeight;
    // Rows are padded to a multiple of 4 bytes: width 2 needs 6 bytes and takes (6 + 3) / 4 * 4 =
    // 8.
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    if (width <= 0 || offset + stride * std::size_t(height) > f.size())
        return std::nullopt;
    Grid rows(static_cast<std::size_t>(height),
              std::vector<Colour>(static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        // A positive stored height means the bottom row comes first, so with height 3 the grid's
        // row 0 is stored row 2. A negative one means the rows are already top-down.
        const std::uint8_t* p =
            &f[offset + stride * std::size_t(storedHeight < 0 ? y : height - 1 - y)];
        for (int x = 0; x < width; ++x, p += 3)
            rows[std::size_t(y)][std::size_t(x)] = makeColour(p[2], p[1], p[0]);
    }
    return rows;
}

std::optional<Grid> readPpmOrPam(const Bytes& f) {
    // The renderer's own header layouts: "P6\nW H\n255\n" or P7 with WIDTH, HEIGHT, DEPTH 3.
    std::istringstream in(
        std::string(f.begin(), f.begin() + std::ptrdiff_t(std::min<std::size_t>(f.size(), 200))));
    std::string magic, word;
    // A P6 header names no depth, so 3 stands for it. The maxval of 0 makes any other magic fail
    // the check below.
    int width = 0, height = 0, maxval = 0, depth = 3;
    in >> magic;
    if (magic == "P6") {
        in >> width >> height >> maxval;
        // Exactly one whitespace byte ends the header. Skipping more would eat raster bytes that
        // happen to equal a space or newline.
        in.get();
    } else if (magic == "P7") {
        while (in >> word && word != "ENDHDR") {
            if (word == "WIDTH")
                in >> width;
            else if (word == "HEIGHT")
                in >> height;
            else if (word == "DEPTH")
                in >> depth;
            else if (word == "MAXVAL")
                in >> maxval;
            else
                in >> word; // TUPLTYPE's value
        }
        in.get();
    }
    const std::size_t offset = std::size_t(in.tellg());
    // The size must match exactly, so trailing bytes are refused as well as missing ones. "P6\n2
    // 1\n255\n" is 11 bytes long, and its 2 x 1 raster makes a file of 17.
    if (!in || maxval != 255 || depth != 3 || width <= 0 || height <= 0 ||
        offset + std::size_t(width) * std::size_t(height) * 3 != f.size())
        return std::nullopt;
    Grid rows(static_cast<std::size_t>(height),
              std::vector<Colour>(static_cast<std::size_t>(width)));
    const std::uint8_t* p = &f[offset];
    for (auto& row : rows)
        for (Colour& c : row) {
            c = makeColour(p[0], p[1], p[2]);
            p += 3;
        }
    return rows;
}

std::optional<Grid> readPng(const Bytes& f) {
    Spng ctx(spng_ctx_new(0));
    spng_set_png_buffer(ctx.get(), f.data(), f.size());
    spng_ihdr ihdr{};
    std::size_t size = 0;
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0 ||
        spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0)
        return std::nullopt;
    // Whatever colour type the PNG has, RGBA8 output takes 4 bytes a pixel. The loop below steps
    // by 4 and leaves the alpha out of the comparison.
    Bytes rgba(size);
    if (spng_decode_image(ctx.get(), rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0)
        return std::nullopt;
    Grid rows(ihdr.height, std::vector<Colour>(ihdr.width));
    const std::uint8_t* p = rgba.data();
    for (auto& row : rows)
        for (Colour& c : row) {
            c = makeColour(p[0], p[1], p[2]);
            p += 4;
        }
    return rows;
}

} // namespace testing_support
