/*
 * Chooses an output file's format from its name alone, without looking at the disk. The lowercased
 * extension is tried first against the caller's table, then against the picture formats known to
 * the library or listed here, and a name that matches neither takes the caller's fallback. A match
 * in the second step is a failure, whose message lists the caller's table.
 */
#include "OutputFormat.h"

#include "Text.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

/// Extensions of picture and video formats that the table of formats does not write: a file
/// named so would hold something else than its name says.
const char* const ForeignPictures[] = {
    "jpg", "jpeg", "jpe", "jfif", "jif",  "jp2",  "j2k",  "jpf",  "jpx", "jxl",  "jxr",
    "tif", "tiff", "gif", "webp", "avif", "heic", "heif", "ico",  "cur", "tga",  "icb",
    "vda", "vst",  "pcx", "xpm",  "xbm",  "xwd",  "pbm",  "pgm",  "pnm", "pfm",  "sgi",
    "rgb", "rgba", "ras", "sun",  "exr",  "hdr",  "psd",  "xcf",  "svg", "svgz", "eps",
    "ps",  "pdf",  "dds", "qoi",  "apng", "mng",  "jng",  "wbmp", "emf", "wmf",  "raw",
    "dng", "cr2",  "nef", "mp4",  "m4v",  "mkv",  "webm", "avi",  "mov", "wmv",  "flv",
    "mpg", "mpeg", "ts",  "m2ts", "ogv",  "3gp",  "yuv",  "nut",
};

// Expects a lowercase extension with its dot, as the list is compared exactly. The "x" gives the
// path a stem: std::filesystem takes a bare ".png" for a stem without an extension.
bool namesAPictureFormat(const std::string& extension) {
    return voxarel::formatOfExtension(fs::path("x" + extension)) ||
           std::any_of(std::begin(ForeignPictures), std::end(ForeignPictures),
                       [&](const char* e) { return extension == "." + std::string(e); });
}

/// ".bmp, .png or .ppm"
std::string listed(std::span<const OutputFormat> written) {
    std::string list;
    for (std::size_t i = 0; i < written.size(); ++i)
        list += (i == 0                    ? ""
                 : i + 1 == written.size() ? " or "
                                           : ", ") +
                std::string(written[i].extension);
    return list;
}

} // namespace

voxarel::Result<voxarel::Format> outputFormatOf(const std::string& out,
                                                std::span<const OutputFormat> written,
                                                voxarel::Format otherwise, const char* program) {
    const std::string typed = voxarel::utf8(fs::path(out).extension());
    // The lowercase form is only compared; messages keep the typed one, so "a.JPG" is refused as
    // ".JPG".
    const std::string extension = voxarel::asciiLowercase(typed);
    for (const OutputFormat& f : written)
        if (extension == f.extension)
            return f.format;
    // The size test lets "out" (extension "") and "out." (extension ".") through to the fallback.
    if (extension.size() > 1 && namesAPictureFormat(extension))
        return voxarel::Result<voxarel::Format>::failure(
            "cannot write " + voxarel::quoted(out) + ": " + voxarel::printable(typed) +
            " is not a format " + program + " writes; name the file " + listed(written) +
            ", or give no extension and --format");
    return otherwise;
}
