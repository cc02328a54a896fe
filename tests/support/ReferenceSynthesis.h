#pragma once

#include "Surface.h"

#include <vector>

namespace testing_support {

/// What the step-by-step synthesis observed besides its pixels.
struct ReferenceTrace {
    std::vector<int> progress; ///< the value reported for each row, in order
    int lowestIndex = 0;       ///< smallest line buffer index used
    int highestIndex = 0;      ///< largest line buffer index used
};

/**
 * The synthesis written out step by step through the surface's bounds-checked pixel reads
 * and writes, with the read-back after every store, exactly as the rules are stated. It is
 * slow and independent of the engine's scan-line version, which the tests hold against it.
 */
ReferenceTrace referenceSynthesis(const voxarel::Surface& tile, const voxarel::Surface& mask, int W,
                                  int H, int level, voxarel::Surface& work);

} // namespace testing_support
