#pragma once

#include "Colour.h"
#include "Geometry.h"
#include "PixelMemory.h"

#include <cstddef>

namespace voxarel {

/// A read-only look at rows of pixels that someone else owns.
struct PixelView {
    const Pixel* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0; ///< pixels from one row to the next
    const Pixel* row(int y) const { return pixels + stride * std::size_t(y); }
};

/**
 * A bitmap of 32-bit pixels with its drawing state: pen (colour, width) and brush.
 *
 * Reads outside the pixels give InvalidColour, writes outside are discarded. Every colour
 * fits the format, so pixels read back exactly as written. Hot loops take the rows directly
 * instead of going through pixel() and setPixel(). A surface owns its memory and moves, never
 * copies implicitly.
 */
class Surface {
public:
    Surface() = default;
    Surface(Surface&&) noexcept = default;
    Surface& operator=(Surface&&) noexcept = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    /// A surface with uninitialised pixels; null for an empty size. Throws OutOfMemory when
    /// the memory cannot be had.
    static Surface allocate(int width, int height);
    /// A new all-white surface.
    static Surface blank(int width, int height);
    /// A copy of the pixels.
    Surface copy() const;

    bool isNull() const { return !memory_; }
    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return {width_, height_}; }
    std::size_t stride() const { return stride_; }

    Pixel* row(int y) { return pixels() + stride_ * std::size_t(y); }
    const Pixel* row(int y) const { return pixels() + stride_ * std::size_t(y); }
    PixelView view() const { return {pixels(), width_, height_, stride_}; }

    Colour pixel(int x, int y) const;
    void setPixel(int x, int y, Colour c);
    void fill(Colour c);

    /// Narrows the surface to its top-left width x height pixels, keeping their memory.
    void crop(int width, int height);

    void setPen(Colour colour, int width);
    void setBrush(Colour colour);
    Colour brush() const { return brush_; }
    /// Outline with the pen and fill with the brush; the pen stays inside the box.
    void rectangle(Box box);
    /// The ellipse inscribed in the box: a ring as wide as the pen inside the box, filled
    /// with the brush.
    void ellipse(Box box);

private:
    Pixel* pixels() const { return static_cast<Pixel*>(memory_.get()); }

    PixelMemory memory_;
    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    Colour pen_ = Black;
    int penWidth_ = 1;
    Colour brush_ = White;
};

} // namespace voxarel
