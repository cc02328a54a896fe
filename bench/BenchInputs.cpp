/*
 * Builds the benchmark's inputs in memory: a mask of three domes, a tile of repeatable noise and
 * the same mask packed as BMP files. Every form of the mask starts from smoothBlobLevels, so the
 * files differ in encoding and in how many grey bits survive, not in the picture. Each encoder
 * walks the rows bottom up, gathers the pixel bytes and hands them to bmp(), which puts the
 * headers and the palette in front.
 */
#include "BenchInputs.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cmath>

namespace {

using Bytes = std::vector<std::uint8_t>;

/// v appended in the BMP files' little-endian order.
template <class T> void put(Bytes& b, T v) {
    // The old size is the offset of the new value. The address is taken after the resize, which
    // may move the buffer.
    const std::size_t at = b.size();
    b.resize(at + sizeof v);
    voxarel::storeLittleEndian(b.data() + at, v);
}
void put16(Bytes& b, std::uint32_t v) {
    put(b, std::uint16_t(v));
}
void put32(Bytes& b, std::uint32_t v) {
    put(b, v);
}

/// A BMP file with a 40-byte header, the given palette and pixel data.
Bytes bmp(int w, int h, int bpp, std::uint32_t compression, const Bytes& palette,
          const Bytes& data) {
    Bytes b{'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte one after it. Pixel data starts behind the
    // palette, so with 256 entries of 4 bytes its offset is 54 + 1024 = 1078.
    put32(b, std::uint32_t(54 + palette.size() + data.size()));
    put32(b, 0);
    put32(b, std::uint32_t(54 + palette.size()));
    put32(b, 40);
    put32(b, std::uint32_t(w));
    // A positive height means that rows are stored bottom up, which is why the encoders count y
    // down.
    put32(b, std::uint32_t(h));
    put16(b, 1);
    put16(b, std::uint32_t(bpp));
    put32(b, compression);
    put32(b, std::uint32_t(data.size()));
    put32(b, 3780);
    put32(b, 3780);
    put32(b, std::uint32_t(palette.size() / 4));
    put32(b, 0);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Spreads the entries evenly over 0 .. 255: 16 entries step by 17, 256 entries give each index its
// own value. It divides by entries - 1, so at least two are needed.
Bytes greyPalette(int entries) {
    Bytes p;
    for (int i = 0; i < entries; ++i) {
        const auto v = std::uint8_t(i * 255 / (entries - 1));
        p.insert(p.end(), {v, v, v, 0});
    }
    return p;
}

// Looks at the length of all the data so far, so it must run after every row: a row then starts on
// a multiple of four.
void pad(Bytes& data) {
    while (data.size() % 4)
        data.push_back(0);
}

} // namespace

std::vector<std::uint8_t> smoothBlobLevels(int w, int h) {
    std::vector<std::uint8_t> levels(std::size_t(w) * std::size_t(h));
    // Centre x and y as fractions of the width and height, then the radius as a fraction of the
    // width, which keeps the domes round in a mask that is not square.
    const double centres[][3] = {{0.3, 0.3, 0.22}, {0.7, 0.35, 0.18}, {0.5, 0.72, 0.25}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double depth = 0;
            for (const auto& c : centres) {
                // The distance in radii. At d = 0.6 the dome's height is sqrt(1 - 0.36) = 0.8,
                // level 204; where domes overlap the higher one wins.
                const double d = std::hypot(x - c[0] * w, y - c[1] * h) / (c[2] * w);
                if (d < 1)
                    depth = std::max(depth, std::sqrt(1 - d * d));
            }
            levels[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                std::uint8_t(std::lround(depth * 255));
        }
    return levels;
}

voxarel::DepthMap smoothBlobs(int w, int h) {
    voxarel::DepthMap map = voxarel::DepthMap::allocate(w, h);
    const auto levels = smoothBlobLevels(w, h);
    for (int y = 0; y < h; ++y)
        std::copy_n(levels.begin() + std::ptrdiff_t(y) * w, w, map.row(y));
    return map;
}

voxarel::Surface noiseTile(int side) {
    voxarel::Surface tile = voxarel::Surface::allocate(side, side);
    unsigned seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The fixed seed and wrapping unsigned arithmetic give the same tile on every run. The
            // shift drops the generator's low bits, which repeat soonest, and leaves 24 bits of
            // colour under a full top byte.
            seed = seed * 1103515245u + 12345u;
            tile.row(y)[x] = 0xFF000000u | (seed >> 8);
        }
    return tile;
}

std::vector<std::uint8_t> blobsAs24Bit(int w, int h) {
    const auto levels = smoothBlobLevels(w, h);
    Bytes data;
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = levels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            data.insert(data.end(), {v, v, v});
        }
        pad(data);
    }
    return bmp(w, h, 24, 0, {}, data);
}

std::vector<std::uint8_t> blobsAs8Bit(int w, int h) {
    const auto levels = smoothBlobLevels(w, h);
    Bytes data;
    for (int y = h - 1; y >= 0; --y) {
        data.insert(data.end(), levels.begin() + std::ptrdiff_t(y) * w,
                    levels.begin() + std::ptrdiff_t(y + 1) * w);
        pad(data);
    }
    return bmp(w, h, 8, 0, greyPalette(256), data);
}

std::vector<std::uint8_t> blobsAsRle8(int w, int h) {
    const auto levels = smoothBlobLevels(w, h);
    Bytes data;
    for (int y = h - 1; y >= 0; --y) {
        const std::uint8_t* row = levels.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w;) {
            int run = 1;
            // A run's length has to fit one byte, so 1900 equal pixels become seven runs of 255
            // and one of 115.
            while (x + run < w && run < 255 && row[x + run] == row[x])
                ++run;
            data.push_back(std::uint8_t(run));
            data.push_back(row[x]);
            x += run;
        }
        // The pair 0, 0 ends a row and 0, 1 ends the bitmap.
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    return bmp(w, h, 8, 1, greyPalette(256), data);
}

std::vector<std::uint8_t> blobsAs4Bit(int w, int h) {
    const auto levels = smoothBlobLevels(w, h);
    Bytes data;
    for (int y = h - 1; y >= 0; --y) {
        const std::uint8_t* row = levels.data() + std::size_t(y) * std::size_t(w);
        // The left pixel takes the high half of the byte; an odd width leaves the last low half 0.
        // Level 200 becomes index 12, which the palette shows as 204.
        for (int x = 0; x < w; x += 2)
            data.push_back(std::uint8_t((row[x] >> 4) << 4 | (x + 1 < w ? row[x + 1] >> 4 : 0)));
        pad(data);
    }
    return bmp(w, h, 4, 0, greyPalette(16), data);
}

std::vector<std::uint8_t> blobsAs16Bit(int w, int h) {
    const auto levels = smoothBlobLevels(w, h);
    Bytes data;
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            // Five bits a channel with the top bit clear: level 200 gives 25, stored as 25 * 1024
            // + 25 * 32 + 25 = 26425.
            const std::uint32_t v = levels[std::size_t(y) * std::size_t(w) + std::size_t(x)] >> 3;
            put16(data, (v << 10) | (v << 5) | v);
        }
        pad(data);
    }
    return bmp(w, h, 16, 0, {}, data);
}
