/*
 * Checks that BMP and PNG pictures are read, refused and saved correctly, using real files in a
 * temporary folder. Variants that Qt does not write are assembled by bmpBytes on top of put16,
 * put32 and rows24, stored by the fixture's write, and read back through loadBmp or loadPicture. A
 * result is judged by ok() together with its image or error text, because success alone does not
 * promise pixels. Saving is judged by the bytes on disk, the pixels read back and the names left
 * in the folder.
 */
#include "DepthMap.h"
#include "PictureFile.h"
#include "TestImages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace voxarel;
using namespace testing_support;

namespace {

void put16(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// The low half goes first, and the masks keep a negative value in two's complement: a height of -2
// becomes FE FF FF FF, which marks the top-down case.
void put32(QByteArray& b, qint64 v) {
    put16(b, int(v & 0xFFFF));
    put16(b, int((v >> 16) & 0xFFFF));
}

/// A BMP file put together byte by byte, for the variants Qt's writer does not make.
QByteArray bmpBytes(qint64 width, qint64 height, int bpp, int compression, const QByteArray& data,
                    const QByteArray& palette = {}, bool os2 = false) {
    // The 12-byte header stores its sizes in 16 bits and has no compression field, so the
    // compression argument has no effect when os2 is set.
    const int headerSize = os2 ? 12 : 40;
    QByteArray b("BM");
    put32(b, 14 + headerSize + palette.size() + data.size());
    put32(b, 0);
    // Pixel data starts after both headers and the palette: 14 + 40 + 12 = 66 for the RLE8 case
    // with its three colours.
    put32(b, 14 + headerSize + palette.size());
    put32(b, headerSize);
    if (os2) {
        put16(b, int(width));
        put16(b, int(height));
        put16(b, 1);
        put16(b, bpp);
    } else {
        put32(b, width);
        put32(b, height);
        put16(b, 1);
        put16(b, bpp);
        put32(b, compression);
        // This is the real length of data, whatever width and height claim.
        put32(b, data.size());
        put32(b, 2835);
        put32(b, 2835);
        put32(b, palette.size() / 4); // colours used
        put32(b, 0);
    }
    return b + palette + data;
}

/// 24-bit rows of blue, green, red triples, each row padded to four bytes.
QByteArray rows24(const std::vector<std::vector<QRgb>>& rows) {
    QByteArray data;
    for (const auto& row : rows) {
        for (QRgb p : row) {
            data.append(char(qBlue(p)));
            data.append(char(qGreen(p)));
            data.append(char(qRed(p)));
        }
        // Testing the total size is enough because each earlier row already ended on a multiple of
        // four: two pixels make 6 bytes and get 2 zeros.
        while (data.size() % 4)
            data.append('\0');
    }
    return data;
}

class PictureFiles : public ::testing::Test {
protected:
    // The QFile closes when it goes out of scope, so its contents are written out before the
    // caller opens the returned path.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Hidden files are included so that a temporary file left by a save would show up; folders are
    // not listed.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir;
};

// The three channels of Grey all differ, so a reader that swaps any two of them fails.
const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255),
           Grey = qRgb(9, 99, 199);

} // namespace

TEST_F(PictureFiles, ReadsTheBmpVariantsOfOtherWriters) {
    // Stored bottom-up: the first row in the file is the picture's last.
    const QByteArray bottomUp = rows24({{Blue, Grey}, {Red, Green}});
    // Each entry is blue, green, red and a spare byte, so index 1 is red and index 2 blue. The
    // explicit lengths are needed because the literals contain zero bytes.
    const QByteArray palette = QByteArray("\0\0\0\0", 4) + QByteArray("\x00\x00\xff\x00", 4) +
                               QByteArray("\xff\x00\x00\x00", 4);
    // RLE8: a run of index 1 then an end of line, a run of index 2, end of bitmap.
    const QByteArray rle = QByteArray("\x02\x01\x00\x00\x02\x02\x00\x01", 8);
    const struct {
        const char* name;
        QByteArray bytes;
        QRgb topLeft, bottomRight;
    } cases[] = {
        {"windows.bmp", bmpBytes(2, 2, 24, 0, bottomUp), Red, Grey},
        {"os2.bmp", bmpBytes(2, 2, 24, 0, bottomUp, {}, true), Red, Grey},
        {"topdown.bmp", bmpBytes(2, -2, 24, 0, rows24({{Red, Green}, {Blue, Grey}})), Red, Grey},
        {"rle8.bmp", bmpBytes(2, 2, 8, 1, rle, palette), Blue, Red},
    };
    for (const auto& c : cases) {
        const LoadedPicture picture = loadBmp(write(QString::fromLatin1(c.name), c.bytes));
        ASSERT_TRUE(picture.ok()) << c.name << ": " << picture.error.toStdString();
        ASSERT_EQ(picture.image.size(), QSize(2, 2)) << c.name;
        EXPECT_EQ(picture.image.pixel(0, 0), c.topLeft) << c.name;
        EXPECT_EQ(picture.image.pixel(1, 1), c.bottomRight) << c.name;
        EXPECT_EQ(picture.image.format(), QImage::Format_RGB32) << c.name;
        // The mask reader keeps the same pixels' blue components.
        const LoadedPicture blue = loadBmpBlue(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(blue.ok()) << c.name;
        EXPECT_EQ(blue.image, DepthMap::fromImage(picture.image).image()) << c.name;
    }
}

TEST_F(PictureFiles, ReadsIndexedBmpsFromQtsWriter) {
    // A row of 33 one-bit pixels takes five bytes, padded to eight. The only set pixel is in the
    // fifth byte of the last row, so a wrong row length or a dropped last column shows.
    QImage mono(33, 5, QImage::Format_Mono);
    mono.fill(0);
    mono.setPixel(32, 4, 1);
    QImage indexed = namedTile(40, 3).convertToFormat(QImage::Format_Indexed8);
    for (const QImage& image : {mono, indexed}) {
        const QString path = writeBmp(image, dir.filePath(QStringLiteral("indexed.bmp")));
        const LoadedPicture picture = loadBmp(path);
        ASSERT_TRUE(picture.ok()) << picture.error.toStdString();
        EXPECT_EQ(picture.image, image.convertToFormat(QImage::Format_RGB32));
    }
}

// The name serves three times: as the file name, as text the error must contain and, without its
// extension, as the test's name. The reason is only a fragment of the expected message.
struct BadFile {
    const char* name;
    QByteArray bytes;
    const char* reason;
};

class BadPictureFiles : public PictureFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadPictureFiles, RefusedWithAMessageNamingTheFile) {
    const BadFile& c = GetParam();
    const QString path = write(QString::fromLatin1(c.name), c.bytes);
    const LoadedPicture picture = loadBmp(path);
    EXPECT_FALSE(picture.ok());
    EXPECT_TRUE(picture.image.isNull());
    EXPECT_TRUE(picture.error.contains(QString::fromLatin1(c.name))) << picture.error.toStdString();
    EXPECT_TRUE(picture.error.contains(QString::fromLatin1(c.reason)))
        << picture.error.toStdString();
}

// The size cases pin down which complaint wins. The cut file declares 100 rows of 300 bytes but
// ends after 5000 bytes in total, and the forged one declares 768,000,000 bytes of pixels with 64
// present; both count as truncated. The two absurd sizes also lack their data, yet must be
// reported as too large.
INSTANTIATE_TEST_SUITE_P(
    Files, BadPictureFiles,
    ::testing::Values(
        BadFile{"text.bmp", "This is not a picture at all.", "not a BMP"},
        BadFile{"short.bmp", "BM", "truncated"},
        BadFile{"cut.bmp", bmpBytes(100, 100, 24, 0, QByteArray(30000, '\x40')).left(5000),
                "truncated"},
        BadFile{"forged.bmp", bmpBytes(16000, 16000, 24, 0, QByteArray(64, '\0')), "truncated"},
        BadFile{"absurd.bmp", bmpBytes(100000, 100000, 24, 0, QByteArray(64, '\0')), "too large"},
        BadFile{"absurdrle.bmp", bmpBytes(2000000000, 1, 8, 1, QByteArray(64, '\0')), "too large"},
        BadFile{"nowidth.bmp", bmpBytes(0, 5, 24, 0, QByteArray(64, '\0')), "invalid size"},
        BadFile{"odd.bmp", bmpBytes(2, 2, 7, 0, QByteArray(64, '\0')), "bits per pixel"},
        BadFile{"jpeg.bmp", bmpBytes(2, 2, 24, 4, QByteArray(64, '\0')), "compression"}),
    [](const auto& p) {
        // The dot has to go because gtest accepts only letters, digits and underscores in
        // parameter names.
        return QString::fromLatin1(p.param.name).remove(QStringLiteral(".bmp")).toStdString();
    });

TEST_F(PictureFiles, MissingFileIsNamed) {
    const LoadedPicture picture = loadBmp(dir.filePath(QStringLiteral("nowhere.bmp")));
    EXPECT_FALSE(picture.ok());
    EXPECT_TRUE(picture.error.contains(QStringLiteral("nowhere.bmp")));
}

// An empty file is no error, so a caller has to test the image for null as well as ok().
TEST_F(PictureFiles, EmptyFileIsAnEmptyPicture) {
    const LoadedPicture picture = loadBmp(write(QStringLiteral("empty.bmp"), {}));
    EXPECT_TRUE(picture.ok());
    EXPECT_TRUE(picture.image.isNull());
}

// loadBmp goes by the contents alone: BMP data is accepted under a .png name, and PNG data is
// refused under a .bmp name.
TEST_F(PictureFiles, MaskIsReadAsBmpWhateverItsName) {
    const QImage image = namedTile(31, 4);
    EXPECT_TRUE(loadBmp(writeBmp(image, dir.filePath(QStringLiteral("mask.png")))).ok());
    image.save(dir.filePath(QStringLiteral("real.png")), "png");
    QFile::rename(dir.filePath(QStringLiteral("real.png")),
                  dir.filePath(QStringLiteral("png.bmp")));
    EXPECT_FALSE(loadBmp(dir.filePath(QStringLiteral("png.bmp"))).ok());
}

TEST_F(PictureFiles, TileReaderFollowsTheExtensionInAnyCase) {
    const QImage image = namedTile(31, 4);
    ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("tile.PNG")), "png"));
    const LoadedPicture png = loadPicture(dir.filePath(QStringLiteral("tile.PNG")));
    ASSERT_TRUE(png.ok()) << png.error.toStdString();
    EXPECT_EQ(png.image, image);
    // BMP data behind a .png name goes to the PNG reader and fails.
    EXPECT_FALSE(loadPicture(writeBmp(image, dir.filePath(QStringLiteral("bmp.png")))).ok());
    const LoadedPicture unknown = loadPicture(write(QStringLiteral("tile.xyz"), "data"));
    EXPECT_FALSE(unknown.ok());
    EXPECT_TRUE(unknown.error.contains(QStringLiteral(".xyz")));
}

TEST_F(PictureFiles, SavesAnUncompressed24BitBmpWithTheSamePixels) {
    // A row of 61 pixels is 183 bytes, so the writer has to add one byte of padding.
    const QImage image = namedTile(61, 7);
    const QString path = dir.filePath(QStringLiteral("out"));
    ASSERT_EQ(saveBmp(image, path), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // 54 bytes cover the 14-byte and 40-byte headers, which keeps the fixed offsets below in
    // range.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(int(bytes[28]), 24);                    // bits per pixel
    EXPECT_EQ(bytes.mid(30, 4), QByteArray(4, '\0')); // no compression
    EXPECT_EQ(loadBmp(path).image, image);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("out")});
}

TEST_F(PictureFiles, SaveReplacesAnExistingFile) {
    const QString path = write(QStringLiteral("old.bmp"), "old contents");
    ASSERT_EQ(saveBmp(namedTile(40, 2), path), QString());
    EXPECT_EQ(loadBmp(path).image, namedTile(40, 2));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("old.bmp")});
}

TEST_F(PictureFiles, FailedSaveLeavesNothingBehind) {
    write(QStringLiteral("keep.bmp"), "precious");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // The targets are a path in a folder that does not exist, a folder itself, a path below an
    // ordinary file, and no path at all. The last has no name for the message to repeat.
    for (const QString& target :
         {dir.filePath(QStringLiteral("missing/out.bmp")), dir.filePath(QStringLiteral("folder")),
          dir.filePath(QStringLiteral("keep.bmp/out.bmp")), QString()}) {
        const QString error = saveBmp(namedTile(40, 2), target);
        EXPECT_FALSE(error.isEmpty()) << target.toStdString();
        if (!target.isEmpty()) {
            EXPECT_TRUE(error.contains(QDir::toNativeSeparators(target))) << error.toStdString();
        }
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("keep.bmp")});
    QFile kept(dir.filePath(QStringLiteral("keep.bmp")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("precious"));
    // entries() lists files of the top folder only, so the inside of this one needs its own check.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("folder"))).isEmpty());
}
