/*
 * Makes a picture out of a seeded generator instead of a file: the rows are computed as they are
 * asked for, and the base class builds the pixel, depth and reduced reads from them.
 */
#include "RandomTile.h"

#include "RandomDots.h"
#include "RowPicture.h"

#include <memory>
#include <random>
#include <vector>

namespace voxarel {

namespace {

class RandomTile final : public RowPicture {
public:
    RandomTile(int width, int height, std::uint64_t seed, DotsColour colour)
        : RowPicture("random tile", {width, height}), seed_(seed), colour_(colour) {}

protected:
    // Seeding afresh on each call makes repeated reads agree, and a read of fewer rows equals the
    // top of a full one. At width 100, the dot at x 3, y 2 takes the 204th value.
    std::string decode(int rows, const RowConsumer& sink) override {
        // The generator's raw output is the same on every platform (a distribution's is not).
        std::mt19937_64 random(seed_);
        std::vector<Pixel> row(std::size_t(size_.width));
        for (int y = 0; y < rows; ++y) {
            for (Pixel& p : row)
                p = dotPixel(random(), colour_);
            sink(y, row.data());
        }
        return {};
    }

private:
    std::uint64_t seed_;
    DotsColour colour_;
};

} // namespace

PictureReaderPtr randomTile(int width, int height, std::uint64_t seed, DotsColour colour) {
    return std::make_unique<RandomTile>(width, height, seed, colour);
}

} // namespace voxarel
