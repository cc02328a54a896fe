#pragma once

#include <QImage>

namespace voxarel {

/**
 * A new image (32-bit Format_RGB32 unless told otherwise) with uninitialised pixels; null when
 * the memory cannot be had. Large images ask the system for huge pages where it offers them,
 * which spares most of the page faults of touching a fresh picture the first time.
 */
QImage allocateImage(int width, int height, QImage::Format format = QImage::Format_RGB32);

} // namespace voxarel
