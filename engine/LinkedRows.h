#pragma once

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
 * where it appears midway between the eyes, so the point is seen by the left eye at
 * x - p / 2 and by the right one at x + p / 2, and the ray to the left eye, followed back,
 * passes over a column x' < x exactly where a point of x' would be seen at the same place:
 * a point x' < x hides x from the left eye when x' - p' / 2 > x - p / 2, and a point x' > x
 * from the right eye when x' + p' / 2 < x + p / 2. (The paper follows each ray with the eyes
 * moved along to the point; read this way, no eye separation is needed, and the pixels
 * hidden are exactly those whose pair would land on a nearer point's.) The constraints are
 * joined into chains of equal pixels, each pixel linked to at most one on its right; the
 * picture is then coloured from the right: a linked pixel copies its partner, an unlinked one
 * takes the tile's pixel, or with a random-dot tile a fresh dot of its own, a function of the
 * seed and its place, so that no pattern repeats where nothing asks for it.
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
    /// seen[x] = 1 where no point to the right of x hides it from the right eye, in positions
    /// of 510ths of a pixel of type Position.
    template <class Position>
    void seenByRightEye(const std::uint8_t* depths, std::uint8_t* seen) const;
    /// Links the pairs of a row whose points both eyes see; Once: N is 1.
    template <int Once>
    void linkPairs(const std::uint8_t* depths, const std::uint8_t* seenRight,
                   std::int32_t* same) const;
    /// What an unlinked pixel of mask column x takes: the tile's pixel or a fresh dot.
    Pixel rootPixel(int x, int y, const Pixel* tileRow) const;

    const Surface* tile_;
    const DepthMap* mask_;
    int W_, H_;
    Planes planes_;
    int N_;
    int magnify_;
    bool crossEyed_;
    bool freshDots_;
    std::uint64_t seed_;
    DotsColour dotsColour_;
    MarksAt marksAt_;

    std::int32_t period_[256]{};         ///< of each depth, in fine pixels
    std::int32_t halfPeriodFine_[256]{}; ///< half that, rounded down
    long long halfPeriod_[256]{};        ///< of each depth, in 510ths of a pixel
    std::uint8_t mean_[8 * 255 + 1]{};   ///< a sum of N channel values, divided by N and rounded
};

} // namespace voxarel
