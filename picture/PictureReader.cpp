#include "PictureReader.h"

#include "Text.h"

namespace voxarel {

std::string readError(const std::filesystem::path& name, const std::string& reason) {
    return "Cannot read the picture " + quoted(name) + ": " + printable(reason) + ".";
}

std::string emptyFileError(const std::filesystem::path& name) {
    return readError(name, "the file is empty");
}

} // namespace voxarel
