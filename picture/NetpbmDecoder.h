#pragma once

// The Netpbm reader's parts that other readers of the library share: a header read after its
// first byte, the size checks, and the samples decoded from wherever a file stands, so that
// several images back to back in one stream are read one after another.

#include "InputFile.h"
#include "NetpbmReader.h"
#include "Result.h"
#include "RowPicture.h"

#include <array>
#include <cstdint>
#include <string>

namespace voxarel {

/// readNetpbmHeader() for a header whose first byte ('P') the caller has read already.
Result<NetpbmHeader> readNetpbmHeaderAfter(InputFile& file, std::uint8_t first);

/**
 * The bytes of a row and of the whole raster for the header, its size checked first (each side,
 * then the products in checked 64-bit arithmetic, then the limits); empty, or the reason.
 */
std::string netpbmLayout(const NetpbmHeader& h, std::uint64_t& rowBytes, std::uint64_t& dataBytes);

/**
 * The samples of one Netpbm image read from a file's current position, a row at a time and
 * each row in pieces of a bounded size, so that no buffer grows with the picture's width
 * beyond the one row asked for. A problem is the file's reason, or "the file is truncated".
 */
class NetpbmSamples {
public:
    NetpbmSamples(const NetpbmHeader& h, std::size_t rowBytes);

    /// The top rows as 32-bit pixels, PBM's 1 black and 0 white, grey as grey.
    std::string decode(InputFile& file, int rows, const RowConsumer& sink) const;
    /// Every row's depths: grey, or blue.
    std::string decodeDepths(InputFile& file, const RowPicture::DepthRowTarget& rowFor,
                             const RowPicture::DepthRowDone& done) const;

    const NetpbmHeader& header() const { return h_; }

private:
    NetpbmHeader h_;
    std::size_t rowBytes_;
    std::array<std::uint8_t, 256> scale_{};
};

} // namespace voxarel
