#pragma once

#include "Colour.h"

#include <cstdint>

namespace voxarel {

/**
 * Averages a row drawn N times wider back to its own width: every N fine pixels become one,
 * each channel's mean rounded half up. What the oversampled drawing methods share.
 */
class AverageBack {
public:
    /// N from 1 to 8.
    explicit AverageBack(int N);

    /// out[x] for x in 0 .. count - 1 from fine[x N] .. fine[x N + N - 1].
    void operator()(const Pixel* fine, Pixel* out, int count) const;

private:
    template <int N> void average(const Pixel* fine, Pixel* out, int count) const;

    int N_;
    std::uint8_t mean_[8 * 255 + 1]{}; ///< a sum of N channel values, divided by N and rounded
};

} // namespace voxarel
