#pragma once

#include "InputFile.h"
#include "PictureReader.h"
#include "Result.h"

namespace voxarel {

/**
 * Reads an open file as a BMP, whatever its contents claim: a file of another format is
 * refused by the BMP header's own checks. An empty file is an empty picture of 0 x 0 pixels.
 * Messages call the file by its shown() name.
 */
Result<PictureReaderPtr> openBmp(InputFile file);

} // namespace voxarel
