#pragma once

#include "DrawSettings.h"
#include "PictureReader.h"

#include <cstdint>

namespace voxarel {

/// A tile of random dots, width x height, the same for the same seed on every machine: each dot
/// dotPixel() of the next 64 bits of a Mersenne Twister seeded with seed.
PictureReaderPtr randomTile(int width, int height, std::uint64_t seed,
                            DotsColour colour = DotsColour::Coloured);

} // namespace voxarel
