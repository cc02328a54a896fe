#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace voxarel {

/// Smallest and largest tile widths and levels the drawing accepts.
inline constexpr int MinTileWidth = 30;
inline constexpr int MaxTileWidth = 256;
inline constexpr int MinLevel = 1;
inline constexpr int MaxLevel = 10;

/**
 * How a stereogram is drawn from its tile and depths: what both hosts hand the engine, parsed
 * once from the windows' controls or the renderer's options. Each drawing option is one field.
 */
struct DrawSettings {
    int level = 3;      ///< 3D-volume level, 1 (most convex) to 10 (flattest)
    bool marks = false; ///< two convergence marks near the bottom edge
};

/// True for a tile 30 to 256 pixels wide.
bool tileWidthAccepted(std::int64_t tileWidth);

/// The level for a level text "1" to "10", exactly as written; nothing otherwise.
std::optional<int> levelNamed(std::string_view text);

} // namespace voxarel
