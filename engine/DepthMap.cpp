#include "DepthMap.h"

#include "ImageMemory.h"

namespace voxarel {

DepthMap DepthMap::fromImage(const QImage& mask) {
    DepthMap map;
    if (mask.isNull())
        return map;
    const QImage rgb =
        mask.format() == QImage::Format_RGB32 ? mask : mask.convertToFormat(QImage::Format_RGB32);
    map.blue_ = allocateImage(rgb.width(), rgb.height(), QImage::Format_Grayscale8);
    if (map.blue_.isNull() || rgb.isNull())
        return DepthMap();
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = map.blue_.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = uchar(qBlue(in[x]));
    }
    return map;
}

DepthMap DepthMap::fromBlueBytes(const QImage& blue) {
    DepthMap map;
    if (blue.format() == QImage::Format_Grayscale8)
        map.blue_ = blue;
    return map;
}

DepthMap DepthMap::scaled(QSize size) const {
    if (size == this->size())
        return *this;
    if (isNull() || size.isEmpty())
        return DepthMap();
    // Qt's smooth scaling averages the area of every target pixel (on a 32-bit copy whose
    // three channels all carry the value).
    return fromImage(blue_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace voxarel
