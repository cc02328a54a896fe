#pragma once

// What a viewer's eyes get from a stereogram, measured by reading the depth back out of it and
// comparing it with the mask it was drawn from.

#include "DepthMap.h"
#include "DrawSettings.h"
#include "Surface.h"

#include <functional>
#include <string>
#include <vector>

namespace quality {

inline constexpr int MaskWidth = 480;
inline constexpr int MaskHeight = 320;

/// The masks of the quality table, 480 x 320, black far and white near.
voxarel::DepthMap rampMask();       ///< 0 at the left edge to 255 at the right, linear
voxarel::DepthMap hemisphereMask(); ///< a half ball of radius 150 in the middle
voxarel::DepthMap squaresMask();    ///< four squares stacked at 64, 128, 192 and 255, sharp edges
voxarel::DepthMap lettersMask();    ///< three lines of white letters with 8, 5 and 3 px strokes

/// A textured tile: coloured discs of 3 to 10 pixels over a mid tone, wrapping round its
/// edges, side x side, the same for the same seed.
voxarel::Surface texturedTile(int side, std::uint64_t seed);

/// The period a method draws a depth with, and back.
struct DepthRule {
    enum Kind {
        Linear,   ///< far - d / 255 (far - near): the linked method's
        Geometric ///< pamstereogram's: eyes 2 far apart, depth of field 2 (far - near) / (2 far -
                  ///< near)
    };
    Kind kind = Linear;
    voxarel::Planes planes;
    double period(double depth) const;
    double depth(double period) const;
};

/// Periods read back from a picture: one a pixel, and whether it matched or was filled in.
struct PeriodMap {
    int width = 0, height = 0;
    std::vector<float> period;
    std::vector<std::uint8_t> matched;
    float at(int x, int y) const {
        return period[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

/// The picture's periods by voxarel-reveal's matcher.
PeriodMap revealWithOurs(const voxarel::Surface& picture, voxarel::Planes planes);

/**
 * The picture's periods by a matcher that shares nothing with voxarel-reveal but the pairing
 * (the pair of period p around x is x - floor(p / 2) and that plus p) and the rule that a place
 * no pair matches belongs to a surface behind: zero-mean normalised cross-correlation of the
 * 27 samples of red, green and blue over 3 x 3 pixels instead of a sum of differences; the
 * best whole period refined by a peak of straight sides through the correlations of it and its
 * neighbours; a match where the correlation is at least 0.5 and 12 of the 24 pixels around it
 * (5 x 5) matched within a pixel of its period; each unmatched pixel given the farthest of the
 * periods of the first matched pixels met along the eight directions from it.
 */
PeriodMap revealWithCorrelation(const voxarel::Surface& picture, voxarel::Planes planes);

/**
 * The picture's periods by the plainest matcher, which shares nothing with either of the others
 * but the pairing: for each whole period from near - 1 to far + 1, the sum of the absolute
 * differences of red, green and blue over the 3 x 3 pairs around the pixel (pairs that leave
 * the picture are not tried); the least sum, refined by the line fit of equal slopes through it
 * and its neighbours, (before - after) / (2 (max(before, after) - least)); a match where the
 * least sum is at most half the mean of the sums tried; each unmatched pixel given the farther
 * of the periods of the nearest matched pixels left and right of it on its row.
 */
PeriodMap revealWithSad(const voxarel::Surface& picture, voxarel::Planes planes);

/// The figures of one picture against its mask.
struct Figures {
    int offset = 0;        ///< picture column of mask column 0
    double meanError = 0;  ///< grey levels
    double wrongPlane = 0; ///< % of the measured area
    double echo = 0;       ///< % of the measured area
    int echoPieces = 0;    ///< echo pieces of 40 pixels or more
    double unmatched = 0;  ///< % of the measured area
    double planes = 0;     ///< depth planes seen on a ramp (0 for other masks)
};

/**
 * The figures of the periods read from a picture of mask, drawn with rule, its mask column x
 * at picture column x + offset. The measured area is the mask's pixels at least
 * ceil(far / 2) + 2 columns from its left and right edges and 2 rows from its top and 3
 * from its bottom (the pairs of a picture of the mask's size fit there, and the matchers'
 * windows). Over it:
 *  - mean error: the mean of |d' - d|, d the mask's depth and d' the read period's depth by
 *    the rule, held to 0 .. 255;
 *  - wrong plane: the share of pixels whose read period is a whole pixel or more from the
 *    period the rule gives the mask's depth;
 *  - echo: the share of matched pixels whose read period is a whole pixel or more from the
 *    period of every mask depth within (far - near) pixels of them (a square of that radius):
 *    the picture repeats there at a depth the mask does not have anywhere near;
 *    echo pieces: the 8-connected groups of echo pixels of 40 or more;
 *  - unmatched: the share of pixels where nothing matched (the matcher filled them in);
 *  - planes, with ramp: the depth planes a viewer sees across the ramp, 255 / (sqrt(12) r)
 *    where r is the root mean square distance, in grey levels, of the columns' median depths
 *    from the straight line that fits them best: a staircase of n equal steps over 0 .. 255
 *    gives n, a smooth ramp many more.
 */
Figures measure(const PeriodMap& read, const voxarel::DepthMap& mask, const DepthRule& rule,
                int offset, bool ramp);

/// The offset from -far to (picture width - mask width + far) that gives the least mean error.
int bestOffset(const PeriodMap& read, const voxarel::DepthMap& mask, const DepthRule& rule);

/// Every row of a drawer's picture.
voxarel::Surface drawPicture(const voxarel::DepthMap& mask, const voxarel::Surface& tile,
                             const voxarel::DrawSettings& settings);

} // namespace quality
