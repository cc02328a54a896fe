#pragma once

#include "PictureReader.h"

#include <cstdint>

namespace voxarel {

/// A tile of random dots, width x height, the same for the same seed on every machine.
PictureReaderPtr randomTile(int width, int height, std::uint64_t seed);

} // namespace voxarel
