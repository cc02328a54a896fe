#include "EngineBridge.h"

std::filesystem::path toPath(const QString& name) {
#if defined(_WIN32)
    return std::filesystem::path(name.toStdWString());
#else
    const QByteArray bytes = name.toUtf8();
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
#endif
}

QString fromEngine(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QImage toQImage(voxarel::Surface&& surface, voxarel::Surface** kept) {
    if (surface.isNull())
        return QImage();
    auto* owner = new voxarel::Surface(std::move(surface));
    if (kept)
        *kept = owner;
    const int width = owner->width(), height = owner->height();
    const qsizetype bytesPerLine = qsizetype(owner->stride() * sizeof(voxarel::Pixel));
    // The engine's pixels are 0xFFRRGGBB words, Qt's RGB32 layout.
    return QImage(
        reinterpret_cast<uchar*>(owner->row(0)), width, height, bytesPerLine, QImage::Format_RGB32,
        [](void* p) { delete static_cast<voxarel::Surface*>(p); }, owner);
}

voxarel::PixelView pixelView(const QImage& image) {
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return {};
    return {reinterpret_cast<const voxarel::Pixel*>(image.constBits()), image.width(),
            image.height(), std::size_t(image.bytesPerLine()) / sizeof(voxarel::Pixel)};
}
