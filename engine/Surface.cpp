/*
 * Manages and draws on a bitmap of 32-bit pixels. Memory comes from allocate(), also for blank()
 * and copy(), and rows are reached through a stride that stays fixed while crop() shrinks the
 * visible size. The shapes clip their loops to that size but work out edges from the whole box, so
 * a box partly outside shows just its visible part.
 */
#include "Surface.h"

#include "OutOfMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace voxarel {

Surface Surface::allocate(int width, int height) {
    Surface s;
    if (width <= 0 || height <= 0)
        return s;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // Dividing avoids an overflowing byte count; a count too large leaves memory_ null and ends in
    // the same throw.
    if (count <= SIZE_MAX / sizeof(Pixel))
        s.memory_ = allocatePixelMemory(count * sizeof(Pixel));
    if (!s.memory_)
        throw OutOfMemory("a picture of " + sizeText(width, height));
    s.width_ = width;
    s.height_ = height;
    s.stride_ = std::size_t(width);
    return s;
}

Surface Surface::blank(int width, int height) {
    Surface s = allocate(width, height);
    s.fill(White);
    return s;
}

Surface Surface::copy() const {
    // The copy is packed: its stride is the current width, which may be less than the source's
    // after crop(), so rows are copied one by one.
    Surface s = allocate(width_, height_);
    for (int y = 0; y < s.height_; ++y)
        std::memcpy(s.row(y), row(y), sizeof(Pixel) * std::size_t(width_));
    s.pen_ = pen_;
    s.penWidth_ = penWidth_;
    s.brush_ = brush_;
    return s;
}

Colour Surface::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return InvalidColour;
    return fromPixel(row(y)[x]);
}

void Surface::setPixel(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    row(y)[x] = toPixel(c);
}

void Surface::fill(Colour c) {
    const Pixel p = toPixel(c);
    for (int y = 0; y < height_; ++y)
        std::fill_n(row(y), width_, p);
}

// Can only shrink: sizes are clamped to the present ones, and the stride stays, so rows keep their
// addresses.
void Surface::crop(int width, int height) {
    width_ = std::clamp(width, 0, width_);
    height_ = std::clamp(height, 0, height_);
}

void Surface::setPen(Colour colour, int width) {
    pen_ = colour;
    penWidth_ = std::max(width, 1);
}

void Surface::setBrush(Colour colour) {
    brush_ = colour;
}

void Surface::rectangle(Box box) {
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const int w = penWidth_;
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, height_); ++y) {
        // With top 0, bottom 10 and a pen of 2, rows 0, 1, 8 and 9 are all pen.
        const bool edgeRow = y < box.top + w || y >= box.bottom - w;
        for (int x = std::max(box.left, 0); x < std::min(box.right, width_); ++x) {
            const bool edge = edgeRow || x < box.left + w || x >= box.right - w;
            row(y)[x] = toPixel(edge ? pen_ : brush_);
        }
    }
}

void Surface::ellipse(Box box) {
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // A pixel belongs to the ellipse when its centre does; the ring is the part of the
    // outer ellipse outside the inner one, whose half-axes are a pen width shorter.
    const double a = box.width() / 2.0, b = box.height() / 2.0;
    const double cx = box.left + a, cy = box.top + b;
    const double ia = a - penWidth_, ib = b - penWidth_;
    // A pen as wide as a half-axis or wider leaves no inner ellipse: the first two tests fail
    // before any division, and the whole shape takes the pen colour.
    const auto inside = [](double dx, double dy, double ax, double by) {
        return ax > 0 && by > 0 && (dx * dx) / (ax * ax) + (dy * dy) / (by * by) <= 1.0;
    };
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, height_); ++y) {
        // Measured at pixel centres: in a 4 x 4 box at (0, 0) with a pen of 1, pixel (0, 0) gives
        // 1.125 and stays out, (1, 0) gives 0.625 and is ring, and (1, 1) gives 0.5 against the
        // inner ellipse and is brush.
        const double dy = y + 0.5 - cy;
        for (int x = std::max(box.left, 0); x < std::min(box.right, width_); ++x) {
            const double dx = x + 0.5 - cx;
            if (!inside(dx, dy, a, b))
                continue;
            row(y)[x] = toPixel(inside(dx, dy, ia, ib) ? brush_ : pen_);
        }
    }
}

} // namespace voxarel
