#pragma once

#include "Result.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace voxarel {

/// Where encoded bytes go: a file written all or nothing, standard output, a pipe or a device.
class Output {
public:
    virtual ~Output() = default;
    /// A file that replaces path only when complete (see AtomicFile).
    static Result<std::unique_ptr<Output>> toFile(const std::filesystem::path& path);
    /// Standard output, as it goes.
    static std::unique_ptr<Output> toStandardOutput();
    /// A named pipe or a character device (/dev/null), as it goes.
    static Result<std::unique_ptr<Output>> toPipeOrDevice(const std::filesystem::path& path);

    /// False when the system refused; the reason comes with finish().
    virtual bool write(const void* bytes, std::size_t count) = 0;
    /// Completes the output: a file is put in place. Empty, or a message that names it and the
    /// system's reason; asked again, the same answer.
    [[nodiscard]] virtual std::string finish() = 0;
    /// Hands on what is buffered, so that a reader of a stream gets the whole of a frame
    /// before the next one is ready. False when the system refused.
    virtual bool flush() { return true; }
    /// True when nobody reads the output any more (a pipe whose reader has gone): a write
    /// failed for that reason, or would.
    virtual bool readerGone() const { return false; }

    /// Why the output refused a write, as a status: finish()'s message, of kind Write, or
    /// ReaderGone when nobody reads the output any more.
    Status refused();
};

} // namespace voxarel
