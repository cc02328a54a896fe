#include "ImageControl.h"

#include <QPainter>

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {}

void ImageControl::setPicture(const QImage& picture) {
    picture_ = picture.isNull() ? voxarel::Surface() : voxarel::Surface(picture);
    if (autoSize_ && !picture_.isNull())
        resize(picture_.width(), picture_.height());
    pictureChanged();
}

void ImageControl::clear() {
    picture_ = voxarel::Surface();
    pictureChanged();
}

voxarel::Surface& ImageControl::surface() {
    if (picture_.isNull()) {
        picture_ = voxarel::Surface::blank(width(), height());
        pictureChanged();
    }
    scaled_ = QPixmap();
    return picture_;
}

void ImageControl::setAutoSize(bool on) {
    autoSize_ = on;
    if (on && !picture_.isNull())
        resize(picture_.width(), picture_.height());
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
    const QImage& image = picture_.image();
    if (stretch_) {
        if (width() <= 0 || height() <= 0)
            return;
        if (scaled_.isNull() || scaled_.size() != size())
            scaled_ = QPixmap::fromImage(
                image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        painter.drawPixmap(0, 0, scaled_);
        return;
    }
    QPoint at(0, 0);
    if (center_)
        at = QPoint((width() - image.width()) / 2, (height() - image.height()) / 2);
    painter.drawImage(at, image);
}
