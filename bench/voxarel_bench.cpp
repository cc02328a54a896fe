// Throughput of the synthesis against a plain copy of the same output bytes, the memory
// bandwidth floor. Both report bytes and pixels per second so the two lines compare directly.

#include "BenchInputs.h"
#include "DepthMap.h"
#include "JobSteps.h"
#include "Synthesis.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstring>
#include <vector>

using namespace voxarel;

namespace {

constexpr int Side = BenchMaskSide;
constexpr int TileSide = BenchTileSide;
constexpr int Level = 3;

std::int64_t outputPixels() {
    return std::int64_t(Side + TileSide) * Side;
}

void BM_Synthesize(benchmark::State& state) {
    const Surface tile(noiseTile(TileSide));
    const DepthMap mask = DepthMap::fromImage(smoothBlobs(Side, Side));
    Surface work;
    ensureWorkingSurface(work, Side + TileSide - 1, Side - 1);
    int last = 0;
    for (auto _ : state) {
        synthesize(tile, mask, Side, Side, Level, work, [&last](int p) { last = p; });
        benchmark::DoNotOptimize(work.scanLine(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * outputPixels());
    state.SetBytesProcessed(state.iterations() * outputPixels() * 4);
}
BENCHMARK(BM_Synthesize)->Unit(benchmark::kMillisecond);

void BM_CopyYardstick(benchmark::State& state) {
    const std::size_t bytes = std::size_t(outputPixels()) * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * outputPixels());
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}
BENCHMARK(BM_CopyYardstick)->Unit(benchmark::kMillisecond);

void BM_ReduceMask(benchmark::State& state) {
    // The smooth shrink of a large mask to a 1024 x 768 screen.
    const DepthMap depth = DepthMap::fromImage(smoothBlobs(4000, 3000));
    const MaskArea area = maskAreaFor(depth.size(), TileSide, true, QSize(1024, 768));
    for (auto _ : state)
        benchmark::DoNotOptimize(depth.scaled(area.size).image().constBits());
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_ReduceMask)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
