#pragma once

#include "BoxFilter.h"
#include "PictureReader.h"
#include "Result.h"

#include <cstdint>
#include <functional>
#include <string>

namespace voxarel {

/**
 * The parts the PNG, Netpbm and random readers share: they decode whole rows, top first,
 * either as 32-bit pixels or straight as depths. The picture and its reduced copy are made
 * from the pixels; the depths and their reduced copy go from the decoder into the map (or,
 * reduced, through one row into the sums), never through 32-bit rows.
 */
class RowPicture : public PictureReader {
public:
    RowPicture(std::string name, Size size) : name_(std::move(name)), size_(size) {}

    Size size() const override { return size_; }
    Result<Surface> readPixels(int rows) override;
    Result<DepthMap> readDepths() override;
    std::string readDepthsInto(DepthMap& map, const DepthRowsDecoded& decoded) override;
    Result<Surface> readReduced(int width, int height) override;
    Result<DepthMap> readDepthsReduced(int width, int height) override;

    /// Where decodeDepths() puts row y's depths (size().width bytes).
    using DepthRowTarget = std::function<std::uint8_t*(int y)>;
    /// Told that row y's depths are written.
    using DepthRowDone = std::function<void(int y)>;

protected:
    /// Decodes the top rows, handing each to sink in order; empty, or the reason.
    virtual std::string decode(int rows, const RowConsumer& sink) = 0;
    /**
     * Decodes the depths (blue components) of every row, top first, each written to rowFor(y)
     * and then announced to done(y). By default through decode() and a row of pixels.
     */
    virtual std::string decodeDepths(const DepthRowTarget& rowFor, const DepthRowDone& done);

    template <class T> Result<T> fail(const std::string& reason) const {
        return Result<T>::failure(readError(name_, reason));
    }

    std::string name_;
    Size size_;
};

} // namespace voxarel
