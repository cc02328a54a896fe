#pragma once

#include "PictureWriter.h"
#include "Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace voxarel {

/**
 * A YUV4MPEG2 stream of stereograms written to one output: the stream header with the first
 * frame, then a FRAME and its planes for each picture. Colour is BT.601 in limited range and
 * the header says so, so that ffmpeg turns it back into RGB within a few levels. Odd widths and
 * heights round the subsampled planes up, as the format's readers expect. Each picture handed
 * to write() is one frame; every frame has the first one's size. A frame is held whole until
 * its last row is in (its planes follow one another), then written at once.
 *
 * When the output refuses a write, the writer finishes it to learn why and returns that
 * reason, for this frame and every later one: the output is then done with.
 */
class Y4mWriter final : public PictureWriter {
public:
    Y4mWriter(Output& out, Chroma chroma, FrameRate rate);
    ~Y4mWriter() override;
    Status begin(const PictureShape& shape, SinkLayout& layout) override;
    Status takePixels(const PixelView& rows, int first, int x) override;
    Status end() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Why a YUV4MPEG2 stream in the options' colour and rate cannot hold frames of width x height.
Status y4mRefusal(std::int64_t width, std::int64_t height, const WriterOptions& options);

/// A YUV4MPEG2 stream (see Y4mWriter) in options' colour and rate.
PictureWriterPtr y4mWriter(Output& out, const WriterOptions& options);

} // namespace voxarel
