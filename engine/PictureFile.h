#pragma once

#include "DepthMap.h"
#include "File.h"
#include "Geometry.h"
#include "Result.h"
#include "Surface.h"

#include <filesystem>
#include <memory>

namespace voxarel {

/**
 * A picture file whose header has been read and checked; the pixels are decoded on demand,
 * straight into what the caller needs. An empty (zero-length) file is an empty picture of
 * 0 x 0 pixels.
 */
class PictureReader {
public:
    virtual ~PictureReader() = default;
    virtual Size size() const = 0;
    /// The top rows of the picture as 32-bit pixels (all of them when rows covers them).
    virtual Result<Surface> readPixels(int rows) = 0;
    /// The blue component of every pixel.
    virtual Result<DepthMap> readDepths() = 0;
    /// The picture shrunk to width x height, each pixel the mean of the area it covers, read
    /// a few rows at a time: the memory it takes is that of the small picture, however large
    /// the file's. A size the picture's own or larger gives the picture as it is.
    virtual Result<Surface> readReduced(int width, int height) = 0;
};

using PictureReaderPtr = std::unique_ptr<PictureReader>;

/// Opens a file as a BMP whatever its name. Errors name the file and the reason.
Result<PictureReaderPtr> openBmp(const std::filesystem::path& path);
/// Reads an open file as a BMP; name is what messages call it.
Result<PictureReaderPtr> openBmp(InputFile file, const std::filesystem::path& name);

/// "Cannot read the picture "name": reason."
std::string readError(const std::filesystem::path& name, const std::string& reason);

/// Opens a picture with the reader its extension names, in any case; only BMP is known.
Result<PictureReaderPtr> openPicture(const std::filesystem::path& path);

/// The whole picture of a file as 32-bit pixels, read by its extension; a null surface for
/// an empty file.
Result<Surface> loadPicture(const std::filesystem::path& path);

} // namespace voxarel
