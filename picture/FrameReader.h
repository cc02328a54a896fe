#pragma once

#include "InputFile.h"
#include "PictureReader.h"
#include "Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace voxarel {

/// Frames a second as a fraction, numerator over denominator (both at least 1).
struct FrameRate {
    std::uint32_t numerator = 25;
    std::uint32_t denominator = 1;
    friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

/**
 * The frames of a depth video read one after another from a file or a stream: a YUV4MPEG2
 * stream, several Netpbm images back to back, or one picture of any format (a video of one
 * frame). Every frame has the size of the first. Frames are read as they are asked for, so
 * that the memory taken is that of one frame whatever the length.
 */
class FrameReader {
public:
    virtual ~FrameReader() = default;

    /// The size of every frame: the first frame's, known once the reader is open.
    virtual Size size() const = 0;
    /// The frame rate the stream states (a YUV4MPEG2 F tag), if any.
    virtual std::optional<FrameRate> rate() const = 0;
    /**
     * The next frame, its header read and checked, as a picture whose depths are the frame's
     * (for YUV4MPEG2, the luma plane as ffmpeg would hand it over as grey). It reads the
     * frame's pixels only, once, and only until next() is called again: a frame left unread
     * (or read in part) is skipped then, which is how a caller drops a frame. Null after the
     * last frame; whitespace after the last Netpbm image is its end too. An error names the
     * frame by its number, from 1 ("Cannot read the picture "standard input": frame 7 is cut
     * short."), and the frames before it stay good; once refused, every later call is too.
     */
    [[nodiscard]] virtual Result<PictureReaderPtr> next() = 0;
    /// How many frames next() has handed out.
    virtual std::int64_t framesRead() const = 0;
};

using FrameReaderPtr = std::unique_ptr<FrameReader>;

/// Reads a YUV4MPEG2 stream from the file's start: its header checked, then frame after frame.
/// Errors name the file by its shown() name.
[[nodiscard]] Result<FrameReaderPtr> openY4mFrames(InputFile file);
/// Reads Netpbm images back to back from the file's start, each a frame.
[[nodiscard]] Result<FrameReaderPtr> openNetpbmFrames(InputFile file);
/// One picture as a video of one frame.
FrameReaderPtr oneFrame(PictureReaderPtr picture);

} // namespace voxarel
