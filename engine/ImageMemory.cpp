/*
 * Allocates pixel memory for pictures, taking large ones on Linux from 2 MiB-aligned blocks and
 * leaving the rest to QImage's own allocation.
 */
#include "ImageMemory.h"

#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace voxarel {

QImage allocateImage(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Scan lines are 32-bit aligned, as QImage's own are.
    const qsizetype bytesPerLine = (qsizetype(width) * depth + 31) / 32 * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(height);
#ifdef Q_OS_LINUX
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    if (bytes >= 2 * HugePage) {
        // aligned_alloc wants a size that is a multiple of the alignment: 5 MiB becomes 6 MiB.
        const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        void* memory = std::aligned_alloc(HugePage, rounded);
        if (!memory)
            return QImage();
        madvise(memory, rounded, MADV_HUGEPAGE); // advice only; failure changes nothing
        // QImage does not own a buffer passed in; the cleanup function frees it once the last
        // image sharing it goes.
        return QImage(
            static_cast<uchar*>(memory), width, height, bytesPerLine, format,
            [](void* p) { std::free(p); }, memory);
    }
#endif
    (void)bytes;
    return QImage(width, height, format);
}

} // namespace voxarel
