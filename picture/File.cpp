/*
 * Reads pictures from a disk file or from bytes held in memory, and writes files that appear under
 * their target name only once complete. For input, a null file handle is what sends reads and
 * seeks to the memory copy. For output, create() opens a temporary file beside the target, write()
 * fills it and commit() renames it into place. Failures while reading or writing are kept as an
 * error number in the object, and output left uncommitted is removed on destruction.
 */
#include "File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace voxarel {

namespace fs = std::filesystem;

namespace {

std::FILE* openFile(const fs::path& path, const char* mode) {
#if defined(_WIN32)
    // _wfopen wants a wide mode too; widening char by char is enough because modes are plain
    // ASCII.
    std::wstring wide(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wide.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Plain fseek() takes a long, which is 32 bits on Windows, so offsets past 2 GiB need these
// variants.
bool seekTo(std::FILE* file, std::uint64_t offset) {
#if defined(_WIN32)
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

/// Forces the file's data to the disk.
bool flushToDisk(std::FILE* file) {
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// Meant for a status already found not to be a regular file; it does not check that itself.
std::string typeProblem(const fs::file_status& status) {
    if (fs::is_directory(status))
        return "it is a folder";
    return "it is not a regular file";
}

} // namespace

// The number is read as an errno value; a Windows GetLastError() code would get the wrong words.
std::string systemReason(int error) {
    return std::generic_category().message(error);
}

Result<InputFile> InputFile::open(const fs::path& path) {
    const auto fail = [&](const std::string& reason) {
        return Result<InputFile>::failure("Cannot read the picture " + quoted(path) + ": " +
                                          reason + ".");
    };
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing path can set ec as well, so that one code gets the plain wording and other errors,
    // such as a refused permission, keep the system's.
    if (ec || !fs::exists(status))
        return fail(ec && ec != std::errc::no_such_file_or_directory ? ec.message()
                                                                     : "the file does not exist");
    if (!fs::is_regular_file(status))
        return fail(typeProblem(status));
    // From here f owns the handle, so the failure return below closes it through the destructor.
    InputFile f;
    f.file_ = openFile(path, "rb");
    if (!f.file_)
        return fail(systemReason(errno));
    // The readers ask for large blocks into their own buffers.
    std::setvbuf(f.file_, nullptr, _IONBF, 0);
    f.size_ = fs::file_size(path, ec);
    if (ec)
        return fail(ec.message());
    return f;
}

InputFile InputFile::fromBytes(std::vector<std::uint8_t> bytes) {
    InputFile f;
    f.size_ = bytes.size();
    f.bytes_ = std::move(bytes);
    return f;
}

// The source gives up its handle, otherwise both destructors would close the same file.
InputFile::InputFile(InputFile&& other) noexcept
    : file_(other.file_), bytes_(std::move(other.bytes_)), at_(other.at_), size_(other.size_),
      error_(other.error_) {
    other.file_ = nullptr;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (file_)
            std::fclose(file_);
        file_ = other.file_;
        bytes_ = std::move(other.bytes_);
        at_ = other.at_;
        size_ = other.size_;
        error_ = other.error_;
        other.file_ = nullptr;
    }
    return *this;
}

InputFile::~InputFile() {
    if (file_)
        std::fclose(file_);
}

std::size_t InputFile::read(void* into, std::size_t bytes) {
    if (!file_) {
        // seek() keeps at_ within size_, so the subtraction cannot wrap. With 10 bytes held and
        // at_ at 8, asking for 4 gives 2, and the next call gives 0.
        const std::size_t got = std::size_t(std::min<std::uint64_t>(bytes, size_ - at_));
        std::memcpy(into, bytes_.data() + at_, got);
        at_ += got;
        return got;
    }
    const std::size_t got = std::fread(into, 1, bytes, file_);
    // A short count alone is just the end of the file. EIO stands in when errno is 0, so that
    // failed() still turns true.
    if (got < bytes && std::ferror(file_))
        error_ = errno ? errno : EIO;
    return got;
}

bool InputFile::seek(std::uint64_t offset) {
    if (!file_) {
        // An offset past the end is clamped and counts as success; the next read then returns 0
        // bytes.
        at_ = std::min(offset, size_);
        return true;
    }
    if (seekTo(file_, offset))
        return true;
    error_ = errno ? errno : EIO;
    return false;
}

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
    // The temporary file shares the target's folder so that the final rename stays within one file
    // system; a bare "a.png" uses the current folder.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A name of our own beside the target; "x" refuses to open one that exists already.
    std::random_device entropy;
    std::mt19937_64 random((std::uint64_t(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < 16 && !f.file_; ++attempt) {
        char suffix[24];
        // The mask keeps 48 bits, exactly 12 hex digits: for a.png and the value 0x1f the name
        // becomes ".a.png.00000000001f.tmp".
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        fs::path name(".");
        name += target.filename().native();
        name += suffix;
        f.temporary_ = folder / name;
        // Cleared so that a stale EEXIST cannot pass for a name collision, the one error that is
        // worth another attempt.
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
    // A moved-from path may still hold text, and the source's destructor would then delete the
    // file now owned here.
    other.temporary_.clear();
}

AtomicFile::~AtomicFile() {
    discard();
}

// Closes before removing, since Windows may refuse to delete an open file. Both members are reset,
// so a second call does nothing.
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
    // After one failure further writes are refused, so commit() reports the first error and not a
    // later consequence.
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
    // Empties the stdio buffer first, because flushing to disk covers only what the system has
    // already been given.
    if (error_ == 0 && std::fflush(file_) != 0)
        error_ = errno ? errno : EIO;
    // Only a file that takes another's place must reach the disk before the rename.
    if (error_ == 0 && replaces_ && !flushToDisk(file_))
        error_ = errno ? errno : EIO;
    // Closing can itself report a failed write, so its result counts, but it does not overwrite an
    // earlier error.
    if (std::fclose(file_) != 0 && error_ == 0)
        error_ = errno ? errno : EIO;
    // Reset even when fclose() failed, or discard() would close the handle again.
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
        // Failing to copy the permissions does not stop the commit; the error is dropped before
        // the rename.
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
    // The temporary name is gone after the rename, so the destructor is left nothing to remove.
    temporary_.clear();
    return {};
}

} // namespace voxarel
