#pragma once

#include "DepthMap.h"
#include "Geometry.h"
#include "Result.h"
#include "Surface.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace voxarel {

/**
 * A picture whose header has been read and checked; the pixels are decoded on demand, straight
 * into what the caller needs. An empty (zero-length) file is an empty picture of 0 x 0 pixels.
 * The readers of every file format implement it; the job and the windows use only this.
 */
class PictureReader {
public:
    virtual ~PictureReader() = default;
    virtual Size size() const = 0;
    /// The top rows of the picture as 32-bit pixels (all of them when rows covers them).
    [[nodiscard]] virtual Result<Surface> readPixels(int rows) = 0;
    /// The blue component of every pixel.
    [[nodiscard]] virtual Result<DepthMap> readDepths() = 0;
    /// The picture shrunk to width x height, each pixel the mean of the area it covers, read
    /// a few rows at a time: the memory it takes is that of the small picture, however large
    /// the file's. A size the picture's own or larger gives the picture as it is.
    [[nodiscard]] virtual Result<Surface> readReduced(int width, int height) = 0;
    /// The depths shrunk to width x height (at most the picture's size): exactly the depths of
    /// readDepths() then DepthMap::scaled(). Readers that can shrink the rows as they decode
    /// them hold only the small map; this default reads the whole map first.
    [[nodiscard]] virtual Result<DepthMap> readDepthsReduced(int width, int height) {
        Result<DepthMap> full = readDepths();
        if (!full || (full->width() == width && full->height() == height))
            return full;
        return full->scaled(width, height);
    }

    /// True when readDepthsInto() decodes the bottom row first (and so on upwards).
    virtual bool depthsFromBottom() const { return false; }

    /// Told that rows first .. first + count - 1 of the depths are decoded.
    using DepthRowsDecoded = std::function<void(int first, int count)>;
    /**
     * Decodes every depth into map, which has the picture's size, and tells decoded() about
     * the rows as they are finished, in the order the file stores them: another thread may
     * use a row as soon as it is told. Empty, or the message readDepths() would give. This
     * default reads the whole map first and copies it.
     */
    [[nodiscard]] virtual std::string readDepthsInto(DepthMap& map,
                                                     const DepthRowsDecoded& decoded) {
        Result<DepthMap> read = readDepths();
        if (!read)
            return read.error();
        if (read->width() != map.width() || read->height() != map.height())
            return "The depths do not fit the place they are read into.";
        for (int y = 0; y < map.height(); ++y)
            std::memcpy(map.row(y), read->row(y), std::size_t(map.width()));
        decoded(0, map.height());
        return {};
    }
};

using PictureReaderPtr = std::unique_ptr<PictureReader>;

/// "Cannot read the picture "name": reason." The words every reader's failure is put in.
std::string readError(const std::filesystem::path& name, const std::string& reason);

} // namespace voxarel
