#pragma once

#include <QImage>
#include <QString>

namespace voxarel {

/// A picture read from a file, or the reason it could not be read.
struct LoadedPicture {
    QImage image;  ///< null for an empty (zero-length) file, which reads as an empty picture
    QString error; ///< empty on success; otherwise names the file and the reason
    bool ok() const { return error.isEmpty(); }
};

/// Largest picture the readers will allocate, in megabytes: a 16384 x 16384 mask fits.
inline constexpr int PictureAllocationLimitMB = 2048;

/// Reads a picture with the reader chosen by the file's extension, case-insensitively.
LoadedPicture loadPicture(const QString& path);

/// Reads a file as a BMP whatever its extension.
LoadedPicture loadBmp(const QString& path);

/// Reads a file as a BMP whatever its extension, keeping only the blue component of each
/// pixel: an 8-bit (Format_Grayscale8) image, as DepthMap::fromBlueBytes() takes it.
LoadedPicture loadBmpBlue(const QString& path);

/// Writes image as an uncompressed 24-bit BMP. The data go to a temporary file in the target
/// folder that replaces path only when complete, so a failed write leaves an existing file as
/// it was and no stray file behind. Returns an empty string on success, otherwise a message
/// that names the file and the reason.
QString saveBmp(const QImage& image, const QString& path);

} // namespace voxarel
