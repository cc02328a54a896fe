#pragma once

#include "Colour.h"
#include "Surface.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

#include <ostream>

/// Lets GoogleTest print QStrings readably in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace testing_support {

/// A tile whose pixel (x, y) is red x, green y, blue 7: every pixel names its place.
QImage namedTile(int width, int height);
/// The colour of tile pixel (x, y) of namedTile().
voxarel::Colour tilePixel(int x, int y = 0);

/// A mask with blue(x, y) from the function and red and green equal to blue.
QImage grayMask(int width, int height, const std::function<int(int, int)>& level);
/// A mask of one row per vector, each value the grey level of a pixel.
QImage maskRows(const std::vector<std::vector<int>>& rows);

/// Pixel (x, y) of an image as a colour.
voxarel::Colour colourAt(const QImage& image, int x, int y);

/// Writes image as a BMP file with Qt's writer; returns the path.
QString writeBmp(const QImage& image, const QString& path);

} // namespace testing_support
