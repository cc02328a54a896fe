#include "AtomicFile.h"

#include "FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace voxarel {

namespace fs = std::filesystem;
using namespace voxarel::filesystem;

Result<AtomicFile> AtomicFile::create(const fs::path& target) {
    const auto fail = [&](const std::string& reason) {
        return Result<AtomicFile>::failure("Cannot write " + quoted(target) + ": " + reason + ".");
    };
    if (target.empty())
        return fail("the file name is empty");
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    AtomicFile f;
    f.target_ = target;
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status))
            return fail(typeProblem(status));
        f.replaces_ = true;
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A name of our own beside the target; "x" refuses to open one that exists already.
    std::random_device entropy;
    std::mt19937_64 random((std::uint64_t(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < 16 && !f.file_; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        fs::path name(".");
        name += target.filename().native();
        name += suffix;
        f.temporary_ = folder / name;
        errno = 0;
        f.file_ = openFile(f.temporary_, "wbx");
        if (!f.file_ && errno != EEXIST)
            break;
    }
    if (!f.file_)
        return fail(systemReason(errno ? errno : EIO));
    return f;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : file_(other.file_), target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)), replaces_(other.replaces_), error_(other.error_) {
    other.file_ = nullptr;
    other.temporary_.clear();
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        temporary_.clear();
    }
}

std::string AtomicFile::failure(const std::string& reason) const {
    return "Cannot write " + quoted(target_) + ": " + reason + ".";
}

bool AtomicFile::write(const void* data, std::size_t bytes) {
    if (error_ != 0 || !file_)
        return false;
    if (std::fwrite(data, 1, bytes, file_) == bytes)
        return true;
    error_ = errno ? errno : EIO;
    return false;
}

std::string AtomicFile::commit() {
    if (!file_)
        return failure("the file was not opened");
    if (error_ == 0 && std::fflush(file_) != 0)
        error_ = errno ? errno : EIO;
    // Only a file that takes another's place must reach the disk before the rename.
    if (error_ == 0 && replaces_ && !flushToDisk(file_))
        error_ = errno ? errno : EIO;
    if (std::fclose(file_) != 0 && error_ == 0)
        error_ = errno ? errno : EIO;
    file_ = nullptr;
    if (error_ != 0) {
        const std::string message = failure(systemReason(error_));
        discard();
        return message;
    }
    std::error_code ec;
    if (replaces_) {
        // The new file keeps the permissions of the one it replaces.
        const fs::perms perms = fs::status(target_, ec).permissions();
        if (!ec)
            fs::permissions(temporary_, perms, ec);
        ec.clear();
    }
    fs::rename(temporary_, target_, ec);
    if (ec) {
        const std::string message = failure(ec.message());
        discard();
        return message;
    }
    temporary_.clear();
    return {};
}

} // namespace voxarel
