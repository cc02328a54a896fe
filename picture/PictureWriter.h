#pragma once

#include "FrameReader.h"
#include "Output.h"
#include "PictureSink.h"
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

/// What a writer needs besides the pictures: the colour and rate of a stream of frames.
struct WriterOptions {
    Chroma chroma = Chroma::C444;
    FrameRate rate;
};

/**
 * Writes pictures in one format into an output as their rows arrive: the whole picture is
 * never held, except where the format needs it. Each picture is begin() .. end() of its sink;
 * a stream of frames takes one picture after another. A failed write stops with the output's
 * reason, of kind ReaderGone when nobody reads the output any more.
 */
class PictureWriter : public PictureSink {};

using PictureWriterPtr = std::unique_ptr<PictureWriter>;

/// Ok when a format can hold a picture of width x height written with the options, else why
/// not in the format's own words. Asked before anything is read or drawn.
using WriterRefusal = Status (*)(std::int64_t width, std::int64_t height,
                                 const WriterOptions& options);
/// A BMP file holds at most 4 GB.
Status bmpRefusal(std::int64_t width, std::int64_t height, const WriterOptions& options);
/// Formats that hold a picture of any size the drawing makes.
Status anySize(std::int64_t width, std::int64_t height, const WriterOptions& options);

/// 24-bit, bottom-up, its rows padded to four bytes.
PictureWriterPtr bmpWriter(Output& out, const WriterOptions& options);
/// 8-bit RGB, rows unfiltered, compressed on every core.
PictureWriterPtr pngWriter(Output& out, const WriterOptions& options);
/// Binary Netpbm (P6).
PictureWriterPtr ppmWriter(Output& out, const WriterOptions& options);
/// Netpbm PAM (P7), RGB.
PictureWriterPtr pamWriter(Output& out, const WriterOptions& options);

/**
 * Hands a picture that is already drawn to a sink, as a drawing would: in the order and form
 * the sink asks for, rows packed on every core. The sink's status.
 */
Status writePicture(const PixelView& picture, PictureSink& sink);

} // namespace voxarel
