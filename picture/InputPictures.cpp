/*
 * Chooses a picture reader by the input's first bytes, whatever its name says. The overload taking
 * a name opens the input and passes it to the other, which moves it into the matching reader.
 */
#include "InputPictures.h"

#include <array>
#include <cstring>

namespace voxarel {

Result<PictureReaderPtr> openInputPicture(InputFile file, const std::string& shown) {
    using R = Result<PictureReaderPtr>;
    if (file.sizeKnown() && file.size() == 0)
        return openBmp(std::move(file), shown); // an empty file is an empty picture
    // These bytes are consumed here, so a reader must go back to offset 0, as openNetpbm() does; a
    // stream allows that because it keeps its start.
    std::array<std::uint8_t, 8> magic{};
    const std::size_t got = file.read(magic.data(), magic.size());
    if (file.failed())
        return R::failure(readError(shown, file.reason()));
    if (got == 0) // a stream that ended at once
        return R::failure("Cannot read the picture: " + printable(shown) + " is empty.");
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got == 8 && std::memcmp(magic.data(), png, 8) == 0)
        return openPng(std::move(file), shown);
    // P1 to P3 match too, so that openNetpbm() refuses them as plain text, with its own reason.
    if (got >= 2 && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '7')
        return openNetpbm(std::move(file), shown);
    if (got >= 2 && magic[0] == 'B' && magic[1] == 'M')
        return openBmp(std::move(file), shown);
    return R::failure(readError(shown, "it is not a BMP, PNG or Netpbm file"));
}

Result<PictureReaderPtr> openInputPicture(const std::string& name) {
    if (name == "-")
        return openInputPicture(InputFile::standardInput(), "standard input");
    Result<InputFile> file = InputFile::open(name, true);
    if (!file)
        return Result<PictureReaderPtr>::failure(file.error());
    return openInputPicture(std::move(*file), name);
}

} // namespace voxarel
