#pragma once

#include "FileSystem.h"
#include "Result.h"
#include "Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace voxarel {

/**
 * Bytes to read a picture from: a regular file, a stream that cannot seek (standard input, a
 * pipe) read as it comes, or bytes in memory. Reads are buffered; a large read goes straight
 * into the caller's buffer. A stream keeps its first bytes, so that the readers may look at
 * a header again after sniffing it; past those, it only moves forward, and nothing is read
 * from it that no reader asked for (beyond the buffer's read-ahead).
 */
class InputFile {
public:
    /// size() of a stream, whose length is not known until it ends.
    static constexpr std::uint64_t UnknownSize = std::numeric_limits<std::uint64_t>::max();
    /// How many bytes from its start a stream keeps to be read again.
    static constexpr std::size_t KeptBytes = std::size_t(64) << 10;

    /// Opens a regular file; anything else (a folder, a FIFO, a device) is refused with a
    /// reason, so that reading it can neither fail oddly nor wait for ever. With pipes, a named
    /// pipe (a FIFO, or /dev/fd/N and /dev/stdin open on a pipe) is read as a stream, as
    /// standard input is: a pipeline tool is handed its input that way too.
    static Result<InputFile> open(const std::filesystem::path& path, bool pipes = false);
    /// A picture named on a command line: "-" is standard input, anything else a file, or a
    /// named pipe read as a stream. shown() then says what messages call it.
    static Result<InputFile> openNamed(const std::string& name);
    /// Standard input as a stream (see fromStream()); it is not closed.
    static InputFile standardInput();
    /// An open stream read as it comes; closed with the object when owned. shown is what
    /// messages call it.
    static InputFile fromStream(std::FILE* stream, bool owned, std::string shown = {});
    /// Bytes in memory, read as a file of that size.
    static InputFile fromBytes(std::vector<std::uint8_t> bytes, std::string shown = {});

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    /// The length in bytes, or UnknownSize for a stream.
    std::uint64_t size() const { return size_; }
    bool sizeKnown() const { return size_ != UnknownSize; }
    bool isStream() const { return stream_; }
    /// What messages call it: the name it was opened by, or "standard input".
    const std::string& shown() const { return shown_; }
    void setShown(std::string shown) { shown_ = std::move(shown); }
    /// Where the next read starts.
    std::uint64_t position() const { return at_; }
    /// Reads up to bytes; fewer only at the end of the file or on an error (see failed()).
    std::size_t read(void* into, std::size_t bytes);
    /// Moves to offset. A stream moves forward by reading, and back only within the bytes it
    /// keeps while it has read no further.
    bool seek(std::uint64_t offset);
    bool failed() const { return error_ != 0; }
    /// Why the last read or seek failed.
    std::string reason() const { return systemReason(error_); }
    /// Why a read came short: the system's reason, or "the file is truncated" at its end.
    std::string shortReadReason() const;
    /// The same, as an error: Fault::Truncated at the end of the file.
    Error shortRead() const;

private:
    InputFile() = default;
    std::size_t readStream(std::uint8_t* into, std::size_t bytes);
    void close();

    std::FILE* file_ = nullptr;
    bool owned_ = true;
    bool stream_ = false;
    std::vector<std::uint8_t> bytes_; ///< the contents, for bytes in memory; a stream's start
    std::uint64_t at_ = 0;            ///< where the next read starts
    std::uint64_t streamed_ = 0;      ///< bytes taken from a stream so far
    std::uint64_t size_ = 0;
    int error_ = 0;
    std::string shown_;
};

} // namespace voxarel
