#pragma once

#include "InputFile.h"
#include "PictureReader.h"
#include "Result.h"

#include <string>

namespace voxarel {

/**
 * Reads a PNG file: 1- to 16-bit grey, grey with alpha, RGB, RGBA and palette, interlaced or
 * not; 16-bit samples take their high byte, alpha is ignored. The header is checked against
 * the limits and against what the file's size could hold before anything is allocated, and
 * every chunk's CRC is checked. Messages call the file by its shown() name.
 */
Result<PictureReaderPtr> openPng(InputFile file);

} // namespace voxarel
