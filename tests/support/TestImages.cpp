/*
 * Builds small pictures, depth maps and BMP files in memory, and the scratch folders and file
 * reads and writes that tests put them through. Pictures are filled pixel by pixel from a formula
 * or callback, and the depth helpers funnel into one such loop. Both BMP writers fill in a BmpSpec
 * and leave the layout to bmpFile(), which builds every field from put16() and put32(). The free
 * functions share no state; a TempDir owns its folder from construction to destruction.
 */
#include "TestImages.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace testing_support {

using namespace voxarel;
namespace fs = std::filesystem;

Surface namedTile(int width, int height) {
    Surface tile = Surface::allocate(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            tile.setPixel(x, y, tilePixel(x, y));
    return tile;
}

Colour tilePixel(int x, int y) {
    return makeColour(x, y, 7);
}

Surface greyPicture(int width, int height, const std::function<int(int, int)>& level) {
    Surface s = Surface::allocate(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = level(x, y);
            s.setPixel(x, y, makeColour(v, v, v));
        }
    return s;
}

// Calls level row by row from the top, left to right. The cast keeps the low eight bits, so a
// level of 256 is stored as 0.
DepthMap depthMap(int width, int height, const std::function<int(int, int)>& level) {
    DepthMap map = DepthMap::allocate(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            map.row(y)[x] = std::uint8_t(level(x, y));
    return map;
}

// Needs at least one row, since the first one sets the width.
DepthMap depthRows(const std::vector<std::vector<int>>& rows) {
    // A ragged table is a fault of the test that built it, not a mask to read past the end of.
    for (const auto& row : rows)
        if (row.size() != rows.front().size())
            throw std::invalid_argument("depthRows: rows of different widths");
    return depthMap(int(rows.front().size()), int(rows.size()),
                    [&](int x, int y) { return rows[std::size_t(y)][std::size_t(x)]; });
}

std::vector<std::vector<Colour>> coloursOf(const PixelView& picture) {
    std::vector<std::vector<Colour>> rows;
    for (int y = 0; y < picture.height; ++y) {
        std::vector<Colour> row;
        for (int x = 0; x < picture.width; ++x)
            row.push_back(fromPixel(picture.row(y)[x]));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::vector<int>> valuesOf(const DepthMap& map) {
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < map.height(); ++y)
        rows.emplace_back(map.row(y), map.row(y) + map.width());
    return rows;
}

// Higher bits are dropped, so put32() can pass v >> 16 as it is; 0x01020304 ends up as the bytes
// 04 03 02 01.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

Bytes bmpFile(const BmpSpec& s) {
    const bool os2 = s.headerSize == 12;
    // Masks in a longer header are part of headerSize, so counting them again below would push the
    // offset past the palette.
    const bool masksInside = !os2 && s.headerSize > 40;
    // Where the palette ends: 14 + 40 = 54 with the default fields, 66 with 12 bytes of masks
    // after the header.
    const std::size_t before =
        14 + std::size_t(s.headerSize) + (masksInside ? 0 : s.masks.size()) + s.palette.size();
    const std::size_t offset = s.dataOffset >= 0 ? std::size_t(s.dataOffset) : before;
    Bytes b{'B', 'M'};
    put32(b, std::uint32_t(std::max(offset, before) + s.data.size()));
    put32(b, 0);
    put32(b, std::uint32_t(offset));
    put32(b, std::uint32_t(s.headerSize));
    if (os2) {
        put16(b, std::uint32_t(s.width));
        put16(b, std::uint32_t(s.height));
        put16(b, 1);
        put16(b, std::uint32_t(s.bpp));
    } else {
        put32(b, std::uint32_t(s.width));
        // A negative height wraps to its two's complement form: -2 is stored as FE FF FF FF.
        put32(b, std::uint32_t(s.height));
        put16(b, 1);
        put16(b, std::uint32_t(s.bpp));
        put32(b, s.compression);
        put32(b, std::uint32_t(s.data.size()));
        put32(b, 2835);
        put32(b, 2835);
        put32(b, s.colours);
        put32(b, 0);
        if (masksInside) {
            Bytes inside = s.masks;
            // Fills the header to its declared length: with a 56-byte header, 12 bytes of masks
            // gain 4 zeros.
            inside.resize(std::size_t(s.headerSize) - 40, 0);
            b.insert(b.end(), inside.begin(), inside.end());
        } else {
            b.insert(b.end(), s.masks.begin(), s.masks.end());
        }
    }
    b.insert(b.end(), s.palette.begin(), s.palette.end());
    // Only grows the file: an offset of 100 after 54 bytes adds 46 zeros. An offset of 10 is
    // written in the header as given, yet the data still starts at 54.
    b.resize(std::max(b.size(), offset), 0);
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

Bytes runLengthStub(std::int64_t width, std::int64_t height) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bpp = 8;
    spec.compression = 1;
    spec.palette = Bytes(1024, 0);
    // In run-length data a pair of zeros ends a line, so these are 32 line ends and no runs; the
    // file is 1142 bytes whatever size it claims.
    spec.data = Bytes(64, 0);
    return bmpFile(spec);
}

Bytes bmp24(const PixelView& picture) {
    BmpSpec spec;
    spec.width = picture.width;
    spec.height = picture.height;
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Colour c = fromPixel(picture.row(y)[x]);
            spec.data.push_back(std::uint8_t(blueOf(c)));
            spec.data.push_back(std::uint8_t(greenOf(c)));
            spec.data.push_back(std::uint8_t(redOf(c)));
        }
        // Testing the total size works because each earlier row already ended on a multiple of 4.
        // A row of 29 pixels takes 87 bytes and gets 1 of padding.
        while (spec.data.size() % 4)
            spec.data.push_back(0);
    }
    return bmpFile(spec);
}

TempDir::TempDir() {
    std::random_device entropy;
    for (;;) {
        path_ = fs::temp_directory_path() / ("voxarel-test-" + std::to_string(entropy()));
        // False means the folder already exists, so another number is tried; other failures throw,
        // which keeps the loop from spinning.
        if (fs::create_directory(path_))
            break;
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away the folder's permissions, and without them its entries could not
    // be listed or removed. The error codes keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

fs::path writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

fs::path writeFile(const fs::path& path, const std::string& text) {
    return writeFile(path, Bytes(text.begin(), text.end()));
}

// A file that cannot be opened reads as empty, the same as one of no bytes.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testing_support
