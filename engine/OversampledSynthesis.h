#pragma once

#include "AverageBack.h"
#include "DepthMap.h"
#include "RowDrawer.h"
#include "Surface.h"
#include "Synthesis.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace voxarel {

/**
 * The shifted method (RowSynthesis) drawn N times wider and averaged back, so that shifts come
 * in steps of 1/N pixel: the tile magnified N times across, each mask pixel spread over N
 * columns, and the depth b shifted by floor(N b / D) fine columns (N (M - 1) for 255, as the
 * program shifts white), D and M the level's depth step and maximum shift; the row is then
 * synthesised exactly as RowSynthesis does it, with the wide tile, and every N columns are
 * averaged into one. With N = 1 it draws RowSynthesis's very pixels. The picture keeps
 * RowSynthesis's size (W + tileW - 1 by H - 1) and marks.
 *
 * Rows are drawn whole, in memory of the drawing thread's that grows with the row's width;
 * each row depends on nothing else.
 */
class OversampledSynthesis final : public RowDrawer {
public:
    /// Nothing unless RowSynthesis::make() accepts the inputs, N is 1 to 8 and the wide row
    /// has fewer than 2^31 pixels. crossEyed shifts each depth b as 255 - b. The tile and the
    /// mask must outlive the object.
    static std::optional<OversampledSynthesis> make(const Surface& tile, const DepthMap& mask,
                                                    int W, int H, int level, int N, bool crossEyed);

    int width() const override { return g_.xMax; }
    int height() const override { return g_.yMax; }
    int rowPixels() const override { return g_.xMax + 1; }
    void drawRow(int y, Pixel* out) const override;
    MarkPlacement marks() const override;

private:
    OversampledSynthesis(const Surface& tile, const DepthMap& mask, SynthesisGeometry g, int N)
        : tile_(&tile), mask_(&mask), g_(g), N_(N), average_(N) {}

    const Surface* tile_;
    const DepthMap* mask_;
    SynthesisGeometry g_;
    int N_;
    std::int32_t shiftOf_[256]{}; ///< the shift of every depth, in fine columns
    AverageBack average_;
};

} // namespace voxarel
