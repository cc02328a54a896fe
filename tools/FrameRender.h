#pragma once

#include "DrawSettings.h"
#include "Formats.h"
#include "Geometry.h"
#include "NumberedName.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/// How the dots of a random tile change from frame to frame.
enum class Dots {
    Fresh,  ///< each frame its own tile, from the seed and the frame's number
    Static, ///< one tile for every frame
};

/// The seed of the random tile when none is given: the same command, the same picture.
constexpr std::uint64_t DefaultSeed = 20261215;

/// What every frame is drawn and written with: the command line's options, parsed once.
struct FrameSettings {
    voxarel::DrawSettings draw;
    std::optional<voxarel::Size> reduce;     ///< the screen a large mask is reduced to
    std::optional<voxarel::Size> randomTile; ///< a tile of random dots of this size
    std::uint64_t seed = DefaultSeed;
    Dots dots = Dots::Fresh;
    voxarel::Chroma chroma = voxarel::Chroma::C444;
    /// The frame rate of a YUV4MPEG2 output when the input states none.
    voxarel::FrameRate fps;
    std::int64_t startNumber = 1;
    bool showProgress = false;
};

/// '-', or a name of standard output itself (/dev/stdout and the like), which is written to
/// as it is and never replaced.
bool writesStandardOutput(const std::string& out);

/// Where an input's frames go: one file or standard output, or one file each.
struct FrameDestination {
    std::string out; ///< a file, or '-' or a name of standard output
    voxarel::Format format = voxarel::Format::Bmp;
    std::optional<voxarel::NumberedName> numbered; ///< one file a frame, named from out
    bool inFolder = false; ///< out was made from --out-dir and the mask's name
    /// Why a file of that name must not be written (it is an input), or empty.
    std::function<std::string(const std::string& name)> refuseName;
};

enum class RenderEnd {
    Written,       ///< every frame was written
    Failed,        ///< an input was refused or a file could not be read or written
    TooManyFrames, ///< a single-picture output was given a video
};

/// The tile's pixels for the frame numbered n (from 1): the seed for a fresh random tile.
std::uint64_t frameSeed(std::uint64_t seed, std::int64_t n);

/**
 * Draws the stereogram of every frame of mask (a picture, or a depth video) and writes them:
 * read a frame, draw it, write it, and on to the next. The next frame is read while this one
 * is drawn, its rows on every core, and each band of rows is written while the next is drawn.
 * Each frame is exactly the picture the same options draw from that frame alone. Prints one
 * line on failure through complain. When the reader of standard output goes away, the process
 * ends at once, quietly, with status 0.
 */
RenderEnd renderFrames(const FrameSettings& settings, const std::string& tile,
                       const std::string& mask, const FrameDestination& destination,
                       const std::string& label,
                       const std::function<void(const std::string&)>& complain);
