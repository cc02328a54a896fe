#pragma once

#include "InputFile.h"
#include "NetpbmReader.h"
#include "PictureFile.h"
#include "PngReader.h"
#include "RandomTile.h"
#include "Result.h"

#include <string>

namespace voxarel {

/**
 * Opens a picture for the renderer by its contents, not its name: BMP (the engine's own
 * reader), PNG, or binary Netpbm (PBM, PGM, PPM, PAM). "-" reads standard input as a stream,
 * through the same readers and limits, and so is a named pipe. Grey pictures give their grey
 * for every colour component, so a grey mask's depth is its grey value; alpha is ignored.
 * Errors name the file ("standard input" for "-") and the reason.
 */
Result<PictureReaderPtr> openInputPicture(const std::string& name);

/// The same for an open file or stream; shown is what messages call it.
Result<PictureReaderPtr> openInputPicture(InputFile file, const std::string& shown);

} // namespace voxarel

using voxarel::openInputPicture;
using voxarel::openNetpbm;
using voxarel::openPng;
using voxarel::randomTile;
