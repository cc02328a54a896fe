#pragma once

#include "AverageBack.h"
#include "DepthMap.h"
#include "DrawSettings.h"
#include "RowDrawer.h"
#include "Surface.h"

#include <cstdint>
#include <vector>

namespace voxarel {

/**
 * The stereogram of a mask area by symmetric linking with hidden-surface removal, the
 * geometric method of Thimbleby, Inglis and Witten (1994), row by row. The picture is the mask
 * area's size, W x H.
 *
 * A depth d (0 far .. 255 near; 255 - d when cross-eyed) has the period
 * far - d / 255 x (far - near) pixels (DepthPeriods.h). Each mask pixel x asks that the two
 * picture pixels half a period either side of it, x - floor(p / 2) and that plus p, be equal,
 * unless a nearer surface hides the point from either eye. The mask's column of a point is
 * where it appears midway between the eyes: the left eye sees it at the first pixel of its
 * pair, the right eye at the second. Each eye sees at a picture pixel the nearest of the
 * points whose pairs land there, as a depth buffer would; a point is linked only where both
 * eyes see it. A point less than two pixels of period nearer is the same
 * surface, a neighbour on a slope whose pair rounds to the same pixel, and hides nothing: both
 * are linked and their chain joins them. Each mask pixel is a surface of its own depth, not the
 * top of a column down to the far plane: a near stroke hides from each eye the points whose
 * pairs it takes, not the shadow of a wall behind it, so the pictures keep every pair that
 * both eyes can see and no pixel is asked to show two depths. The constraints are joined into
 * chains of equal pixels, each pixel linked to at most one on its right; the picture is then
 * coloured from the right: a linked pixel copies its partner, an unlinked one takes the tile's
 * pixel, or with a random-dot tile a fresh dot of its own, a function of the seed and its
 * place, so that no pattern repeats where nothing asks for it.
 *
 * Oversampled N times, a row is linked N times wider, each mask pixel spread over N fine
 * pixels, with periods rounded to 1/N pixel and the tile (or the dots) magnified N times
 * across, and every N fine pixels are averaged into one.
 *
 * Rows are drawn whole, in memory of the drawing thread's that grows with the row's width;
 * each row's pixels depend on nothing else, so rows can be drawn in any order, on any thread.
 */
class LinkedRows final : public RowDrawer {
public:
    /// Nothing but the settings' method, level and marks matter here; the caller checks them:
    /// planes accepted, oversample 1 to 8, W and H at least 1, W x oversample below 2^31, the
    /// mask covering W x H and a tile of at least one pixel. The tile (already magnified) and
    /// the mask must outlive the object.
    LinkedRows(const Surface& tile, const DepthMap& mask, int W, int H, Planes planes,
               const DrawSettings& settings);

    int width() const override { return W_; }
    int height() const override { return H_; }
    void drawRow(int y, Pixel* out) const override;
    /// The far period apart, round(W / 2 -+ far / 2) across, as the shifted method's.
    MarkPlacement marks() const override;

    Planes planes() const { return planes_; }

private:
    void link(std::int32_t* same, int left, int right) const;
    /// link(), with the pixel that has no partner yet taken at once.
    void linkFresh(std::int32_t* same, int left, int right) const;
    /// Links the pairs of a row whose picture pixels show both eyes no nearer point.
    /// The cells on either side of a row's fine pixels that linkPairs() needs in nearest[].
    int nearestPad() const;
    /// Links the pairs of a row whose points both eyes see, oversampled N times (N_). nearest
    /// holds W N + 2 nearestPad() periods, seen W N flags.
    template <int N>
    void linkPairs(const std::uint8_t* depths, std::int32_t* nearest, std::uint8_t* seen,
                   std::int32_t* same) const;
    /// What an unlinked pixel of mask column x takes: the tile's pixel or a fresh dot.
    Pixel rootPixel(int x, int y, const Pixel* tileRow) const;

    const Surface* tile_;
    const DepthMap* mask_;
    int W_, H_;
    Planes planes_;
    int N_;
    int magnify_;
    bool freshDots_;
    std::uint64_t seed_;
    DotsColour dotsColour_;
    MarksAt marksAt_;

    std::int32_t period_[256]{};         ///< of each value of the mask, in fine pixels
    std::int32_t halfPeriodFine_[256]{}; ///< half that, rounded down
    AverageBack average_;
};

} // namespace voxarel
