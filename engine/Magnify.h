#pragma once

#include "Surface.h"

namespace voxarel {

/// The picture with each pixel made a factor x factor block (factor 1 or more): a copy, factor
/// times as wide and as tall. Throws OutOfMemory when the memory cannot be had.
Surface magnified(const Surface& picture, int factor);

} // namespace voxarel
