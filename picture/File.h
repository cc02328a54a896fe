#pragma once

#include "Result.h"
#include "Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace voxarel {

/// The system's own words for an error number ("No space left on device").
std::string systemReason(int error);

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

/**
 * A file written all or nothing: the bytes go to a new temporary file in the target's folder,
 * which replaces the target only on commit(). Replacing an existing file first flushes the new
 * one to the disk, so a crash leaves the old contents or the new ones, never neither. A file
 * that is not committed is removed and the target stays as it was.
 */
class AtomicFile {
public:
    /// Refuses a target that exists and is not a regular file, or a folder that cannot take
    /// the temporary file; the message names the target and the reason.
    static Result<AtomicFile> create(const std::filesystem::path& target);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) = delete;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    /// False when the system refused; the bytes written so far are then discarded on commit.
    [[nodiscard]] bool write(const void* data, std::size_t bytes);
    /// Puts the file in place; empty on success, otherwise a message naming the target and
    /// the system's reason. The temporary file is gone either way.
    [[nodiscard]] std::string commit();

private:
    AtomicFile() = default;
    void discard();
    std::string failure(const std::string& reason) const;

    std::FILE* file_ = nullptr;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool replaces_ = false;
    int error_ = 0;
};

} // namespace voxarel
