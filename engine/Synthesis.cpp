#include "Synthesis.h"

#include "Parallel.h"
#include "Rounding.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace voxarel {

SynthesisGeometry SynthesisGeometry::make(int tileW, int level, int W, int H) {
    SynthesisGeometry g;
    g.tileW = tileW;
    g.divisor = level + 2;
    g.maxShift = tileW / g.divisor;
    g.depthStep = g.maxShift > 0 ? 256 / g.maxShift : 0;
    g.xMax = W + tileW - 1;
    g.yMax = H - 1;
    return g;
}

int rowProgress(int y, int yMax) {
    if (yMax <= 0)
        return 100;
    return int(roundQuotientProduct(y, yMax, 100));
}

namespace {

/// Rows handed out at a time; small enough that progress moves smoothly.
constexpr int BlockRows = 16;
/// Below this many pixels a second thread costs more than it saves.
constexpr std::int64_t ParallelPixels = std::int64_t(1) << 18;

struct RowDrawer {
    const Surface& tile;
    const DepthMap& mask;
    Surface& work;
    SynthesisGeometry g;
    std::array<std::uint8_t, 256> shiftOf;

    void draw(int y) const {
        const int tileW = g.tileW;
        Pixel* out = work.row(y);
        const Pixel* tileRow = tile.row(y % tile.height());
        const std::uint8_t* maskRow = mask.row(y);
        // The surfaces share one format, so a written pixel reads back unchanged and the line
        // buffer holds the raw pixels.
        std::array<Pixel, 257> line;
        std::memcpy(out, tileRow, sizeof(Pixel) * std::size_t(tileW));
        std::memcpy(line.data(), tileRow, sizeof(Pixel) * std::size_t(tileW));

        int S = 0;
        int k = 0;
        for (int x = tileW; x <= g.xMax; ++x) {
            const int Z = shiftOf[maskRow[x - tileW]];
            if (Z == 0) {
                // The far plane: both writes land on x and the buffer entry stays as it is.
                out[x] = line[std::size_t(k)];
                S = 0;
                if (++k == tileW)
                    k = 0;
                continue;
            }
            if (S > Z) {
                for (int n = S - Z; n >= 1; --n) {
                    const int j = n > k ? k - n + tileW : k - n;
                    const int xx = x - n;
                    const Pixel c = line[std::size_t(j)];
                    out[xx - Z] = c;
                    out[xx] = c;
                    line[std::size_t(j < Z ? j - Z + tileW : j - Z)] = c;
                }
            }
            const Pixel col = line[std::size_t(k)];
            out[x - Z] = col;
            out[x] = col;
            line[std::size_t(k < Z ? k - Z + tileW : k - Z)] = col;
            S = Z;
            if (++k == tileW)
                k = 0;
        }
    }
};

} // namespace

bool synthesize(const Surface& tile, const DepthMap& mask, int W, int H, int level, Surface& work,
                const ProgressSink& progress) {
    const int tileW = tile.width();
    if (tileW < MinTileWidth || tileW > MaxTileWidth || tile.height() < 1 || level < MinLevel ||
        level > MaxLevel || W < 1 || H < 1 || mask.width() < W || mask.height() < H)
        return false;
    const SynthesisGeometry g = SynthesisGeometry::make(tileW, level, W, H);
    if (work.width() <= g.xMax || work.height() <= g.yMax)
        return false;

    RowDrawer drawer{tile, mask, work, g, {}};
    // Shift of every blue value, built once.
    for (int b = 0; b < 256; ++b)
        drawer.shiftOf[std::size_t(b)] = std::uint8_t(depthShift(b, g.maxShift, g.depthStep));

    // Blocks of rows go to whichever thread is free; the calling thread draws too and reports
    // the progress of every row in order as soon as the blocks up to it are done.
    const int blocks = (H + BlockRows - 1) / BlockRows;
    std::atomic<int> next{0};
    const auto done = std::make_unique<std::atomic<bool>[]>(std::size_t(blocks));
    const auto drawBlocks = [&](bool once) {
        for (;;) {
            const int b = next.fetch_add(1, std::memory_order_relaxed);
            if (b >= blocks)
                return false;
            for (int y = b * BlockRows, end = std::min(H, y + BlockRows); y < end; ++y)
                drawer.draw(y);
            done[std::size_t(b)].store(true, std::memory_order_release);
            if (once)
                return true;
        }
    };
    const std::int64_t pixels = std::int64_t(g.xMax + 1) * H;
    const int threads = pixels < ParallelPixels ? 1 : std::min(workerCount(), std::max(blocks, 1));
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back([&] { drawBlocks(false); });
        } catch (const std::system_error&) {
            break; // the calling thread does the rest
        }
    }
    int reported = 0; // rows whose progress has been reported
    const auto report = [&] {
        while (reported < H &&
               done[std::size_t(reported / BlockRows)].load(std::memory_order_acquire)) {
            if (progress)
                progress(rowProgress(reported, g.yMax));
            ++reported;
        }
    };
    while (drawBlocks(true))
        report();
    for (std::thread& t : helpers)
        t.join();
    report();
    return true;
}

} // namespace voxarel
