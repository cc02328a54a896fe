// Writes the benchmark's tile and mask as BMP files into the folder given, for timing whole
// processes (see compare_netpbm.sh).

#include "BenchInputs.h"
#include "PictureFile.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    for (const auto& [name, image] :
         {std::pair{QStringLiteral("tile.bmp"), noiseTile(BenchTileSide)},
          std::pair{QStringLiteral("mask.bmp"), smoothBlobs(BenchMaskSide, BenchMaskSide)}}) {
        if (const QString error = voxarel::saveBmp(image, dir.filePath(name)); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
