#include "BmpCodec.h"

#include "ImageMemory.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace voxarel {

namespace {

std::uint32_t le16(const uchar* b) {
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8);
}
std::uint32_t le32(const uchar* b) {
    return le16(b) | (le16(b + 2) << 16);
}

void put16(uchar* b, std::uint32_t v) {
    b[0] = uchar(v & 0xFF);
    b[1] = uchar((v >> 8) & 0xFF);
}
void put32(uchar* b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b + 2, v >> 16);
}

/// A little-endian 32-bit word at any address.
inline std::uint32_t load32(const uchar* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return qFromLittleEndian(v);
}

/// Stores the 4 bytes of a little-endian 32-bit word at any address.
inline void store32(uchar* p, std::uint32_t v) {
    v = qToLittleEndian(v);
    std::memcpy(p, &v, 4);
}

/// Rows move in batches of about this many bytes: small enough to stay in the cache between
/// the file copy and the pixel loop.
constexpr std::int64_t ChunkBytes = std::int64_t(1) << 18;

std::int64_t rowBytesOf(std::int64_t width, std::uint32_t bpp) {
    return (width * std::int64_t(bpp) + 31) / 32 * 4;
}

} // namespace

std::optional<BmpHeader> readBmpHeader(QFile& file, qint64 allocationLimitBytes, QString& reason) {
    const qint64 size = file.size();
    const QByteArray bytes = file.read(14 + 40);
    const auto* head = reinterpret_cast<const uchar*>(bytes.constData());
    const auto fail = [&](const QString& why) {
        reason = why;
        return std::nullopt;
    };
    if (bytes.size() < 2 || head[0] != 'B' || head[1] != 'M')
        return fail(QStringLiteral("it is not a BMP file"));
    if (bytes.size() < 14 + 4)
        return fail(QStringLiteral("the file is truncated"));
    BmpHeader h;
    h.dataOffset = le32(head + 10);
    h.headerSize = le32(head + 14);
    if (h.headerSize == 12) {
        if (bytes.size() < 14 + 12)
            return fail(QStringLiteral("the file is truncated"));
        h.width = le16(head + 18);
        h.height = le16(head + 20);
        h.bpp = le16(head + 24);
    } else if (h.headerSize >= 40) {
        if (bytes.size() < 14 + 40)
            return fail(QStringLiteral("the file is truncated"));
        h.width = std::int32_t(le32(head + 18));
        h.height = std::int32_t(le32(head + 22));
        h.bpp = le16(head + 28);
        h.compression = le32(head + 30);
    } else {
        return fail(QStringLiteral("its BMP header is not supported"));
    }
    if (h.height < 0) {
        h.height = -h.height;
        h.topDown = true;
    }
    if (h.width <= 0 || h.height <= 0)
        return fail(QStringLiteral("its header gives an invalid size of %1 x %2 pixels")
                        .arg(h.width)
                        .arg(h.height));
    if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
        return fail(QStringLiteral("%1 bits per pixel are not supported").arg(h.bpp));
    if (double(h.width) * double(h.height) * 4.0 > double(allocationLimitBytes))
        return fail(QStringLiteral("it is too large (%1 x %2 pixels)").arg(h.width).arg(h.height));
    const bool packed = h.compression == 0 || h.compression == 3 || h.compression == 6;
    const bool runLength = h.compression == 1 || h.compression == 2;
    if (!packed && !runLength)
        return fail(QStringLiteral("its compression is not supported"));
    // Run-length data can legitimately be far smaller than the picture; packed rows cannot.
    if (packed && std::int64_t(h.dataOffset) + rowBytesOf(h.width, h.bpp) * h.height > size)
        return fail(QStringLiteral("the file is truncated (its header promises %1 x %2 pixels)")
                        .arg(h.width)
                        .arg(h.height));
    return h;
}

std::optional<QImage> decodePlainBmp(QFile& file, const BmpHeader& h, PixelLayout layout) {
    if (h.headerSize < 40 || h.compression != 0 || (h.bpp != 24 && h.bpp != 32))
        return std::nullopt;
    const int width = int(h.width), height = int(h.height);
    const std::int64_t rowBytes = rowBytesOf(h.width, h.bpp);
    const bool blueOnly = layout == PixelLayout::BlueOnly;
    QImage image =
        allocateImage(width, height, blueOnly ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Rows are read a batch at a time into one reused buffer; the header check made sure
    // the file holds every row.
    if (!file.seek(h.dataOffset))
        return std::nullopt;
    const int rowsPerChunk = int(std::max<std::int64_t>(1, ChunkBytes / rowBytes));
    // Four spare bytes let every pixel be loaded as one 32-bit word, the last one included.
    std::vector<uchar> chunk(std::size_t(rowBytes * rowsPerChunk) + 4);
    const int step = int(h.bpp / 8);
    for (int r = 0; r < height;) {
        const int rows = std::min(rowsPerChunk, height - r);
        const qint64 want = rowBytes * rows;
        if (file.read(reinterpret_cast<char*>(chunk.data()), want) != want)
            return std::nullopt; // let Qt's reader say what is wrong
        for (int i = 0; i < rows; ++i, ++r) {
            const uchar* src = chunk.data() + rowBytes * i;
            uchar* line = image.scanLine(h.topDown ? r : height - 1 - r);
            if (blueOnly) {
                for (int x = 0; x < width; ++x, src += step)
                    line[x] = src[0]; // stored blue, green, red
            } else {
                auto* dst = reinterpret_cast<QRgb*>(line);
                for (int x = 0; x < width; ++x, src += step)
                    dst[x] = 0xFF000000u | (load32(src) & 0x00FFFFFFu);
            }
        }
    }
    return image;
}

bool encodeBmp24(const QImage& image, QIODevice& device) {
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width(), height = rgb.height();
    const std::int64_t rowBytes = rowBytesOf(width, 24);
    const std::int64_t dataBytes = rowBytes * height;
    if (rgb.isNull() || 54 + dataBytes > 0xFFFFFFFFll)
        return false;

    uchar header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, std::uint32_t(54 + dataBytes));
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, std::uint32_t(width));
    put32(header + 22, std::uint32_t(height));
    put16(header + 26, 1);
    put16(header + 28, 24);
    put32(header + 34, std::uint32_t(dataBytes));
    put32(header + 38, std::uint32_t(std::max(0, rgb.dotsPerMeterX())));
    put32(header + 42, std::uint32_t(std::max(0, rgb.dotsPerMeterY())));
    if (device.write(reinterpret_cast<const char*>(header), 54) != 54)
        return false;

    // Rows go out bottom-up, a batch of them per write.
    const int rowsPerChunk = int(std::max<std::int64_t>(1, ChunkBytes / rowBytes));
    // Each pixel is stored as a 32-bit word whose top byte the next pixel overwrites; four
    // spare bytes take the last one, and the row's padding is cleared after it.
    std::vector<uchar> chunk(std::size_t(rowBytes * rowsPerChunk) + 4, 0);
    const std::size_t padding = std::size_t(rowBytes) - std::size_t(width) * 3;
    for (int y = height - 1; y >= 0;) {
        int rows = 0;
        for (; rows < rowsPerChunk && y >= 0; ++rows, --y) {
            uchar* out = chunk.data() + rowBytes * rows;
            const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < width; ++x, out += 3)
                store32(out, in[x]); // 0xAARRGGBB stores as B, G, R, A
            std::memset(out, 0, padding);
        }
        const qint64 bytes = rowBytes * rows;
        if (device.write(reinterpret_cast<const char*>(chunk.data()), bytes) != bytes)
            return false;
    }
    return true;
}

} // namespace voxarel
