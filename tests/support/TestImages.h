#pragma once

#include "Colour.h"
#include "DepthMap.h"
#include "Surface.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

/// A tile whose pixel (x, y) is red x, green y, blue 7: every pixel names its place.
voxarel::Surface namedTile(int width, int height);
/// The colour of tile pixel (x, y) of namedTile().
voxarel::Colour tilePixel(int x, int y = 0);

/// A grey picture (red = green = blue) with the level of each pixel from the function.
voxarel::Surface greyPicture(int width, int height, const std::function<int(int, int)>& level);
/// The same levels as a depth map.
voxarel::DepthMap depthMap(int width, int height, const std::function<int(int, int)>& level);
/// A depth map of one row per vector.
voxarel::DepthMap depthRows(const std::vector<std::vector<int>>& rows);
/// Each row of a picture as colours, or of a depth map as values, for whole comparisons.
std::vector<std::vector<voxarel::Colour>> coloursOf(const voxarel::PixelView& picture);
std::vector<std::vector<int>> valuesOf(const voxarel::DepthMap& map);

/// Little-endian fields, appended.
void put16(Bytes& b, std::uint32_t v);
void put32(Bytes& b, std::uint32_t v);

/// The fields of a BMP file put together byte by byte, for every variant a test needs.
struct BmpSpec {
    std::int64_t width = 1;
    std::int64_t height = 1; ///< negative: top-down
    int bpp = 24;
    std::uint32_t compression = 0;
    int headerSize = 40; ///< 12 for OS/2 1.x
    Bytes palette;       ///< entries as stored (3 or 4 bytes each)
    std::uint32_t colours = 0;
    Bytes masks;                  ///< stored right after a 40-byte header, or inside a longer one
    Bytes data;                   ///< the pixel data as stored
    std::int64_t dataOffset = -1; ///< -1: right after the palette
};
Bytes bmpFile(const BmpSpec& spec);

/// An 8-bit run-length BMP of 64 bytes of data that claims width x height pixels: a small
/// file for a picture of any size (every pixel the palette's first entry, black).
Bytes runLengthStub(std::int64_t width, std::int64_t height);

/// A 24-bit bottom-up BMP of the picture, written by this helper, not by the engine.
Bytes bmp24(const voxarel::PixelView& picture);

/// A folder of its own, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    /// The names of the entries in the folder, sorted, hidden ones included.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

std::filesystem::path writeFile(const std::filesystem::path& path, const Bytes& bytes);
std::filesystem::path writeFile(const std::filesystem::path& path, const std::string& text);
Bytes readFile(const std::filesystem::path& path);

} // namespace testing_support
