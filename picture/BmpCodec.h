#pragma once

#include "BoxFilter.h"
#include "DepthMap.h"
#include "InputFile.h"
#include "PictureReader.h"
#include "PixelMemory.h"
#include "Result.h"
#include "Surface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace voxarel {

/// How a BMP file's pixels are stored.
enum class BmpCoding {
    Rows, ///< uncompressed or bit fields: whole rows of bpp bits a pixel
    Rle8, ///< run-length encoded, 8 bits a pixel
    Rle4, ///< run-length encoded, 4 bits a pixel
};

/// What a BMP file's headers say about its pixels, checked against each other and the file.
struct BmpHeader {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bpp = 0;
    BmpCoding coding = BmpCoding::Rows;
    std::uint64_t dataOffset = 0;         ///< where the pixel data start in the file
    std::size_t rowBytes = 0;             ///< bytes of a stored row, padding included
    std::vector<Pixel> palette;           ///< as declared, at most 256 entries
    std::array<std::uint32_t, 3> masks{}; ///< red, green and blue bits of a 16- or 32-bit pixel
};

/// The most bytes from the start of a file that parseBmpHeader() reads.
inline constexpr std::size_t BmpHeaderBytes = 14 + 124 + 16 + 256 * 4;

/**
 * Reads the headers at the start of a file of fileSize bytes (bytes holds its first count
 * bytes): "BM", a Windows header of 40, 52, 56, 108 or 124 bytes or an OS/2 1.x header of
 * 12; 1, 4, 8, 16, 24 or 32 bits a pixel; uncompressed, RLE4, RLE8 or bit fields; bottom-up
 * or top-down. It checks what they claim against the file's size before any pixel memory is
 * allocated. On failure, the reason (without the file's name).
 */
Result<BmpHeader> parseBmpHeader(const std::uint8_t* bytes, std::size_t count,
                                 std::uint64_t fileSize);

/// Bytes of a 24-bit BMP file of width x height pixels.
std::uint64_t bmp24FileSize(std::int64_t width, std::int64_t height);
/// True when a 24-bit BMP file of width x height pixels stays within the format's 4 GiB.
bool fitsBmp24(std::int64_t width, std::int64_t height);

/**
 * Decodes the top rows of the picture (as many as target has) into target, whose width must
 * be the picture's; the same rules as decodeBmpPixels(). Empty on success, else the reason.
 */
[[nodiscard]] std::string decodeBmpInto(InputFile& file, const BmpHeader& header, Surface& target);
/// Decodes the whole picture's blue components into target, which has the picture's size,
/// telling decoded() (if given) about the rows as they are finished, in stored order.
[[nodiscard]] std::string decodeBmpInto(InputFile& file, const BmpHeader& header, DepthMap& target,
                                        const PictureReader::DepthRowsDecoded& decoded = {});

/**
 * Decodes the top rows of the picture into 32-bit pixels. Every pixel is defined: the pixels
 * that a run-length stream skips or never reaches take palette entry 0, an index past the
 * palette reads as black, and a bit-field channel of n bits is scaled to 0 .. 255.
 */
Result<Surface> decodeBmpPixels(InputFile& file, const BmpHeader& header, int rows);
/// Decodes the whole picture into its blue components, by the same rules.
Result<DepthMap> decodeBmpDepths(InputFile& file, const BmpHeader& header);

/**
 * Decodes the picture a row at a time, in the order the file stores them, handing every row
 * to consume exactly once; only a batch of rows is held, never the picture. The same rules as
 * decodeBmpPixels().
 */
[[nodiscard]] std::string decodeBmpRows(InputFile& file, const BmpHeader& header,
                                        const RowConsumer& consume);

/// The same as decodeBmpRows(), for the rows' depths (their blue components).
[[nodiscard]] std::string decodeBmpDepthRows(InputFile& file, const BmpHeader& header,
                                             const DepthRowConsumer& consume);

/// The 54 bytes of headers that start a 24-bit BMP file of width x height pixels.
std::array<std::uint8_t, 54> bmp24Header(int width, int height);

} // namespace voxarel
