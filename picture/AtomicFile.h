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
 * which replaces the target only on commit(). The new file is flushed to the disk before it
 * takes the target's name, and the name with its folder after, so that a crash or a power cut
 * leaves the old contents or the new ones, never neither, and a committed file stays. A file
 * that is not committed is removed and the target stays as it was; a signal that ends the
 * process removes it too, while a filesystem::SignalCleanup lives.
 *
 * A target that is a symbolic link is followed: the file it points to is replaced in its own
 * folder (or created, for a dangling link) and the link stays. The new file keeps the old
 * one's permissions.
 */
class AtomicFile {
public:
    /// Refuses a target that exists and is not a regular file, an existing file the process
    /// may not write (see filesystem::writeRefusal), or a folder that cannot take the
    /// temporary file; the message names the target and the reason.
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
    std::filesystem::path target_;      ///< as the caller named it, for messages
    std::filesystem::path destination_; ///< the file replaced: target_ with its links followed
    std::filesystem::path temporary_;
    int slot_ = -1; ///< where the temporary file is remembered for the signal handler
    bool replaces_ = false;
    int error_ = 0;
};

} // namespace voxarel
