/*
 * Turns depths into repeat periods and back: the default planes come from the shifted method's
 * largest shift, found by trying all 256 depths, and depths map linearly between the planes.
 */
#include "DepthPeriods.h"

#include "Synthesis.h"

#include <algorithm>

namespace voxarel {

int largestShift(int tileW, int level) {
    const SynthesisGeometry g = SynthesisGeometry::make(tileW, level, 1, 1);
    int largest = 0;
    for (int b = 0; b < 256; ++b)
        largest = std::max(largest, depthShift(b, g.maxShift, g.depthStep));
    return largest;
}

Planes defaultPlanes(int tileW, int level) {
    return {tileW - largestShift(tileW, level), tileW};
}

bool planesAccepted(Planes planes) {
    return planes.nearPeriod >= 1 && planes.nearPeriod <= planes.farPeriod &&
           planes.farPeriod <= MaxPeriod;
}

int scaledPeriod(int depth, Planes planes, int scale) {
    // scale x (255 far - depth (far - near)) / 255, rounded: exact in 64 bits.
    const long long span = planes.farPeriod - planes.nearPeriod;
    const long long twice = 2LL * scale * (255LL * planes.farPeriod - depth * span);
    // Adding 255, half the divisor, rounds halves up: planes 90 and 100 with depth 128 at scale 1
    // give 48440, and 48695 / 510 is 95.
    return int((twice + 255) / 510);
}

double depthOfPeriod(double period, Planes planes) {
    const int span = planes.farPeriod - planes.nearPeriod;
    return span > 0 ? 255.0 * (planes.farPeriod - period) / span : 0.0;
}

} // namespace voxarel
