#pragma once

#include "Colour.h"
#include "TestImages.h"

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

/// A picture as rows of colours, for whole comparisons.
using Grid = std::vector<std::vector<voxarel::Colour>>;

/// The bytes of a text.
Bytes bytesOf(const std::string& text);

/// A Netpbm file: its header as written, then the raster.
Bytes netpbm(const std::string& header, const Bytes& raster);

/// The fields of a PNG file, encoded by libspng on its own (not by the program's writer).
struct PngSpec {
    int width = 1;
    int height = 1;
    int colourType = 0; ///< 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int bitDepth = 8;
    Bytes samples; ///< rows of samples as the PNG stores them, 16-bit ones big-endian
    std::vector<voxarel::Colour> palette;
};
Bytes pngFile(const PngSpec& spec);

/**
 * The pictures the renderer writes, read back by these helpers rather than the program's own
 * readers: a 24-bit BMP, a PPM or RGB PAM of maxval 255, and (through libspng) a PNG. Nothing
 * when the bytes are not such a file.
 */
std::optional<Grid> readBmp24(const Bytes& file);
std::optional<Grid> readPpmOrPam(const Bytes& file);
std::optional<Grid> readPng(const Bytes& file);

} // namespace testing_support
