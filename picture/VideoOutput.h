#pragma once

#include "FrameReader.h"
#include "JobHost.h"
#include "OutputPictures.h"
#include "Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace voxarel {

/// How a YUV4MPEG2 stream stores colour.
enum class Chroma {
    C444, ///< full-resolution colour (the default: the dots are fine detail)
    C420, ///< colour at half width and half height, sited as JPEG does ("420jpeg")
    Mono, ///< luma only
};

/// "444", "420" or "mono"; nothing for any other name.
std::optional<Chroma> chromaNamed(const std::string& name);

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
class Y4mWriter final : public ResultStream {
public:
    Y4mWriter(Output& out, Chroma chroma, FrameRate rate);
    ~Y4mWriter() override;
    [[nodiscard]] std::string refusal(std::int64_t width, std::int64_t height) const override;
    [[nodiscard]] std::string write(PictureRows& rows) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/**
 * A file name with one printf-style frame number in it, "%d" or "%0Nd" (N from 1 to 9), as
 * ffmpeg's image sequences name their files; "%%" is a percent sign.
 */
class NumberedName {
public:
    /// The pattern, or nothing when the name holds no number or anything else after a '%'.
    static std::optional<NumberedName> parse(const std::string& pattern);
    /**
     * The pattern; or nothing when the name holds no frame number at all (a plain name); or,
     * as the failure, why it is no pattern: a '%' followed by anything else than a frame
     * number or a second '%', or two frame numbers. The reason reads after "the name ... :".
     */
    [[nodiscard]] static Result<std::optional<NumberedName>> read(const std::string& pattern);
    /// The name of frame number n.
    std::string operator()(std::int64_t n) const;

private:
    std::string before_, after_;
    int width_ = 0;
};

} // namespace voxarel
