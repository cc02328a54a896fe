// Writes the program's icon at the sizes a desktop looks for, into the folder given
// (app/icons by default): the same picture the window shows, drawn at 64, 128 and 256 pixels
// and scaled down from 64 for the small sizes, as programIcon() does. Not installed.

#include "ProgramIcon.h"

#include <QGuiApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("app/icons");
    const QImage full = programIconImage(64);
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon =
            side > 64   ? programIconImage(side)
            : side < 64 ? full.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        : full;
        const QString name = dir + QStringLiteral("/voxarel-%1.png").arg(side);
        if (!icon.convertToFormat(QImage::Format_RGB888).save(name, "PNG", 9)) {
            std::fprintf(stderr, "voxarel-make-icons: cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
