#pragma once

#include "JobHost.h"
#include "Result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

/// The picture formats the renderer writes.
enum class OutputFormat {
    Bmp, ///< 24-bit, bottom-up
    Png, ///< 8-bit RGB, fast compression
    Ppm, ///< binary Netpbm (P6)
    Pam, ///< Netpbm PAM (P7), RGB
    Y4m, ///< YUV4MPEG2, the pipe format of video tools: 4:4:4, BT.601, 25 frames a second
};

/// "bmp", "png", "ppm", "pam" or "y4m", in any case; nothing for any other name.
std::optional<OutputFormat> formatNamed(std::string name);
/// The format a file name's extension names, in any case; nothing for any other name.
std::optional<OutputFormat> formatOfExtension(const std::filesystem::path& path);
/// The extension of a format's files, with its dot.
std::string extensionOf(OutputFormat format);

/// Where the encoded bytes go: a file written all or nothing, or standard output.
class Output {
public:
    virtual ~Output() = default;
    /// A file that replaces path only when complete (see AtomicFile).
    static voxarel::Result<std::unique_ptr<Output>> toFile(const std::filesystem::path& path);
    /// Standard output, as it goes.
    static std::unique_ptr<Output> toStandardOutput();
    /// A named pipe or a character device (/dev/null), as it goes.
    static voxarel::Result<std::unique_ptr<Output>>
    toPipeOrDevice(const std::filesystem::path& path);

    /// False when the system refused; the reason comes with finish().
    virtual bool write(const void* bytes, std::size_t count) = 0;
    /// Completes the output: empty, or a message that names it and the system's reason.
    [[nodiscard]] virtual std::string finish() = 0;
    /// Hands on what is buffered, so that a reader of a stream gets the whole of a frame
    /// before the next one is ready. False when the system refused.
    virtual bool flush() { return true; }
    /// True when nobody reads the output any more (a pipe whose reader has gone): a write
    /// failed for that reason, or would.
    virtual bool readerGone() const { return false; }
};

/**
 * The job's picture encoded in a format as its rows are drawn, into an output: the whole
 * picture is never held.
 */
class EncodingStream : public voxarel::ResultStream {
public:
    /// Opens the output when the picture begins, so that a job refused before it writes
    /// nothing at all.
    using Opener = std::function<voxarel::Result<std::unique_ptr<Output>>()>;
    static std::unique_ptr<EncodingStream> make(OutputFormat format, Opener open);
    /// Completes the picture and its output; empty, or the reason it failed.
    [[nodiscard]] virtual std::string finish() = 0;
};
