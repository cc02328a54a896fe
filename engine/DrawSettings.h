#pragma once

namespace voxarel {

/**
 * How a stereogram is drawn from its tile and depths: what both hosts hand the engine, parsed
 * once from the windows' controls or the renderer's options. Each drawing option is one field.
 */
struct DrawSettings {
    int level = 3;      ///< 3D-volume level, 1 (most convex) to 10 (flattest)
    bool marks = false; ///< two convergence marks near the bottom edge
};

} // namespace voxarel
