#pragma once

#include <cstdint>
#include <optional>

namespace voxarel {

/// Smallest and largest tile widths and levels the drawing accepts.
inline constexpr int MinTileWidth = 30;
inline constexpr int MaxTileWidth = 256;
inline constexpr int MinLevel = 1;
inline constexpr int MaxLevel = 10;

/// How the rows of a stereogram are made from the tile and the depths.
enum class DrawMethod {
    /// The tile repeated along each row and shifted where the mask is raised (RowSynthesis):
    /// the program's own drawing, a picture tileW - 1 columns wider and one row shorter than
    /// the mask.
    Shifted,
    /// Symmetric linking with hidden-surface removal (LinkedRows): each depth constrains the
    /// two pixels half a period either side of it, and the picture is the mask's size.
    Linked,
};

/// The colours of the dots of a random-dot tile, and of the fresh dots of the linked method.
enum class DotsColour {
    Coloured,   ///< 24 random bits a dot
    Grey,       ///< one random grey level a dot, red = green = blue
    BlackWhite, ///< black or white
};

/// Where the two convergence marks go.
enum class MarksAt { Bottom, Top };

/// The periods of the nearest (white) and farthest (black) depths, in pixels.
struct Planes {
    int nearPeriod = 0;
    int farPeriod = 0;
    friend constexpr bool operator==(Planes, Planes) = default;
};

/**
 * How a stereogram is drawn from its tile and depths: what both hosts hand the engine, parsed
 * once from the windows' controls or the renderer's options. Each drawing option is one field;
 * the defaults draw the program's own picture, byte for byte.
 */
struct DrawSettings {
    int level = 3;      ///< 3D-volume level, 1 (most convex) to 10 (flattest)
    bool marks = false; ///< two convergence marks
    DrawMethod method = DrawMethod::Shifted;
    /// Rows drawn this many times wider, with periods in steps of 1/oversample pixel, and
    /// averaged back: 1 to 8.
    int oversample = 1;
    /// For viewers who cross their eyes: exactly the picture of the inverted mask (255 - depth).
    bool crossEyed = false;
    /// The linked method's periods. Unset: the far period is the (magnified) tile's width and
    /// the near one that less the largest shift the level gives the shifted method.
    std::optional<Planes> planes;
    MarksAt marksAt = MarksAt::Bottom;
    /// The tile is drawn with each pixel made a magnify x magnify block: 1 to 8, the magnified
    /// tile at most 256 pixels wide.
    int magnify = 1;
    /// Set when the tile is random dots: the seed its dots came from (for a video, the seed of
    /// the frame's tile). Pixels the linked method leaves unlinked then take fresh dots from
    /// it, each a function of the seed and the pixel's place alone, instead of the tile's
    /// pixels, which would repeat at the far period.
    std::optional<std::uint64_t> dotsSeed;
    /// The colours of random dots: the tile's and the fresh ones.
    DotsColour dotsColour = DotsColour::Coloured;
};

/// True for a tile 30 to 256 pixels wide.
bool tileWidthAccepted(std::int64_t tileWidth);

} // namespace voxarel
