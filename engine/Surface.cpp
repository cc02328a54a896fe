#include "Surface.h"

#include "ImageMemory.h"

#include <QPainter>

namespace voxarel {

namespace {

constexpr QImage::Format SurfaceFormat = QImage::Format_RGB32;

QRect toQRect(Box b) {
    return QRect(b.left, b.top, b.width(), b.height());
}

} // namespace

Surface::Surface(const QImage& image)
    : image_(image.format() == SurfaceFormat ? image : image.convertToFormat(SurfaceFormat)) {}

Surface Surface::blank(int width, int height) {
    Surface s;
    if (width <= 0 || height <= 0)
        return s;
    s.image_ = allocateImage(width, height);
    if (!s.image_.isNull())
        s.image_.fill(toRgb(White));
    return s;
}

Colour Surface::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return InvalidColour;
    return fromRgb(scanLine(y)[x]);
}

void Surface::setPixel(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return;
    scanLine(y)[x] = toRgb(c);
}

void Surface::stretchCopy(const Surface& source, Box from, Box to) {
    if (isNull() || source.isNull() || from.width() <= 0 || from.height() <= 0 || to.width() <= 0 ||
        to.height() <= 0)
        return;
    const bool whole = from.left == 0 && from.top == 0 && from.right == source.width() &&
                       from.bottom == source.height();
    QImage part = whole ? source.image_ : source.image_.copy(toQRect(from));
    if (part.size() != QSize(to.width(), to.height()))
        part =
            part.scaled(to.width(), to.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image_);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(to.left, to.top), part);
}

void Surface::setPen(Colour colour, int width) {
    pen_ = colour;
    penWidth_ = width < 1 ? 1 : width;
}

void Surface::setBrush(Colour colour) {
    brush_ = colour;
}

void Surface::rectangle(Box box) {
    if (isNull() || box.width() <= 0 || box.height() <= 0)
        return;
    QPainter painter(&image_);
    const int w = penWidth_;
    painter.fillRect(toQRect(box), QColor::fromRgb(toRgb(pen_)));
    const Box inner{box.left + w, box.top + w, box.right - w, box.bottom - w};
    if (inner.width() > 0 && inner.height() > 0)
        painter.fillRect(toQRect(inner), QColor::fromRgb(toRgb(brush_)));
}

void Surface::ellipse(Box box) {
    if (isNull() || box.width() <= 0 || box.height() <= 0)
        return;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const qreal half = penWidth_ / 2.0;
    QPen pen(QColor::fromRgb(toRgb(pen_)));
    pen.setWidthF(penWidth_);
    painter.setPen(pen);
    painter.setBrush(QColor::fromRgb(toRgb(brush_)));
    // The pen is centred on the outline; inset it so the whole mark stays inside the box.
    painter.drawEllipse(
        QRectF(box.left + half, box.top + half, box.width() - penWidth_, box.height() - penWidth_));
}

} // namespace voxarel
