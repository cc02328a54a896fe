/*
 * Loads picture files into a LoadedPicture and saves a QImage as BMP; failures come back as text.
 * The three loaders settle the format and pixel layout, then share read(), which checks the path,
 * opens the file and decodes it. BMP data goes to the built-in decoder first and to Qt's reader
 * when that declines; other formats go straight to Qt. Callers must look at the error as well as
 * the image, since an empty file gives neither.
 */
#include "PictureFile.h"

#include "BmpCodec.h"
#include "DepthMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <mutex>
#include <optional>

namespace voxarel {

namespace {

QString quoted(const QString& path) {
    return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path));
}

QString readError(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot read the picture %1: %2.").arg(quoted(path), reason);
}

// The limit is a process-wide Qt setting, so one call serves every later reader; call_once lets
// loads on several threads meet here.
void raiseAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(PictureAllocationLimitMB); });
}

LoadedPicture read(const QString& path, const QByteArray& format, PixelLayout layout) {
    raiseAllocationLimit();
    LoadedPicture result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.error = readError(path, QStringLiteral("the file does not exist"));
        return result;
    }
    // exists() is also true for a folder, which is told apart here.
    if (!info.isFile()) {
        result.error = readError(path, QStringLiteral("it is not a file"));
        return result;
    }
    QFile file(path);
    // Unbuffered: the decoder reads large batches of rows into its own buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.error = readError(path, file.errorString());
        return result;
    }
    if (file.size() == 0)
        return result; // an empty file reads as an empty picture
    std::optional<QImage> decoded;
    if (format == "bmp") {
        QString problem;
        // A bad header ends the load, with no second try by Qt. The limit is multiplied as qint64
        // because the byte count passes the int range from 2048 MB up.
        const auto header =
            readBmpHeader(file, qint64(PictureAllocationLimitMB) * 1024 * 1024, problem);
        if (!header) {
            result.error = readError(path, problem);
            return result;
        }
        // No value means that Qt should try; a null image counts as decoded and ends as the memory
        // error below.
        decoded = decodePlainBmp(file, *header, layout);
        if (!decoded)
            file.seek(0); // a variant for Qt's reader
    }
    if (!decoded) {
        QImageReader reader(&file, format);
        // Keeps Qt to the format asked for, instead of guessing from the contents.
        reader.setAutoDetectImageFormat(false);
        QImage image;
        if (!reader.read(&image)) {
            result.error = readError(path, reader.errorString().toLower());
            return result;
        }
        if (layout == PixelLayout::BlueOnly)
            decoded = DepthMap::fromImage(image).image();
        else
            decoded = image.format() == QImage::Format_RGB32
                          ? image
                          : image.convertToFormat(QImage::Format_RGB32);
    }
    result.image = std::move(*decoded);
    if (result.image.isNull())
        result.error = readError(path, QStringLiteral("there is not enough memory for it"));
    return result;
}

} // namespace

LoadedPicture loadPicture(const QString& path) {
    // Only the part after the last dot counts, in any case: "a.b.BMP" gives "bmp".
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    // BMP is built in; asking for the list of formats would load every image plug-in.
    if (format != "bmp" && !QImageReader::supportedImageFormats().contains(format)) {
        LoadedPicture result;
        result.error =
            readError(path, format.isEmpty() ? QStringLiteral("the file name has no extension")
                                             : QStringLiteral("the picture format .%1 is unknown")
                                                   .arg(QString::fromLatin1(format)));
        return result;
    }
    return read(path, format, PixelLayout::Rgb32);
}

LoadedPicture loadBmp(const QString& path) {
    return read(path, "bmp", PixelLayout::Rgb32);
}

LoadedPicture loadBmpBlue(const QString& path) {
    return read(path, "bmp", PixelLayout::BlueOnly);
}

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
    // Writes go to a temporary file that takes the target's place in commit(), so a failed save
    // leaves an older picture as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    if (!encodeBmp24(image, file)) {
        // encodeBmp24() gives only true or false, so a failure without a device error is put down
        // to size.
        const QString reason = file.error() != QFileDevice::NoError
                                   ? file.errorString()
                                   : QStringLiteral("the picture is too large for a BMP file");
        file.cancelWriting();
        return failure(reason);
    }
    if (!file.commit())
        return failure(file.errorString());
    return {};
}

} // namespace voxarel
