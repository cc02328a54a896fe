/*
 * Checks the settings against the tile and the mask area, then builds the row drawer they call
 * for. The first check to fail returns its message before a tile is magnified or a drawer made.
 * The shifted method with nothing oversampled, magnified or moved returns a bare RowSynthesis;
 * otherwise the chosen drawer goes inside Prepared, which forwards the drawing to it, owns the
 * magnified tile and answers for the marks.
 */
#include "DrawMethods.h"

#include "DepthPeriods.h"
#include "LinkedRows.h"
#include "Magnify.h"
#include "Marks.h"
#include "OversampledSynthesis.h"
#include "Synthesis.h"

#include <climits>
#include <memory>
#include <string>

namespace voxarel {

namespace {

/// A drawer with what it needs kept beside it: a magnified tile, and marks placed elsewhere.
class Prepared final : public RowDrawer {
public:
    // The tile is null when nothing was magnified; the rows then draw from the caller's tile.
    explicit Prepared(std::unique_ptr<Surface> tile) : tile_(std::move(tile)) {}
    // Must run before any other method, since they all go through rows_. Marks at the bottom stay
    // where the drawer itself puts them; only marks at the top are placed anew, with separation in
    // pixels.
    void use(RowDrawerPtr rows, MarksAt at, int separation) {
        rows_ = std::move(rows);
        marks_ = rows_->marks();
        if (at == MarksAt::Top)
            marks_ = markPlacement(rows_->width(), rows_->height(), separation, at);
    }

    int width() const override { return rows_->width(); }
    int height() const override { return rows_->height(); }
    int rowPixels() const override { return rows_->rowPixels(); }
    void drawRow(int y, Pixel* out) const override { rows_->drawRow(y, out); }
    void drawRowInPieces(int y, int columns, int piece, const PieceSink& take) const override {
        rows_->drawRowInPieces(y, columns, piece, take);
    }
    MarkPlacement marks() const override { return marks_; }

private:
    // Declared before rows_ so that it is destroyed after it: the rows may refer to this tile for
    // as long as they live.
    std::unique_ptr<Surface> tile_;
    RowDrawerPtr rows_;
    MarkPlacement marks_;
};

std::string oneToEight(const char* what, int value) {
    return std::string(what) + " must be 1 to 8, not " + std::to_string(value) + ".";
}

} // namespace

Result<RowDrawerPtr> makeRowDrawer(const Surface& tile, const DepthMap& mask, int W, int H,
                                   const DrawSettings& settings) {
    using Failure = Result<RowDrawerPtr>;
    const DrawSettings& s = settings;
    const bool linked = s.method == DrawMethod::Linked;
    if (s.level < MinLevel || s.level > MaxLevel)
        return Failure::failure("The level must be 1 to 10, not " + std::to_string(s.level) + ".");
    if (s.oversample < 1 || s.oversample > MaxOversample)
        return Failure::failure(oneToEight("The oversampling", s.oversample));
    if (s.magnify < 1 || s.magnify > MaxMagnify)
        return Failure::failure(oneToEight("The magnification", s.magnify));
    // Widened before multiplying, so that a very wide tile cannot overflow; once the range check
    // passes, the casts of tileW back to int lose nothing.
    const long long tileW = (long long)tile.width() * s.magnify;
    if (tileW < MinTileWidth || tileW > MaxTileWidth)
        return Failure::failure("The tile must be 30 to 256 pixels wide" +
                                std::string(s.magnify > 1 ? " once magnified" : "") + ", not " +
                                std::to_string(tileW) + ".");
    if (s.planes && !linked)
        return Failure::failure("Planes are for the linked method.");
    if (s.planes && !planesAccepted(*s.planes))
        return Failure::failure(
            "The planes must be 1 <= near <= far <= " + std::to_string(MaxPeriod) +
            " pixels, not " + std::to_string(s.planes->nearPeriod) + "," +
            std::to_string(s.planes->farPeriod) + ".");
    // The shifted method's picture is one row shorter than its mask, so a single row would leave
    // nothing to draw.
    if (W < 1 || H < (linked ? 1 : 2) || mask.width() < W || mask.height() < H)
        return Failure::failure(
            "The mask area " + sizeText(W, H) + " cannot be drawn" +
            (mask.width() < W || mask.height() < H ? ": the mask is smaller." : "."));
    // The shifted method's rows count a tile's width more than the area. At 8 times, a linked row
    // of 268435455 pixels gives 2147483640 and passes; one pixel more gives 2^31 and is refused.
    const long long fineWidth = (W + (linked ? 0 : tileW)) * (long long)s.oversample;
    if (fineWidth > INT_MAX)
        return Failure::failure("A row " + std::to_string(W) +
                                " pixels wide is too wide to oversample.");

    // The program's own drawing, as it has always been.
    if (!linked && s.oversample == 1 && s.magnify == 1 && s.marksAt == MarksAt::Bottom) {
        auto rows = RowSynthesis::make(tile, mask, W, H, s.level, s.crossEyed);
        return RowDrawerPtr(std::make_unique<RowSynthesis>(*rows));
    }

    std::unique_ptr<Surface> owned;
    if (s.magnify > 1)
        owned = std::make_unique<Surface>(magnified(tile, s.magnify));
    const Surface& drawn = owned ? *owned : tile;
    // Moving the pointer leaves the Surface itself in place on the heap, so drawn stays valid
    // although owned is now empty.
    auto prepared = std::make_unique<Prepared>(std::move(owned));
    if (linked) {
        // Default planes follow the magnified width: a 64-pixel tile magnified twice has a far
        // period of 128. Top marks are spaced by the far period, which given planes can make
        // different from the tile's width.
        const Planes planes = s.planes.value_or(defaultPlanes(int(tileW), s.level));
        prepared->use(std::make_unique<LinkedRows>(drawn, mask, W, H, planes, s), s.marksAt,
                      planes.farPeriod);
    } else if (s.oversample > 1) {
        auto rows =
            OversampledSynthesis::make(drawn, mask, W, H, s.level, s.oversample, s.crossEyed);
        prepared->use(std::make_unique<OversampledSynthesis>(std::move(*rows)), s.marksAt,
                      int(tileW));
    } else {
        auto rows = RowSynthesis::make(drawn, mask, W, H, s.level, s.crossEyed);
        prepared->use(std::make_unique<RowSynthesis>(*rows), s.marksAt, int(tileW));
    }
    return RowDrawerPtr(std::move(prepared));
}

} // namespace voxarel
