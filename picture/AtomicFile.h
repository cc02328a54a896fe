#pragma once

#include "FileSystem.h"
#include "Result.h"
#include "Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace voxarel {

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
