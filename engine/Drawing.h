#pragma once

#include "DepthMap.h"
#include "DrawSettings.h"
#include "PictureSink.h"
#include "PixelMemory.h"
#include "Result.h"
#include "RowDrawer.h"
#include "Surface.h"

#include <array>
#include <cstddef>
#include <functional>

namespace voxarel {

/// Receives the progress of a drawing, 0 to 100, once per row, on the calling thread.
using ProgressSink = std::function<void(int)>;

/**
 * Depths still being read while the picture is drawn from them: the map has its full size
 * from the start, and a row may be used once it has arrived. Rows arrive in the order the
 * file stores them.
 */
class DepthArrival {
public:
    virtual ~DepthArrival() = default;
    /// Waits until rows first .. first + count - 1 have arrived; or why they never will.
    virtual Status waitFor(int first, int count) = 0;
    /// True when rows first .. first + count - 1 have arrived already.
    virtual bool arrived(int first, int count) = 0;
    /// True when the rows arrive bottom row first.
    virtual bool fromBottom() const = 0;
};

/// What a stereogram is drawn from.
struct DrawInputs {
    /// The tile's pixels, 30 to 256 wide. Its height is its period down the picture; a tile
    /// cut to the picture's height draws the same.
    const Surface& tile;
    /// The depth of every pixel of the mask area, white (255) nearest.
    const DepthMap& depths;
    /// Set when the depths are still being read: each band waits for its rows.
    DepthArrival* arriving = nullptr;
};

/// What the picture that a tile of tileWidth and a mask area of area give takes, by the
/// settings' method: (W + tileW - 1) x (H - 1) pixels for the default one, each row drawn with
/// one more column. 64-bit, never wrapping.
struct PictureExtent {
    Size size;
    std::int64_t rowPixels = 0; ///< the pixels a drawn row fills (see RowDrawer::rowPixels())
};
PictureExtent pictureExtent(std::int64_t tileWidth, Size area, const DrawSettings& settings);

/// True when a picture of this size can be drawn at all: every side within an int.
bool pictureSizeDrawable(Size picture);

/// The rows of the picture the inputs give, by the settings' method; or why there are none.
Result<RowDrawerPtr> makeRowDrawer(const Surface& tile, const DepthMap& depths,
                                   const DrawSettings& settings);

/**
 * Memory a drawing works in, kept from one picture to the next: the frames of a video are drawn
 * into the same memory, which is touched fresh only once. Pictures are drawn a band of about
 * bandBytes of pixels at a time; a row wider than that comes in pieces.
 */
class DrawingMemory {
public:
    static constexpr std::size_t DefaultBandBytes = std::size_t(1) << 20;
    explicit DrawingMemory(std::size_t bandBytes = DefaultBandBytes) : bandBytes_(bandBytes) {}
    std::size_t bandBytes() const { return bandBytes_; }

private:
    friend class BandedDrawing;
    std::size_t bandBytes_;
    std::array<Surface, 2> bands_;
    std::array<WorkBuffer, 2> packed_;
};

/**
 * A sink that keeps the picture in memory: its rows are drawn straight into a surface, which
 * takes() gives once the picture is drawn.
 */
class SurfaceSink final : public PictureSink {
public:
    /// Takes the memory for a picture of that extent ahead of the drawing (throws OutOfMemory);
    /// otherwise begin() takes it.
    void reserve(const PictureExtent& extent);
    Status begin(const PictureShape& shape, SinkLayout& layout) override;
    Status end() override;
    /// The picture, once drawn; the sink is empty afterwards. Until then, the sink draws one
    /// picture after another of the same size into the same memory.
    Surface take();

private:
    Surface surface_;
    int width_ = 0, height_ = 0;
};

/**
 * Draws the stereogram of the inputs with the settings and hands its rows to the sink, in the
 * order and form the sink asks for, reporting every row's progress in order on the calling
 * thread and 100 once every row is drawn and every depth has arrived. Rows are drawn on every
 * core where the picture is large; the pixels do not depend on the thread count or on the
 * order. The marks, when asked for, are laid over the rows as they are drawn.
 *
 * Returns the sink's failure, or the arrival's (which goes first when both fail), or why the
 * inputs give no picture. Throws OutOfMemory when memory runs out.
 */
Status draw(const DrawInputs& inputs, const DrawSettings& settings, PictureSink& sink,
            const ProgressSink& progress = {}, DrawingMemory* memory = nullptr);

} // namespace voxarel
