#pragma once

#include "DepthMap.h"
#include "Drawing.h"
#include "PictureReader.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace voxarel {

/**
 * A mask's depths read on a thread of their own while the picture is drawn from them. The map
 * has its full size from the start; each row may be used once waitFor() says it is decoded.
 * Rows come in the order the file stores them, so a mask stored bottom row first (a BMP file)
 * serves a picture written bottom row first as it is read, and the reading and the drawing
 * share the cores; in the other order the drawing waits for the whole mask, as it would
 * without the thread.
 */
class DepthReading final : public DepthArrival {
public:
    /// Takes the map (throws OutOfMemory when it cannot be had) and starts reading into it.
    /// subject names the mask in a refusal for memory on the reading thread.
    DepthReading(PictureReaderPtr reader, std::string subject);
    /// Waits for the reading to end.
    ~DepthReading() override;
    DepthReading(const DepthReading&) = delete;
    DepthReading& operator=(const DepthReading&) = delete;

    /// The map being filled. Its size is fixed; a row's depths are there once waitFor() says so.
    const DepthMap& depths() const { return map_; }

    /// Waits until rows first .. first + count - 1 are decoded; or why they never will be (the
    /// reader's message).
    Status waitFor(int first, int count) override;
    /// True when rows first .. first + count - 1 are decoded already.
    bool arrived(int first, int count) override;
    /// True when the rows come bottom row first.
    bool fromBottom() const override { return fromBottom_; }
    /// Waits until the reading has ended: ok, or the reader's failure.
    Status finish();

private:
    void read();
    void decoded(int first, int count);
    /// The rows are decoded; under mutex_.
    bool decodedAlready(int first, int count) const;

    PictureReaderPtr reader_; ///< until the reading ends
    DepthMap map_;
    std::string subject_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_; ///< by row
    int top_ = 0;            ///< rows 0 .. top_ - 1 are decoded
    int bottom_;             ///< and so are rows bottom_ .. height - 1
    bool ended_ = false;
    bool fromBottom_;
    std::string problem_;
    std::thread thread_;
};

} // namespace voxarel
