#pragma once

#include "InputFile.h"
#include "PictureReader.h"
#include "Result.h"

#include <cstdint>
#include <string>

namespace voxarel {

/// What a binary Netpbm header says about the samples that follow it.
struct NetpbmHeader {
    char kind = 0; ///< '4', '5', '6' or '7'
    std::int64_t width = 0, height = 0;
    int depth = 1;                ///< samples a pixel
    std::uint32_t maxval = 1;     ///< the largest sample value (1 for PBM)
    std::uint64_t dataOffset = 0; ///< where the samples start
};

/**
 * Reads a Netpbm header from the file's current position (the start of the file), one byte at
 * a time and no further than its end, so that a stream is read no further than the samples.
 * PBM, PGM and PPM: numbers separated by blanks and comments, a comment running from "#" to the
 * end of its line wherever a blank may be, even right after the maxval, where the comment's
 * line end is the one blank before the samples. PAM: one field a line, WIDTH, HEIGHT, DEPTH and
 * MAXVAL each exactly once with a plain number, any TUPLTYPE, up to ENDHDR. On failure, the
 * reason (without the file's name); text from the file in it is made printable.
 */
Result<NetpbmHeader> readNetpbmHeader(InputFile& file);

/// The 8-bit form of a sample of 0 .. maxval: round(v * 255 / maxval), values above maxval
/// read as maxval; 16-bit samples of maxval 65535 take their high byte.
std::uint8_t netpbmSample(std::uint32_t value, std::uint32_t maxval);

/**
 * Reads a binary Netpbm file (P4, P5, P6 or P7 of depth 1 to 4); samples are scaled from
 * 0 .. maxval to 0 .. 255 (netpbmSample()). Messages call the file by its shown() name.
 */
Result<PictureReaderPtr> openNetpbm(InputFile file);

} // namespace voxarel
