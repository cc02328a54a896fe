#pragma once

#include <QImage>
#include <QSize>

namespace voxarel {

/**
 * The blue component of every pixel of a depth mask, one byte a pixel: all that the synthesis
 * reads of a mask. A quarter of the memory of the 32-bit picture, which matters for the very
 * large masks the program accepts.
 */
class DepthMap {
public:
    DepthMap() = default;
    /// The blue components of any picture.
    static DepthMap fromImage(const QImage& mask);
    /// Wraps an 8-bit image whose bytes already are the blue components.
    static DepthMap fromBlueBytes(const QImage& blue);

    bool isNull() const { return blue_.isNull(); }
    int width() const { return blue_.width(); }
    int height() const { return blue_.height(); }
    QSize size() const { return blue_.size(); }
    const uchar* row(int y) const { return blue_.constScanLine(y); }
    /// The blue components as an 8-bit image.
    const QImage& image() const { return blue_; }

    /// The map scaled to size: each target pixel is the mean of the source area it covers.
    /// A shrink thus keeps thin raised parts of a mask raised (a little lower) instead of
    /// dropping them. Null when the memory cannot be had.
    DepthMap scaled(QSize size) const;

private:
    QImage blue_; ///< Format_Grayscale8
};

} // namespace voxarel
