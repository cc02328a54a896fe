#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

class QFile;
class QIODevice;

namespace voxarel {

/// What a BMP file's headers say about its pixels.
struct BmpHeader {
    std::uint32_t dataOffset = 0;
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; ///< always positive; see topDown
    bool topDown = false;
    std::uint32_t bpp = 0;
    std::uint32_t compression = 0;
};

/**
 * Reads and checks the headers at the start of file against the file's size, before any pixel
 * memory is allocated: a header may claim a size the file cannot hold (truncated or forged)
 * or one too large to allocate. On failure, reason says why.
 */
std::optional<BmpHeader> readBmpHeader(QFile& file, qint64 allocationLimitBytes, QString& reason);

/// What a decoder keeps of each pixel.
enum class PixelLayout {
    Rgb32,    ///< the whole colour, Format_RGB32
    BlueOnly, ///< the blue component alone, one byte a pixel (Format_Grayscale8)
};

/**
 * Decodes the common uncompressed 24- and 32-bit BMPs straight into an image of the layout
 * asked for, a batch of scan lines at a time. Returns nothing for the other variants, which
 * Qt's reader handles; a null image when the memory cannot be had.
 */
std::optional<QImage> decodePlainBmp(QFile& file, const BmpHeader& header,
                                     PixelLayout layout = PixelLayout::Rgb32);

/// Writes image as an uncompressed, bottom-up 24-bit BMP. False when the device fails.
bool encodeBmp24(const QImage& image, QIODevice& device);

} // namespace voxarel
