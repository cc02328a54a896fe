#include "PictureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdint>
#include <mutex>

namespace voxarel {

namespace {

QString quoted(const QString& path) {
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

QString readError(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot read the picture %1: %2.").arg(quoted(path), reason);
}

void raiseAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(PictureAllocationLimitMB); });
}

std::uint32_t le16(const QByteArray& b, int at) {
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8);
}
std::uint32_t le32(const QByteArray& b, int at) { return le16(b, at) | (le16(b, at + 2) << 16); }

/**
 * Checks what a BMP header claims against the file before any pixel memory is allocated:
 * a header may claim a size the file cannot hold (truncated or forged) or one too large to
 * allocate. Returns an empty string when the reader may go ahead.
 */
QString checkBmpHeader(QFile& file) {
    const qint64 size = file.size();
    const QByteArray head = file.read(14 + 40);
    if (head.size() < 2 || head[0] != 'B' || head[1] != 'M')
        return QStringLiteral("it is not a BMP file");
    if (head.size() < 14 + 4)
        return QStringLiteral("the file is truncated");
    const std::uint32_t dataOffset = le32(head, 10);
    const std::uint32_t headerSize = le32(head, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bpp = 0, compression = 0;
    if (headerSize == 12) {
        if (head.size() < 14 + 12)
            return QStringLiteral("the file is truncated");
        width = le16(head, 18);
        height = le16(head, 20);
        bpp = le16(head, 24);
    } else if (headerSize >= 40) {
        if (head.size() < 14 + 40)
            return QStringLiteral("the file is truncated");
        width = std::int32_t(le32(head, 18));
        height = std::int32_t(le32(head, 22));
        bpp = le16(head, 28);
        compression = le32(head, 30);
    } else {
        return QStringLiteral("its BMP header is not supported");
    }
    if (height < 0)
        height = -height; // stored top-down
    if (width <= 0 || height <= 0)
        return QStringLiteral("its header gives an invalid size of %1 x %2 pixels")
            .arg(width)
            .arg(height);
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return QStringLiteral("%1 bits per pixel are not supported").arg(bpp);
    const double megabytes = double(width) * double(height) * 4.0 / (1024.0 * 1024.0);
    if (megabytes > PictureAllocationLimitMB)
        return QStringLiteral("it is too large (%1 x %2 pixels)").arg(width).arg(height);
    const bool packed = compression == 0 || compression == 3 || compression == 6;
    const bool runLength = compression == 1 || compression == 2;
    if (!packed && !runLength)
        return QStringLiteral("its compression is not supported");
    if (packed) {
        const std::int64_t rowBytes = (width * std::int64_t(bpp) + 31) / 32 * 4;
        if (std::int64_t(dataOffset) + rowBytes * height > size)
            return QStringLiteral("the file is truncated (its header promises %1 x %2 pixels)")
                .arg(width)
                .arg(height);
    }
    return {};
}

LoadedPicture read(const QString& path, const QByteArray& format) {
    raiseAllocationLimit();
    LoadedPicture result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.error = readError(path, QStringLiteral("the file does not exist"));
        return result;
    }
    if (!info.isFile()) {
        result.error = readError(path, QStringLiteral("it is not a file"));
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = readError(path, file.errorString());
        return result;
    }
    if (file.size() == 0)
        return result; // an empty file reads as an empty picture
    if (format == "bmp") {
        if (const QString problem = checkBmpHeader(file); !problem.isEmpty()) {
            result.error = readError(path, problem);
            return result;
        }
        file.seek(0);
    }
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image)) {
        result.error = readError(path, reader.errorString().toLower());
        return result;
    }
    result.image = image.format() == QImage::Format_RGB32
                       ? image
                       : image.convertToFormat(QImage::Format_RGB32);
    if (result.image.isNull())
        result.error = readError(path, QStringLiteral("there is not enough memory for it"));
    return result;
}

} // namespace

LoadedPicture loadPicture(const QString& path) {
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (!QImageReader::supportedImageFormats().contains(format)) {
        LoadedPicture result;
        result.error = readError(path, format.isEmpty()
                                           ? QStringLiteral("the file name has no extension")
                                           : QStringLiteral("the picture format .%1 is unknown")
                                                 .arg(QString::fromLatin1(format)));
        return result;
    }
    return read(path, format);
}

LoadedPicture loadBmp(const QString& path) { return read(path, "bmp"); }

QString saveBmp(const QImage& image, const QString& path) {
    const auto failure = [&](const QString& reason) {
        return QStringLiteral("Cannot write %1: %2.").arg(quoted(path), reason);
    };
    if (image.isNull())
        return failure(QStringLiteral("there is no picture to save"));
    if (path.isEmpty())
        return failure(QStringLiteral("the file name is empty"));
    if (QFileInfo(path).isDir())
        return failure(QStringLiteral("it is a folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    QImageWriter writer(&file, "bmp");
    if (!writer.write(rgb)) {
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                                                                     : writer.errorString();
        file.cancelWriting();
        return failure(reason);
    }
    if (!file.commit())
        return failure(file.errorString());
    return {};
}

} // namespace voxarel
