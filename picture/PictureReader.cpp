/*
 * Words a reader's failure for the user, with the reason made printable first.
 */
#include "PictureReader.h"

#include "Text.h"

namespace voxarel {

std::string readError(const std::filesystem::path& name, const std::string& reason) {
    return "Cannot read the picture " + quoted(name) + ": " + printable(reason) + ".";
}

} // namespace voxarel
