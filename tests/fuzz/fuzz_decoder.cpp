// Fuzz target: any bytes as a mask (BMP, PNG, Netpbm or YUV4MPEG2, told apart by their
// contents), decoded as pixels, as depths and reduced, then drawn with a small tile and the
// marks into a sink that takes the rows from the bottom up, as a BMP file does. Built as a
// libFuzzer target with clang; every build also replays the checked-in corpus through the same
// function (fuzz_replay.cpp).

#include "Drawing.h"
#include "Formats.h"
#include "MaskArea.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace voxarel;

/// Takes the picture's rows from the bottom up and drops them.
class DiscardingSink final : public PictureSink {
public:
    Status begin(const PictureShape&, SinkLayout& layout) override {
        layout.order = SinkLayout::Order::BottomUp;
        return {};
    }
    Status takePixels(const PixelView& rows, int, int) override {
        // Touch every row so that a wrong size shows under the sanitizers.
        for (int y = 0; y < rows.height; ++y)
            sum += rows.row(y)[rows.width - 1];
        return {};
    }
    Status end() override { return {}; }
    std::uint32_t sum = 0;
};

InputFile input(const std::uint8_t* data, std::size_t size) {
    return InputFile::fromBytes(std::vector<std::uint8_t>(data, data + size), "input");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Pictures the header allows may still be too large to be worth decoding here.
    Result<PictureReaderPtr> reader = openPicture(input(data, size));
    if (!reader.ok())
        return 0;
    const Size s = (*reader)->size();
    if (s.width * s.height > (std::int64_t(1) << 22))
        return 0;
    (void)(*reader)->readPixels(int(s.height));
    if (Result<PictureReaderPtr> again = openPicture(input(data, size)); again.ok())
        (void)(*again)->readReduced(int(s.width / 3 + 1), int(s.height / 2 + 1));
    if (s.width * s.height > (std::int64_t(1) << 20))
        return 0;
    Result<FrameReaderPtr> frames = openFrames(input(data, size));
    if (!frames.ok())
        return 0;
    Result<PictureReaderPtr> mask = (*frames)->next();
    if (!mask.ok() || !*mask)
        return 0;
    Surface tile = Surface::allocate(30, 3);
    tile.fill(makeColour(200, 100, 50));
    const MaskArea area = maskAreaFor((*mask)->size(), 30, size % 2 == 1, Size{1024, 768});
    if (!maskAreaDrawable(area.size))
        return 0;
    Result<DepthMap> depths =
        area.size == (*mask)->size()
            ? (*mask)->readDepths()
            : (*mask)->readDepthsReduced(int(area.size.width), int(area.size.height));
    if (!depths.ok())
        return 0;
    DrawSettings settings;
    settings.marks = true;
    DiscardingSink sink;
    (void)draw({tile, *depths}, settings, sink);
    return 0;
}
