/*
 * Carries paths, text and pictures between Qt and the engine. Pixels are shared, not copied:
 * toQImage() hands a surface's memory over to an image, while pixelView() only lends an image's
 * memory to the engine.
 */
#include "EngineBridge.h"

#include "BmpCodec.h"
#include "Formats.h"
#include "Text.h"

#include <QDir>

#include <climits>
#include <limits>
#include <memory>

voxarel::Result<voxarel::PictureReaderPtr> openBmpPicture(const std::filesystem::path& path) {
    voxarel::Result<voxarel::InputFile> file = voxarel::InputFile::open(path);
    using R = voxarel::Result<voxarel::PictureReaderPtr>;
    if (!file)
        return R::failure(file.status());
    // An empty file is refused by the picture library in its own words: it holds no picture.
    return voxarel::openPicture(std::move(*file), {voxarel::Format::Bmp});
}

std::string saveAsBmp(const voxarel::PixelView& picture, const std::filesystem::path& path) {
    using voxarel::quoted;
    // Both size checks come before the writer is called, so a picture refused here leaves an
    // existing file at path untouched.
    if (picture.width <= 0 || picture.height <= 0)
        return "Cannot write " + quoted(path) + ": there is no picture to save.";
    if (!voxarel::fitsBmp24(picture.width, picture.height))
        return "Cannot write " + quoted(path) + ": a picture of " +
               voxarel::sizeText(picture.width, picture.height) + " is too large for a BMP file.";
    return voxarel::writePictureFile(picture, voxarel::Format::Bmp, path).message();
}

std::filesystem::path toPath(const QString& name) {
#if defined(_WIN32)
    return std::filesystem::path(name.toStdWString());
#else
    // The name's UTF-8 bytes become the path as they are, whatever the locale.
    const QByteArray bytes = name.toUtf8();
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
#endif
}

QString fromPath(const std::filesystem::path& path) {
#if defined(_WIN32)
    return QDir::fromNativeSeparators(QString::fromStdWString(path.native()));
#else
    const std::string& bytes = path.native();
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
#endif
}

QString shownName(const std::filesystem::path& name) {
    QString shown = fromPath(name);
    const QChar unknown(QChar::ReplacementCharacter);
    // Replaced one for one, so the length stays the same: a name of "a", a line break and "b"
    // still shows three characters.
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control || voxarel::isBidirectionalControl(c.unicode()))
            c = unknown;
    return shown;
}

QString fromEngine(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool canShow(std::int64_t width, std::int64_t height) {
    // These limits keep the int casts and width * 4 below from overflowing; with a 32-bit
    // qsizetype, a width of 536870912 is the first refused.
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX ||
        width > std::numeric_limits<qsizetype>::max() / 4)
        return false;
    // Qt's own size rules decide; the image only looks at the pointer, never through it.
    uchar nothing = 0;
    return !QImage(&nothing, int(width), int(height), qsizetype(width) * 4, QImage::Format_RGB32)
                .isNull();
}

QImage toQImage(voxarel::Surface&& surface, voxarel::Surface** kept) {
    if (surface.isNull() || !canShow(surface.width(), surface.height()))
        return QImage(); // the surface goes with the caller's temporary
    // Moved to the heap because the pixels must outlive this call: the image's cleanup function
    // deletes this object when the last copy goes.
    auto owner = std::make_unique<voxarel::Surface>(std::move(surface));
    const int width = owner->width(), height = owner->height();
    // The stride, not the width, gives the line length, so rows with padding at their end are
    // still found correctly.
    const qsizetype bytesPerLine = qsizetype(owner->stride() * sizeof(voxarel::Pixel));
    uchar* const pixels = reinterpret_cast<uchar*>(owner->row(0));
    // The engine's pixels are 0xFFRRGGBB words, Qt's RGB32 layout.
    QImage image(
        pixels, width, height, bytesPerLine, QImage::Format_RGB32,
        [](void* p) { delete static_cast<voxarel::Surface*>(p); }, owner.get());
    if (image.isNull())
        return image; // Qt refused it: owner still frees the surface
    // Set only on success; when a null image is returned, the caller's pointer keeps its old
    // value.
    if (kept)
        *kept = owner.get();
    // Done only once the image exists. Released earlier, a refused surface would leak; not
    // released, it would be freed twice.
    owner.release(); // the image frees it now
    return image;
}

voxarel::PixelView pixelView(const QImage& image) {
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return {};
    // constBits() does not detach, so the view points at the image's own pixels. The stride is
    // counted in pixels: 2560 bytes per line give 640.
    return {reinterpret_cast<const voxarel::Pixel*>(image.constBits()), image.width(),
            image.height(), std::size_t(image.bytesPerLine()) / sizeof(voxarel::Pixel)};
}
