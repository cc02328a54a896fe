#pragma once

#include "Surface.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

/**
 * Shows a picture, which may be empty. Unlike QLabel it keeps the picture as a drawing
 * surface: asking for the surface of an empty picture first creates an all-white bitmap of
 * the control's current size, and later size changes leave that bitmap as it is. With
 * auto-size on, setting a picture sizes the control to it; with stretch on, the picture is
 * drawn scaled to the control; with centre on, it is drawn centred.
 */
class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent = nullptr);

    bool isEmpty() const { return picture_.isNull(); }
    const QImage& picture() const { return picture_; }
    /// Shows picture (shared, not copied), a 32-bit RGB image.
    void setPicture(const QImage& picture);
    /// Assigns the empty picture.
    void clear();
    /// The picture's surface, created white at the control's size when the picture is empty.
    /// Call update() after drawing on it.
    voxarel::Surface& surface();

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    bool stretch() const { return stretch_; }
    void setStretch(bool on);
    bool center() const { return center_; }
    void setCenter(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pictureChanged();

    QImage picture_;
    voxarel::Surface* drawing_ = nullptr; ///< the surface behind picture_, once surface() made it
    voxarel::Surface none_;               ///< what surface() gives for a control of no size
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
    QPixmap scaled_; ///< the stretched picture, kept until the picture or the size changes
};
