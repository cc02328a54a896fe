#include "InputFile.h"

#include "FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace voxarel {

namespace fs = std::filesystem;
using namespace voxarel::filesystem;

Result<InputFile> InputFile::open(const fs::path& path) {
    const auto fail = [&](const std::string& reason) {
        return Result<InputFile>::failure("Cannot read the picture " + quoted(path) + ": " +
                                          reason + ".");
    };
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        return fail(ec && ec != std::errc::no_such_file_or_directory ? ec.message()
                                                                     : "the file does not exist");
    if (!fs::is_regular_file(status))
        return fail(typeProblem(status));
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
        const std::size_t got = std::size_t(std::min<std::uint64_t>(bytes, size_ - at_));
        std::memcpy(into, bytes_.data() + at_, got);
        at_ += got;
        return got;
    }
    const std::size_t got = std::fread(into, 1, bytes, file_);
    if (got < bytes && std::ferror(file_))
        error_ = errno ? errno : EIO;
    return got;
}

bool InputFile::seek(std::uint64_t offset) {
    if (!file_) {
        at_ = std::min(offset, size_);
        return true;
    }
    if (seekTo(file_, offset))
        return true;
    error_ = errno ? errno : EIO;
    return false;
}

} // namespace voxarel
