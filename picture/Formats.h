#pragma once

#include "FrameReader.h"
#include "InputFile.h"
#include "PictureReader.h"
#include "PictureWriter.h"
#include "Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace voxarel {

/// The picture formats the programs read and write.
enum class Format {
    Bmp, ///< Windows bitmap
    Png, ///< Portable Network Graphics
    Ppm, ///< binary Netpbm: PBM, PGM and PPM (P4 to P6), written as P6
    Pam, ///< Netpbm PAM (P7), written as RGB
    Y4m, ///< YUV4MPEG2, the pipe format of video tools
};

/**
 * One format, all the programs know of it: a row of the one table of formats. Files are read
 * by their contents, never by their names: recognise() looks at a file's first bytes. A format
 * without a picture reader holds only streams of frames; one whose files hold one picture
 * cannot take a video.
 */
struct FormatInfo {
    Format format;
    const char* name;      ///< as --format names it: "bmp"
    const char* family;    ///< as messages name it: "BMP", "Netpbm"
    const char* extension; ///< of the files written: ".bmp"
    /// True when the first count bytes of a file (at most HeadBytes) are this format's.
    bool (*recognise)(const std::uint8_t* head, std::size_t count);
    /// Reads one picture from the file's start; null when the format holds no single picture.
    Result<PictureReaderPtr> (*openPicture)(InputFile file);
    /// Reads the frames of a file from its start; a picture is a video of one frame.
    Result<FrameReaderPtr> (*openFrames)(InputFile file);
    /// Writes pictures into an output.
    PictureWriterPtr (*writer)(Output& out, const WriterOptions& options);
    /// Why a file of the format cannot hold a picture of a size.
    WriterRefusal refusal;
    /// A file holds one picture, not a stream of frames.
    bool onePicture;
};

/// The most first bytes of a file that recognise() looks at.
inline constexpr std::size_t HeadBytes = 10;

/// Every format, in the order they are tried.
std::span<const FormatInfo> formats();
const FormatInfo& formatInfo(Format format);
/// The format a name names ("bmp", "PNG", ...: --format's words), in any case; or null.
const FormatInfo* formatNamed(std::string_view name);
/// The format a file name's extension names, in any case; or null.
const FormatInfo* formatOfExtension(const std::filesystem::path& path);

/**
 * Opens a picture by its contents from the file's start, with the reader of its format. With
 * only, a file of any other format is read by the first of those (whose refusal says why it is
 * not one). An empty file is an empty picture of 0 x 0 pixels; an empty stream is refused.
 * Errors name the file and the reason.
 */
Result<PictureReaderPtr> openPicture(InputFile file, std::initializer_list<Format> only = {});
/// The same for a named file, "-" being standard input (see InputFile::openNamed()).
Result<PictureReaderPtr> openPicture(const std::string& name);

/// Opens a depth video by its contents: the frames of a stream, or a picture as one frame.
Result<FrameReaderPtr> openFrames(InputFile file);
/// The same for a named file, "-" being standard input.
Result<FrameReaderPtr> openFrames(const std::string& name);

/// Writes a drawn picture to a file in a format, all or nothing (see AtomicFile). Ok, or a
/// message that names the file and the reason.
Status writePictureFile(const PixelView& picture, Format format, const std::filesystem::path& path);

} // namespace voxarel
