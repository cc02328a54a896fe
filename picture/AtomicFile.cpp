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
    AtomicFile f;
    f.target_ = target;
    std::error_code ec;
    // The file is replaced where its links lead, never the link itself.
    f.destination_ = followLinks(target, ec);
    if (ec)
        return fail(ec.message());
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status)) {
        if (!fs::is_regular_file(status))
            return fail(typeProblem(status));
        // A link the system resolves by itself (a /proc/self/fd entry for a deleted file)
        // need not read as the name of the file it leads to.
        if (!fs::equivalent(target, f.destination_, ec) || ec)
            return fail("its link does not lead to a file name");
        if (const int refusal = writeRefusal(f.destination_))
            return fail(systemReason(refusal));
        f.replaces_ = true;
    }
    const fs::path folder =
        f.destination_.has_parent_path() ? f.destination_.parent_path() : fs::path(".");
    // A short name of our own beside the file, whatever the length of its name, so that any
    // name the folder takes can be written; "x" refuses to open one that exists already. The
    // name is remembered before the file exists so that no signal can leave it behind.
    std::random_device entropy;
    std::mt19937_64 random((std::uint64_t(entropy()) << 32) ^ entropy());
    int error = 0;
    for (int attempt = 0; attempt < 16 && !f.file_; ++attempt) {
        char name[24];
        std::snprintf(name, sizeof name, ".vx%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        f.temporary_ = folder / name;
        f.slot_ = rememberTemporary(f.temporary_);
        errno = 0;
        f.file_ = openFile(f.temporary_, "wbx");
        error = errno;
        if (!f.file_) {
            forgetTemporary(f.slot_);
            f.slot_ = -1;
            f.temporary_.clear();
            if (error != EEXIST)
                break;
        }
    }
    if (!f.file_)
        return fail(systemReason(error ? error : EIO));
    return f;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : file_(other.file_), target_(std::move(other.target_)),
      destination_(std::move(other.destination_)), temporary_(std::move(other.temporary_)),
      slot_(other.slot_), replaces_(other.replaces_), error_(other.error_) {
    other.file_ = nullptr;
    other.temporary_.clear();
    other.slot_ = -1;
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
    forgetTemporary(slot_);
    slot_ = -1;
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
    if (error_ == 0 && replaces_)
        takeAttributes(file_, destination_);
    // The data reach the disk before the name does: a power cut leaves the old file or none,
    // or the new one whole, never a new name on missing data.
    if (error_ == 0 && !flushToDisk(file_))
        error_ = errno ? errno : EIO;
    if (std::fclose(file_) != 0 && error_ == 0)
        error_ = errno ? errno : EIO;
    file_ = nullptr;
    std::string problem;
    std::error_code ec;
    if (error_ != 0)
        problem = failure(systemReason(error_));
    else if (fs::is_symlink(fs::symlink_status(destination_, ec)))
        problem = failure("a link took its place while it was written");
    else if (ec = replaceDurably(temporary_, destination_); ec)
        problem = failure(ec.message());
    if (!problem.empty()) {
        discard();
        return problem;
    }
    temporary_.clear();
    forgetTemporary(slot_);
    slot_ = -1;
    return {};
}

} // namespace voxarel
