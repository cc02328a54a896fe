/*
 * Turns a decoder's stream of rows into whole pictures, depth maps and reduced copies. Pixel reads
 * call decode(), depth reads call decodeDepths(), which by default runs decode() and keeps one
 * byte a pixel. The decoders return a bare reason, and the read that called them adds the
 * picture's name.
 */
#include "RowPicture.h"

#include "Limits.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace voxarel {

Result<Surface> RowPicture::readPixels(int rows) {
    // Asking for more rows than there are reads the whole picture; zero or fewer gives an empty
    // surface without decoding.
    rows = int(std::clamp<std::int64_t>(rows, 0, size_.height));
    if (rows == 0)
        return Surface();
    if (std::string problem = holdingProblem(size_, rows, sizeof(Pixel)); !problem.empty())
        return fail<Surface>(problem);
    Surface s = Surface::allocate(int(size_.width), rows);
    if (std::string problem = decode(rows,
                                     [&](int y, const Pixel* row) {
                                         std::memcpy(s.row(y), row,
                                                     std::size_t(size_.width) * sizeof(Pixel));
                                     });
        !problem.empty())
        return fail<Surface>(problem);
    return s;
}

Result<DepthMap> RowPicture::readDepths() {
    if (std::string problem = holdingProblem(size_, size_.height, 1); !problem.empty())
        return fail<DepthMap>(problem);
    DepthMap map = DepthMap::allocate(int(size_.width), int(size_.height));
    // The reason already carries the name from readDepthsInto(), so it is passed on without
    // fail(), which would add it twice.
    if (std::string problem = readDepthsInto(map, [](int, int) {}); !problem.empty())
        return Result<DepthMap>::failure(problem);
    return map;
}

std::string RowPicture::readDepthsInto(DepthMap& map, const DepthRowsDecoded& decoded) {
    // Rows are decoded straight into the map's own memory, so its size must match exactly before
    // the first one is written.
    if (map.width() != size_.width || map.height() != size_.height)
        return readError(name_, "the picture does not fit the place it is read into");
    if (std::string problem =
            decodeDepths([&](int y) { return map.row(y); }, [&](int y) { decoded(y, 1); });
        !problem.empty())
        return readError(name_, problem);
    return {};
}

Result<Surface> RowPicture::readReduced(int width, int height) {
    if (width >= size_.width && height >= size_.height)
        return readPixels(int(size_.height));
    Result<Surface> s = reduceRows(
        int(size_.width), int(size_.height), width, height,
        [this](const RowConsumer& consume) { return decode(int(size_.height), consume); });
    if (!s)
        return fail<Surface>(s.error());
    return s;
}

Result<DepthMap> RowPicture::readDepthsReduced(int width, int height) {
    // Each side is capped by itself, so depths are never enlarged: for a 200 x 100 picture, a
    // request for 300 x 50 gives 200 x 50.
    width = int(std::min<std::int64_t>(width, size_.width));
    height = int(std::min<std::int64_t>(height, size_.height));
    if (width == size_.width && height == size_.height)
        return readDepths();
    DepthMap map = DepthMap::allocate(width, height);
    if (map.isNull())
        return map;
    DepthReducer reducer(int(size_.width), int(size_.height), map);
    // One row of depths at a time, shrunk as it comes.
    const std::unique_ptr<std::uint8_t[]> row(new std::uint8_t[std::size_t(size_.width)]);
    // Every row gets the same buffer, so the reducer must add it before the next row overwrites
    // it.
    if (std::string problem =
            decodeDepths([&](int) { return row.get(); }, [&](int) { reducer.addRow(row.get()); });
        !problem.empty())
        return fail<DepthMap>(problem);
    return map;
}

std::string RowPicture::decodeDepths(const DepthRowTarget& rowFor, const DepthRowDone& done) {
    return decode(int(size_.height), [&](int y, const Pixel* row) {
        std::uint8_t* out = rowFor(y);
        for (std::int64_t x = 0; x < size_.width; ++x)
            out[x] = std::uint8_t(row[x]); // blue
        done(y);
    });
}

} // namespace voxarel
