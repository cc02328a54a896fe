/*
 * Paints picture_ and, on request, lends out its pixels for drawing. The first surface() call
 * moves the picture into memory that picture_ owns and drawing_ points into, so replacing picture_
 * must also reset drawing_. scaled_ caches the stretched result and is dropped whenever the pixels
 * or the size may have changed.
 */
#include "ImageControl.h"

#include "EngineBridge.h"

#include <QPainter>

#include <cstring>

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {}

void ImageControl::setPicture(const QImage& picture) {
    // surface() copies rows as 32-bit pixels, so other formats are converted here.
    picture_ = picture.isNull() || picture.format() == QImage::Format_RGB32
                   ? picture
                   : picture.convertToFormat(QImage::Format_RGB32);
    drawing_ = nullptr;
    if (autoSize_ && !picture_.isNull())
        resize(picture_.size());
    pictureChanged();
}

void ImageControl::clear() {
    picture_ = QImage();
    drawing_ = nullptr;
    pictureChanged();
}

voxarel::Surface& ImageControl::surface() {
    // setPicture() shares pixels with its caller; copying them once keeps later drawing out of the
    // caller's image.
    if (!drawing_) {
        voxarel::Surface s;
        if (picture_.isNull()) {
            s = voxarel::Surface::blank(width(), height());
        } else {
            s = voxarel::Surface::allocate(picture_.width(), picture_.height());
            // Copied row by row, as the two row strides may differ.
            for (int y = 0; y < s.height(); ++y)
                std::memcpy(s.row(y), picture_.constScanLine(y),
                            sizeof(voxarel::Pixel) * std::size_t(s.width()));
        }
        if (s.isNull())
            return none_;
        picture_ = toQImage(std::move(s), &drawing_);
    }
    // Dropped on every call, since the caller is about to change the pixels it was scaled from.
    scaled_ = QPixmap();
    update();
    return drawing_ ? *drawing_ : none_;
}

void ImageControl::setAutoSize(bool on) {
    autoSize_ = on;
    if (on && !picture_.isNull())
        resize(picture_.size());
}

void ImageControl::setStretch(bool on) {
    stretch_ = on;
    pictureChanged();
}

void ImageControl::setCenter(bool on) {
    center_ = on;
    update();
}

void ImageControl::pictureChanged() {
    scaled_ = QPixmap();
    update();
}

void ImageControl::resizeEvent(QResizeEvent*) {
    scaled_ = QPixmap();
}

void ImageControl::paintEvent(QPaintEvent*) {
    if (picture_.isNull())
        return;
    QPainter painter(this);
    if (stretch_) {
        if (width() <= 0 || height() <= 0)
            return;
        if (scaled_.isNull() || scaled_.size() != size())
            scaled_ = QPixmap::fromImage(
                picture_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        painter.drawPixmap(0, 0, scaled_);
        return;
    }
    QPoint at(0, 0);
    // A 100 pixel wide picture in a 200 wide control starts at 50; a 300 wide one starts at -50
    // and loses both edges.
    if (center_)
        at = QPoint((width() - picture_.width()) / 2, (height() - picture_.height()) / 2);
    painter.drawImage(at, picture_);
}
