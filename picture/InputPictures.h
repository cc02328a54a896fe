#pragma once

#include "PictureFile.h"
#include "Result.h"

#include <cstdint>
#include <string>

/**
 * Opens a picture for the renderer by its contents, not its name: BMP (the engine's own
 * reader), PNG, or binary Netpbm (PBM, PGM, PPM, PAM). "-" reads standard input. Grey pictures
 * give their grey for every colour component, so a grey mask's depth is its grey value; alpha
 * is ignored. Errors name the file ("standard input" for "-") and the reason.
 */
voxarel::Result<voxarel::PictureReaderPtr> openInputPicture(const std::string& name);

/// A PNG file: 1- to 16-bit grey, grey with alpha, RGB, RGBA and palette; 16-bit samples
/// take their high byte.
voxarel::Result<voxarel::PictureReaderPtr> openPng(voxarel::InputFile file,
                                                   const std::string& name);

/// A binary Netpbm file (P4, P5, P6 or P7); samples are scaled from 0 .. maxval to 0 .. 255,
/// 16-bit samples of maxval 65535 taking their high byte.
voxarel::Result<voxarel::PictureReaderPtr> openNetpbm(voxarel::InputFile file,
                                                      const std::string& name);

/// A tile of random dots, width x height, the same for the same seed on every machine.
voxarel::PictureReaderPtr randomTile(int width, int height, std::uint64_t seed);
