/*
 * Shrinks a row drawn N times wider by averaging each N pixels, the rounded division looked up in
 * a table the constructor fills.
 */
#include "AverageBack.h"

#include "Factor.h"

#include <algorithm>
#include <cstddef>

namespace voxarel {

AverageBack::AverageBack(int N) : N_(std::clamp(N, 1, 8)) {
    // Adding N / 2 rounds halves up: for N = 4, a sum of 10 gives 12 / 4 = 3.
    for (int sum = 0; sum <= N_ * 255; ++sum)
        mean_[sum] = std::uint8_t((sum + N_ / 2) / N_);
}

template <int N> void AverageBack::average(const Pixel* fine, Pixel* out, int count) const {
    // Red and blue are summed in one word, 16 bits each: 8 x 255 fits.
    for (int x = 0; x < count; ++x, fine += N) {
        std::uint32_t redBlue = 0, green = 0;
        for (int j = 0; j < N; ++j) {
            redBlue += fine[j] & 0x00FF00FFu;
            green += (fine[j] >> 8) & 0xFFu;
        }
        out[x] = 0xFF000000u | Pixel(mean_[redBlue >> 16]) << 16 | Pixel(mean_[green]) << 8 |
                 Pixel(mean_[redBlue & 0xFFFFu]);
    }
}

void AverageBack::operator()(const Pixel* fine, Pixel* out, int count) const {
    // Copies pixels unchanged, alpha included, where average sets alpha to 255.
    if (N_ == 1) {
        std::copy_n(fine, count, out);
        return;
    }
    withFactor(N_, [&](auto n) { average<decltype(n)::value>(fine, out, count); });
}

} // namespace voxarel
