// Fuzz target: any bytes as a picture file (BMP, PNG or Netpbm, told apart by their contents),
// decoded as pixels, as depths and reduced, then drawn as the mask of a whole job with a small
// tile. Built as a libFuzzer target with clang; every build
// also replays the checked-in corpus through the same function (fuzz_replay.cpp).

#include "BmpCodec.h"
#include "GenerationJob.h"
#include "InputPictures.h"
#include "PictureFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace voxarel;
namespace fs = std::filesystem;

/// Takes the rows of the job's picture, from the bottom up as a BMP file does, and drops them.
class DiscardingStream final : public ResultStream {
public:
    std::string refusal(std::int64_t, std::int64_t) const override { return {}; }
    std::string write(PictureRows& picture) override {
        for (int done = 0; done < picture.height();) {
            const int count = std::min(picture.bandRows(), picture.height() - done);
            const std::string problem = picture.draw(picture.height() - done - count, count,
                                                     [this](const PixelView& rows, int) {
                                                         // Touch every row so that a wrong size
                                                         // shows under the sanitizers.
                                                         for (int y = 0; y < rows.height; ++y)
                                                             sum += rows.row(y)[rows.width - 1];
                                                         return std::string();
                                                     });
            if (!problem.empty())
                return problem;
            done += count;
        }
        return {};
    }
    std::uint32_t sum = 0;
};

class Host final : public JobHost {
public:
    Size screenSize() const override { return {1024, 768}; }
    void reportError(const std::string&) override {}
    void refuseTile(int) override {}
    std::string publishResult(Surface) override { return {}; }
    ResultStream* resultStream() override { return &stream; }
    DiscardingStream stream;
};

fs::path scratchFile(const char* name) {
    return fs::temp_directory_path() / (std::string("voxarel-fuzz-") + name + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(&name)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path input = scratchFile("input.bmp");
    static const fs::path tile = [] {
        const fs::path path = scratchFile("tile.bmp");
        Surface t = Surface::allocate(30, 3);
        t.fill(makeColour(200, 100, 50));
        if (!writeBmp(t.view(), path).empty())
            std::abort();
        return path;
    }();
    {
        // A new file each time: ext4 flushes a file that is truncated and written again to
        // the disk on close, which costs milliseconds an input.
        std::error_code ignored;
        fs::remove(input, ignored);
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // Pictures the header allows may still be too large to be worth decoding here.
    const auto open = [](const fs::path& p) { return openInputPicture(p.string()); };
    Result<PictureReaderPtr> reader = open(input);
    if (!reader.ok())
        return 0;
    const Size s = (*reader)->size();
    if (s.width * s.height > (std::int64_t(1) << 22))
        return 0;
    (void)(*reader)->readPixels(int(s.height));
    if (Result<PictureReaderPtr> again = open(input); again.ok())
        (void)(*again)->readDepths();
    if (Result<PictureReaderPtr> again = open(input); again.ok())
        (void)(*again)->readReduced(int(s.width / 3 + 1), int(s.height / 2 + 1));
    if (s.width * s.height > (std::int64_t(1) << 20))
        return 0;
    JobRequest request;
    request.tilePath = tile;
    request.maskPath = input;
    request.levelText = "3";
    request.marks = true;
    request.reduce = size % 2 == 1;
    request.openMask = open;
    request.openTile = open;
    Host host;
    (void)GenerationJob().run(request, host);
    return 0;
}
