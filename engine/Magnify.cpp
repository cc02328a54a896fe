/*
 * Enlarges a picture by pixel repetition, turning each source row into factor output rows.
 */
#include "Magnify.h"

#include <cstring>

namespace voxarel {

Surface magnified(const Surface& picture, int factor) {
    Surface out = Surface::allocate(picture.width() * factor, picture.height() * factor);
    for (int y = 0; y < picture.height(); ++y) {
        const Pixel* from = picture.row(y);
        Pixel* first = out.row(y * factor);
        for (int x = 0; x < picture.width(); ++x)
            for (int i = 0; i < factor; ++i)
                first[x * factor + i] = from[x];
        // Only a block's first row is built pixel by pixel; the others are copies of it, so factor
        // 1 copies none.
        for (int i = 1; i < factor; ++i)
            std::memcpy(out.row(y * factor + i), first, sizeof(Pixel) * std::size_t(out.width()));
    }
    return out;
}

} // namespace voxarel
