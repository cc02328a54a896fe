// Fuzz target for the readers alone: any bytes as a picture file, opened by its contents (BMP,
// PNG or Netpbm), then decoded as pixels, as depths and reduced, each from a fresh reader; and
// the same bytes as a depth video (YUV4MPEG2, Netpbm images back to back, or one picture),
// its frames read in turn, some dropped unread.
// Nothing is skipped for its size: the readers' own checks must refuse a header that claims
// more than the file can hold before they allocate, and the readers' limits, set here to a
// picture of 4 MB, refuse what a file of a few bytes can rightly hold (a run-length BMP of
// millions of rows), so every input stays fast and small.
// Built as a libFuzzer target with clang; every build also replays the checked-in corpus
// (corpus-pictures/) through the same function (fuzz_replay.cpp).

#include "Formats.h"
#include "FrameReader.h"
#include "Limits.h"
#include "OutOfMemory.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using namespace voxarel;
namespace fs = std::filesystem;

/// The file each input is written to, removed when the process ends.
struct ScratchFile {
    ScratchFile()
        : path(fs::temp_directory_path() /
               ("voxarel-fuzz-pictures-" + std::to_string(std::random_device()()))) {}
    ~ScratchFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    const fs::path path;
};

/// Runs one decoding on a fresh reader of the file; an allocation that fails is a refusal, as
/// it is for the job.
template <class Decode> void decodeFresh(const fs::path& path, Decode decode) {
    Result<PictureReaderPtr> reader = openPicture(path.string());
    if (!reader.ok())
        return;
    try {
        decode(**reader);
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool limited = [] {
        pictureLimits().largestPixels = std::uint64_t(1) << 20;
        pictureLimits().largestDecodedBytes = std::uint64_t(4) << 20;
        return true;
    }();
    (void)limited;
    static const ScratchFile scratch;
    const fs::path& input = scratch.path;
    {
        // A new file each time: ext4 flushes a file that is truncated and written again to
        // the disk on close, which costs milliseconds an input.
        std::error_code ignored;
        fs::remove(input, ignored);
        std::ofstream out(input, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    decodeFresh(input, [](PictureReader& r) { (void)r.readPixels(int(r.size().height)); });
    decodeFresh(input, [](PictureReader& r) { (void)r.readDepths(); });
    decodeFresh(input, [](PictureReader& r) {
        const Size s = r.size();
        (void)r.readReduced(int(s.width / 3 + 1), int(s.height / 2 + 1));
    });
    if (Result<FrameReaderPtr> video = openFrames(input.string()); video.ok()) {
        try {
            for (int n = 0;; ++n) {
                Result<PictureReaderPtr> frame = (*video)->next();
                if (!frame.ok() || !*frame)
                    break;
                if (n % 3 == 1)
                    (void)(*frame)->readDepths();
                else if (n % 3 == 2)
                    (void)(*frame)->readDepthsReduced(3, 2);
            }
        } catch (const std::bad_alloc&) {
        }
    }
    return 0;
}
