// Throughput of the hot paths against a plain copy of the same bytes, the memory bandwidth
// floor: the synthesis, each decoder path (in MB of file per second), the encoders, the PNG
// checksum and deflate, and the mask reduction.

#include "BenchInputs.h"
#include "BmpCodec.h"
#include "Deflate.h"
#include "DepthMap.h"
#include "Drawing.h"
#include "InputFile.h"
#include "MaskArea.h"
#include "Parallel.h"
#include "PictureWriter.h"
#include "PngEncoder.h"
#include "Synthesis.h"
#include "VideoOutput.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace voxarel;

namespace {

constexpr int Side = BenchMaskSide;
constexpr int TileSide = BenchTileSide;
constexpr int Level = 3;

// The output is one tile wider than the mask: 2000 x 1900, or 3,800,000 pixels. It has to match
// the work surface in BM_Synthesize, because the rates are computed from it.
std::int64_t outputPixels() {
    return std::int64_t(Side + TileSide) * Side;
}

/// Threads as given by the benchmark's argument (0: every core).
void useThreads(const benchmark::State& state) {
    // The setting outlasts the benchmark that makes it, so the callers put it back to 0 when they
    // end.
    setWorkerCount(int(state.range(0)));
}

void BM_Synthesize(benchmark::State& state) {
    useThreads(state);
    const Surface tile = noiseTile(TileSide);
    const DepthMap mask = smoothBlobs(Side, Side);
    DrawSettings settings;
    settings.level = Level;
    // The same memory every time, drawn in place, as the windows draw a picture.
    SurfaceSink work;
    int last = 0;
    for (auto _ : state) {
        if (!draw({tile, mask}, settings, work, [&last](int p) { last = p; }))
            state.SkipWithError("the drawing refused its inputs");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * outputPixels());
    state.SetBytesProcessed(state.iterations() * outputPixels() * 4);
    setWorkerCount(0);
}
BENCHMARK(BM_Synthesize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyYardstick(benchmark::State& state) {
    const std::size_t bytes = std::size_t(outputPixels()) * 4;
    // Filling both buffers here touches their memory before the timing starts, so the first copy
    // does not pay for page faults.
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

/// A decoder path: the file is written once, then read and decoded into a depth map each time.
template <std::vector<std::uint8_t> (*Make)(int, int)> void BM_Decode(benchmark::State& state) {
    useThreads(state);
    // The maker is a template argument, so each file format is registered as a benchmark of its
    // own.
    const auto bytes = Make(Side, Side);
    const auto path = std::filesystem::temp_directory_path() / "voxarel-bench-decode.bmp";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loop first opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    for (auto _ : state) {
        // Opening the file is part of each round and so of the measured time. The header is parsed
        // from the copy in memory, while the pixels are decoded through the opened file.
        Result<InputFile> file = InputFile::open(path);
        Result<BmpHeader> header = parseBmpHeader(bytes.data(), bytes.size(), bytes.size());
        Result<DepthMap> map = decodeBmpDepths(*file, *header);
        benchmark::DoNotOptimize(map->row(0));
    }
    std::filesystem::remove(path);
    // Bytes count the encoded file and items count pixels. The item rate is the one to compare
    // between formats, since a run-length file is much smaller than a 24-bit one for the same
    // picture.
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
    state.SetItemsProcessed(state.iterations() * std::int64_t(Side) * Side);
    setWorkerCount(0);
}
BENCHMARK_TEMPLATE(BM_Decode, blobsAs24Bit)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, blobsAs8Bit)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, blobsAsRle8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, blobsAs4Bit)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Decode, blobsAs16Bit)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// Counts the bytes and keeps none.
class CountingOutput final : public Output {
public:
    bool write(const void* bytes, std::size_t count) override {
        benchmark::DoNotOptimize(bytes);
        total += count;
        return true;
    }
    std::string finish() override { return {}; }
    std::size_t total = 0;
};

void BM_Encode24(benchmark::State& state) {
    useThreads(state);
    Surface picture = Surface::allocate(Side + TileSide - 1, Side - 1);
    picture.fill(makeColour(10, 200, 30));
    std::size_t total = 0;
    for (auto _ : state) {
        CountingOutput out;
        if (!writePicture(picture.view(), *bmpWriter(out, {})))
            state.SkipWithError("the encoder refused the picture");
        total = out.total;
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(total));
    setWorkerCount(0);
}
BENCHMARK(BM_Encode24)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A 1920 x 1080 frame of noise to YUV4MPEG2, the drawing left out: args threads, chroma.
void BM_VideoFrame(benchmark::State& state) {
    useThreads(state);
    Surface picture = Surface::allocate(1920, 1080);
    std::uint32_t seed = 1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            picture.row(y)[x] = seed >> 8;
        }
    CountingOutput out;
    Y4mWriter writer(out, state.range(1) == 420 ? Chroma::C420 : Chroma::C444, FrameRate{});
    for (auto _ : state)
        if (Status written = writePicture(picture.view(), writer); !written)
            state.SkipWithError(written.message().c_str());
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
    state.SetBytesProcessed(std::int64_t(out.total));
    setWorkerCount(0);
}
BENCHMARK(BM_VideoFrame)
    ->Args({1, 444})
    ->Args({0, 444})
    ->Args({1, 420})
    ->Args({0, 420})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// The PNG encoder's Adler-32 (arg 1) against zlib's (arg 0), over 1 MB.
void BM_Adler32(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(1 << 20);
    // Keeps bits 24 to 31 of the product as scattered but repeatable bytes: index 1 gives 158 and
    // index 2 gives 60.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 2654435761u >> 24);
    // Both calls start from 1, the initial value of an Adler-32 sum.
    for (auto _ : state)
        benchmark::DoNotOptimize(state.range(0) ? adler32Of(1, bytes.data(), bytes.size())
                                                : adler32_z(1, bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}
BENCHMARK(BM_Adler32)->Arg(1)->Arg(0);

/// The PNG encoder's deflate (arg 1) against zlib's fastest level (arg 0), one thread, over the
/// unfiltered rows of the benchmark's stereogram cut into the encoder's 128 KB segments. The
/// counter is the deflated size as a share of the raw.
void BM_Deflate(benchmark::State& state) {
    const Surface tile = noiseTile(TileSide);
    const DepthMap mask = smoothBlobs(Side, Side);
    // Every computed row, the last column and row included.
    Surface work = Surface::allocate(Side + TileSide, Side);
    const std::optional<RowSynthesis> synthesis = RowSynthesis::make(tile, mask, Side, Side, Level);
    for (int y = 0; y < Side; ++y)
        synthesis->drawRow(y, work.row(y));
    PngEncoder rows(work.width(), work.height(), [](const void*, std::size_t) { return true; });
    std::vector<std::uint8_t> raw(rows.rowBytes() * std::size_t(work.height()));
    for (int y = 0; y < work.height(); ++y)
        rows.packRow(work.row(y), raw.data() + rows.rowBytes() * std::size_t(y));
    const std::size_t segment = std::size_t(128) << 10;
    Deflater deflater;
    WorkBuffer out;
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::size_t deflated = 0;
    for (auto _ : state) {
        deflated = 0;
        for (std::size_t at = 0; at < raw.size(); at += segment) {
            const std::size_t n = std::min(segment, raw.size() - at);
            if (state.range(0)) {
                deflated += deflater.compress(raw.data() + at, n, false, out);
                continue;
            }
            deflateReset(&z);
            std::uint8_t* o = out.reserve(deflateBound(&z, uLong(n)) + 16);
            z.next_in = raw.data() + at;
            z.avail_in = uInt(n);
            z.next_out = o;
            z.avail_out = uInt(deflateBound(&z, uLong(n)) + 16);
            deflate(&z, Z_SYNC_FLUSH);
            deflated += std::size_t(z.total_out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    deflateEnd(&z);
    state.SetBytesProcessed(state.iterations() * std::int64_t(raw.size()));
    state.counters["deflated"] = double(deflated) / double(raw.size());
}
BENCHMARK(BM_Deflate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ReduceMask(benchmark::State& state) {
    // The smooth shrink of a large mask to a 1024 x 768 screen.
    const DepthMap depth = smoothBlobs(4000, 3000);
    const MaskArea area = maskAreaFor(depth.size(), TileSide, true, Size{1024, 768});
    for (auto _ : state)
        benchmark::DoNotOptimize(depth.scaled(int(area.size.width), int(area.size.height)).row(0));
    // Counts source pixels, 12 million a round, not those of the smaller result.
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_ReduceMask)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
