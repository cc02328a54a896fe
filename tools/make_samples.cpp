// Writes the sample tile and mask kept in samples/: a colourful random-dot tile and a depth
// mask of a few smooth shapes. Run once with the target folder as its argument.

#include "Formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

using voxarel::makePixel;

voxarel::Surface makeTile(int w, int h) {
    voxarel::Surface tile = voxarel::Surface::allocate(w, h);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> channel(0, 255);
    for (int y = 0; y < h; ++y) {
        voxarel::Pixel* line = tile.row(y);
        for (int x = 0; x < w; ++x) {
            // Dots over a soft colour wave keep the pattern lively but not harsh.
            const double wave = std::sin(x * 0.19) + std::cos(y * 0.23);
            const int r = (channel(random) + int(90 + 60 * wave)) / 2;
            const int g = (channel(random) + int(120 - 50 * wave)) / 2;
            const int b = (channel(random) + 160) / 2;
            line[x] = makePixel(r, g, b);
        }
    }
    return tile;
}

voxarel::Surface makeMask(int w, int h) {
    voxarel::Surface mask = voxarel::Surface::allocate(w, h);
    for (int y = 0; y < h; ++y) {
        voxarel::Pixel* line = mask.row(y);
        for (int x = 0; x < w; ++x) {
            double depth = 0;
            // A dome on the left, a ring on the right, a raised bar across the bottom.
            const double d1 = std::hypot(x - w * 0.3, y - h * 0.42) / (h * 0.3);
            if (d1 < 1)
                depth = std::max(depth, std::sqrt(1 - d1 * d1));
            const double d2 = std::hypot(x - w * 0.72, y - h * 0.42) / (h * 0.28);
            if (d2 > 0.55 && d2 < 1)
                depth = std::max(depth, 0.8 * std::sin((d2 - 0.55) / 0.45 * 3.14159265));
            if (y > h * 0.8 && y < h * 0.9 && x > w * 0.15 && x < w * 0.85)
                depth = std::max(depth, 0.5);
            const int v = int(std::lround(depth * 255));
            line[x] = makePixel(v, v, v);
        }
    }
    return mask;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir = argc > 1 ? argv[1] : "samples";
    const voxarel::Surface tile = makeTile(100, 100), mask = makeMask(640, 400);
    for (const auto& [name, image] : {std::pair{"tile.bmp", &tile}, std::pair{"mask.bmp", &mask}}) {
        if (const voxarel::Status written =
                voxarel::writePictureFile(image->view(), voxarel::Format::Bmp, dir / name);
            !written) {
            std::fprintf(stderr, "%s\n", written.message().c_str());
            return 1;
        }
    }
    return 0;
}
