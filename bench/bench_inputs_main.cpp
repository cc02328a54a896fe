// Writes the benchmark's tile and mask as BMP files into the folder given, for timing whole
// processes (see compare_netpbm.sh): tile.bmp (100 x 100), mask.bmp (24-bit) and mask8.bmp
// (8-bit palette) of SIDE x SIDE, or W x H pixels.
// Usage: voxarel-bench-inputs DIR [SIDE | W H]

#include "BenchInputs.h"
#include "Formats.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    const std::filesystem::path dir = argc > 1 ? argv[1] : ".";
    const int w = argc > 2 ? std::atoi(argv[2]) : BenchMaskSide;
    const int h = argc > 3 ? std::atoi(argv[3]) : w;
    if (w < 1 || h < 1) {
        std::fprintf(stderr, "voxarel-bench-inputs: a size must be at least 1\n");
        return 2;
    }
    const voxarel::Surface tile = noiseTile(BenchTileSide);
    if (const voxarel::Status written =
            voxarel::writePictureFile(tile.view(), voxarel::Format::Bmp, dir / "tile.bmp");
        !written) {
        std::fprintf(stderr, "%s\n", written.message().c_str());
        return 1;
    }
    for (const auto& [name, bytes] :
         {std::pair{"mask.bmp", blobsAs24Bit(w, h)}, std::pair{"mask8.bmp", blobsAs8Bit(w, h)}}) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "voxarel-bench-inputs: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
