#pragma once

#include "InputFile.h"
#include "PictureReader.h"
#include "Result.h"

#include <filesystem>
#include <memory>

namespace voxarel {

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
