/*
 * Turns an open BMP file into a picture reader. openBmp() checks the headers once, then hands the
 * file and the parsed header to a reader that decodes from that file on every call. A zero-length
 * file gets a reader of its own, so the decoders work only with a parsed header. Failure reasons
 * go through readError(), which adds the picture's name.
 */
#include "PictureFile.h"

#include "BmpCodec.h"
#include "BoxFilter.h"
#include "InputFile.h"

#include <algorithm>
#include <vector>

namespace voxarel {

namespace {

// Succeeds with an empty surface or map whatever rows or size are asked for, so an empty file is
// not an error.
class EmptyPicture final : public PictureReader {
public:
    Size size() const override { return {}; }
    Result<Surface> readPixels(int) override { return Surface(); }
    Result<DepthMap> readDepths() override { return DepthMap(); }
    Result<Surface> readReduced(int, int) override { return Surface(); }
};

class BmpPicture final : public PictureReader {
public:
    BmpPicture(std::filesystem::path path, InputFile file, BmpHeader header)
        : path_(std::move(path)), file_(std::move(file)), header_(std::move(header)) {}

    Size size() const override { return {header_.width, header_.height}; }

    Result<Surface> readPixels(int rows) override {
        Result<Surface> s = decodeBmpPixels(file_, header_, rows);
        if (!s)
            return Result<Surface>::failure(readError(path_, s.error()));
        return s;
    }
    Result<DepthMap> readDepths() override {
        Result<DepthMap> map = decodeBmpDepths(file_, header_);
        if (!map)
            return Result<DepthMap>::failure(readError(path_, map.error()));
        return map;
    }

    bool depthsFromBottom() const override { return !header_.topDown; }

    std::string readDepthsInto(DepthMap& map, const DepthRowsDecoded& decoded) override {
        if (std::string problem = decodeBmpInto(file_, header_, map, decoded); !problem.empty())
            return readError(path_, problem);
        return {};
    }

    Result<DepthMap> readDepthsReduced(int width, int height) override {
        // Only when both sides reach the picture's size is it returned unreduced: 100 x 50 asked
        // for at 200 x 80 stays 100 x 50, while 100 x 25 is reduced. readDepths() has already
        // named the picture in its message.
        if (width >= header_.width && height >= header_.height)
            return readDepths();
        // The rows come in stored order: a bottom-up file gives its last row first.
        DepthMap map = DepthMap::allocate(width, height);
        // The callback drops the row index, so the reducer relies on the order of arrival and on
        // this flag to place the rows.
        DepthReducer reducer(header_.width, header_.height, map, !header_.topDown);
        if (std::string problem = decodeBmpDepthRows(
                file_, header_, [&](int, const std::uint8_t* row) { reducer.addRow(row); });
            !problem.empty())
            return Result<DepthMap>::failure(readError(path_, problem));
        return map;
    }

    Result<Surface> readReduced(int width, int height) override {
        if (width >= header_.width && height >= header_.height)
            return readPixels(header_.height);
        Result<Surface> s = reduceRows(
            header_.width, header_.height, width, height,
            [this](const RowConsumer& consume) { return decodeBmpRows(file_, header_, consume); });
        if (!s)
            return Result<Surface>::failure(readError(path_, s.error()));
        return s;
    }

private:
    std::filesystem::path path_;
    InputFile file_;
    BmpHeader header_;
};

} // namespace

Result<PictureReaderPtr> openBmp(InputFile file) {
    // Kept apart from file, which is moved into the reader at the end.
    const std::filesystem::path path = file.shown();
    if (!file.seek(0))
        return Result<PictureReaderPtr>::failure(readError(path, file.reason()));
    if (file.size() == 0)
        return PictureReaderPtr(std::make_unique<EmptyPicture>());
    // The headers and palette are in the first bytes; a stream gives what it has of them.
    std::vector<std::uint8_t> head(
        std::size_t(std::min<std::uint64_t>(file.size(), BmpHeaderBytes)));
    const std::size_t got = file.read(head.data(), head.size());
    // A short read is a failure only when the size is known. A stream may end early, so the parser
    // is given got, not the buffer's size.
    if (file.failed() || (file.sizeKnown() && got != head.size()))
        return Result<PictureReaderPtr>::failure(readError(path, file.shortReadReason()));
    Result<BmpHeader> header = parseBmpHeader(head.data(), got, file.size());
    if (!header)
        return Result<PictureReaderPtr>::failure(readError(path, header.error()));
    return PictureReaderPtr(
        std::make_unique<BmpPicture>(path, std::move(file), std::move(*header)));
}

} // namespace voxarel
