#pragma once

#include "Colour.h"

#include <QImage>

namespace voxarel {

/// A rectangle as (left, top, right, bottom) with right and bottom exclusive.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
};

/**
 * A bitmap with its drawing state, over a 32-bit QImage (Format_RGB32).
 *
 * Reads outside the pixels give InvalidColour, writes outside are discarded. Pixels are read
 * back exactly as written, since every colour fits the 32-bit format. Hot loops take the
 * scan lines directly instead of going through pixel() and setPixel().
 */
class Surface {
public:
    Surface() = default;
    /// Wraps a copy of image converted to the surface format (shared, copy-on-write).
    explicit Surface(const QImage& image);
    /// A new all-white surface; null when the memory cannot be had.
    static Surface blank(int width, int height);

    bool isNull() const { return image_.isNull(); }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    const QImage& image() const { return image_; }

    Colour pixel(int x, int y) const;
    void setPixel(int x, int y, Colour c);

    QRgb* scanLine(int y) { return reinterpret_cast<QRgb*>(image_.scanLine(y)); }
    const QRgb* scanLine(int y) const {
        return reinterpret_cast<const QRgb*>(image_.constScanLine(y));
    }

    /// Copies source's rectangle from onto this surface's rectangle to, scaling as needed.
    /// A shrink averages the source pixels that fall on each target pixel, so thin bright
    /// lines survive as grey instead of vanishing.
    void stretchCopy(const Surface& source, Box from, Box to);

    void setPen(Colour colour, int width);
    void setBrush(Colour colour);
    Colour brush() const { return brush_; }
    /// Outline with the pen and fill with the brush; the pen stays inside the box.
    void rectangle(Box box);
    /// The ellipse inscribed in the box, outlined with the pen inside the box, filled with
    /// the brush.
    void ellipse(Box box);

private:
    QImage image_;
    Colour pen_ = Black;
    int penWidth_ = 1;
    Colour brush_ = White;
};

} // namespace voxarel
