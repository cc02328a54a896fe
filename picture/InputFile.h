#pragma once

#include "FileSystem.h"
#include "Result.h"
#include "Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace voxarel {

/// A file opened for reading, closed when it goes.
class InputFile {
public:
    /// Opens a regular file; anything else (a folder, a FIFO, a device) is refused with a
    /// reason, so that reading it can neither fail oddly nor wait for ever.
    static Result<InputFile> open(const std::filesystem::path& path);
    /// The bytes of a stream that cannot seek (standard input, a pipe), read into memory.
    static InputFile fromBytes(std::vector<std::uint8_t> bytes);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    std::uint64_t size() const { return size_; }
    /// Reads up to bytes; fewer only at the end of the file or on an error (see failed()).
    std::size_t read(void* into, std::size_t bytes);
    bool seek(std::uint64_t offset);
    bool failed() const { return error_ != 0; }
    /// Why the last read or seek failed.
    std::string reason() const { return systemReason(error_); }

private:
    InputFile() = default;
    std::FILE* file_ = nullptr;
    std::vector<std::uint8_t> bytes_; ///< the contents, for a file read into memory
    std::uint64_t at_ = 0;            ///< where the next read starts in bytes_
    std::uint64_t size_ = 0;
    int error_ = 0;
};

} // namespace voxarel
