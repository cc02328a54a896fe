#include "TestImages.h"

#include <QImageWriter>

namespace testing_support {

using voxarel::Colour;

QImage namedTile(int width, int height) {
    QImage tile(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            tile.setPixel(x, y, voxarel::toRgb(tilePixel(x, y)));
    return tile;
}

Colour tilePixel(int x, int y) {
    return voxarel::makeColour(x, y, 7);
}

QImage grayMask(int width, int height, const std::function<int(int, int)>& level) {
    QImage mask(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = level(x, y);
            mask.setPixel(x, y, qRgb(v, v, v));
        }
    return mask;
}

QImage maskRows(const std::vector<std::vector<int>>& rows) {
    const int width = rows.empty() ? 0 : int(rows.front().size());
    return grayMask(width, int(rows.size()),
                    [&](int x, int y) { return rows[std::size_t(y)][std::size_t(x)]; });
}

Colour colourAt(const QImage& image, int x, int y) {
    return voxarel::fromRgb(image.pixel(x, y));
}

QString writeBmp(const QImage& image, const QString& path) {
    QImageWriter writer(path, "bmp");
    writer.write(image);
    return path;
}

} // namespace testing_support
