/*
 * Gives picture readers one read, seek and position interface over three sources: a regular file,
 * a forward-moving stream and a block of memory. The factory functions set the fields that later
 * choose the path: stream_ sends read() to readStream(), otherwise a null file_ means the bytes
 * are in bytes_. at_ is the logical position on every path, while streamed_ counts what has really
 * been taken from a stream. A short read or a refused seek is explained afterwards through error_,
 * which stays 0 when the data simply ended.
 */
#include "InputFile.h"

#include "FileSystem.h"
#include "Limits.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace voxarel {

namespace fs = std::filesystem;
using namespace voxarel::filesystem;

namespace {
/// The buffer of a file: large enough that a run of small chunks costs few system calls.
constexpr std::size_t FileBufferBytes = std::size_t(64) << 10;
} // namespace

Result<InputFile> InputFile::open(const fs::path& path, bool pipes) {
    const auto fail = [&](const std::string& reason) {
        return Result<InputFile>::failure("Cannot read the picture " + quoted(path) + ": " +
                                          reason + ".");
    };
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // status() may report a missing path through ec as well as through the type, so that one error
    // gets the plain wording and others keep the system's.
    if (ec || !fs::exists(status))
        return fail(ec && ec != std::errc::no_such_file_or_directory ? ec.message()
                                                                     : "the file does not exist");
    // This comes before the regular-file test, which would refuse a FIFO. Without pipes the
    // refusal happens before opening, since opening a FIFO can wait for a writer.
    if (pipes && fs::is_fifo(status)) {
        std::FILE* stream = openFile(path, "rb");
        if (!stream)
            return fail(systemReason(errno));
        return fromStream(stream, true, utf8(path));
    }
    if (!fs::is_regular_file(status))
        return fail(typeProblem(status));
    InputFile f;
    f.file_ = openFile(path, "rb");
    if (!f.file_)
        return fail(systemReason(errno));
    // Buffered: headers and chunks come in small reads. The C library reads a block larger
    // than the buffer straight into the caller's memory.
    std::setvbuf(f.file_, nullptr, _IOFBF, FileBufferBytes);
    // The file that was opened, not whatever the path names by now.
    OpenFileInfo opened;
    if (!describeOpenFile(f.file_, opened))
        return fail(systemReason(errno));
    // The type is tested again on the open handle because the path may have been replaced since
    // status(). Returning early here still closes the file, through the destructor of f.
    if (opened.type != fs::file_type::regular)
        return fail(typeProblem(fs::file_status(opened.type)));
    f.size_ = opened.size;
    f.shown_ = utf8(path);
    return f;
}

Result<InputFile> InputFile::openNamed(const std::string& name) {
    if (name == "-")
        return standardInput();
    return open(name, true);
}

std::string InputFile::shortReadReason() const {
    return failed() ? reason() : TruncatedReason;
}

// Separates a system failure from an early end by error_ alone, so it is meaningful only after a
// read that came short.
Error InputFile::shortRead() const {
    return {failed() ? Fault::Failed : Fault::Truncated, shortReadReason()};
}

InputFile InputFile::standardInput() {
#if defined(_WIN32)
    // In text mode Windows would translate line ends and stop at a Ctrl-Z byte, corrupting binary
    // pictures.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return fromStream(stdin, false, "standard input");
}

InputFile InputFile::fromStream(std::FILE* stream, bool owned, std::string shown) {
    InputFile f;
    f.shown_ = std::move(shown);
    f.file_ = stream;
    f.owned_ = owned;
    f.stream_ = true;
    f.size_ = UnknownSize;
    return f;
}

InputFile InputFile::fromBytes(std::vector<std::uint8_t> bytes, std::string shown) {
    InputFile f;
    f.shown_ = std::move(shown);
    f.size_ = bytes.size();
    f.bytes_ = std::move(bytes);
    return f;
}

InputFile::InputFile(InputFile&& other) noexcept
    : file_(other.file_), owned_(other.owned_), stream_(other.stream_),
      bytes_(std::move(other.bytes_)), at_(other.at_), streamed_(other.streamed_),
      size_(other.size_), error_(other.error_), shown_(std::move(other.shown_)) {
    // Clearing the source's handle leaves a single owner, so the file is closed once.
    other.file_ = nullptr;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close();
        file_ = other.file_;
        owned_ = other.owned_;
        stream_ = other.stream_;
        bytes_ = std::move(other.bytes_);
        at_ = other.at_;
        streamed_ = other.streamed_;
        size_ = other.size_;
        error_ = other.error_;
        shown_ = std::move(other.shown_);
        other.file_ = nullptr;
    }
    return *this;
}

InputFile::~InputFile() {
    close();
}

void InputFile::close() {
    // A stream that is not owned, such as standard input, is only forgotten and stays open for the
    // rest of the program.
    if (file_ && owned_)
        std::fclose(file_);
    file_ = nullptr;
}

std::size_t InputFile::readStream(std::uint8_t* into, std::size_t bytes) {
    std::size_t got = 0;
    // The kept start first, when the reader went back into it.
    if (at_ < streamed_) {
        // With at_ 10, streamed_ 50 and 100 bytes wanted, 40 come from bytes_ and the remaining 60
        // from the stream. seek() allows going back only while bytes_ holds everything streamed,
        // so this copy stays inside it.
        const std::size_t kept = std::size_t(std::min<std::uint64_t>(bytes, streamed_ - at_));
        std::memcpy(into, bytes_.data() + at_, kept);
        at_ += kept;
        got = kept;
    }
    if (got == bytes || !file_)
        return got;
    const std::size_t fresh = std::fread(into + got, 1, bytes - got, file_);
    if (fresh < bytes - got && std::ferror(file_))
        error_ = errno ? errno : EIO;
    // The stream's first bytes are kept for a reader that looks at them again.
    if (streamed_ < KeptBytes) {
        // With 65,000 bytes streamed and 4,096 fresh ones, only 536 are kept, filling bytes_ to
        // 65,536. streamed_ then becomes 69,096, and that difference is what makes seek() refuse
        // to go back.
        const std::size_t keep = std::min<std::size_t>(fresh, KeptBytes - std::size_t(streamed_));
        bytes_.insert(bytes_.end(), into + got, into + got + keep);
    }
    streamed_ += fresh;
    at_ += fresh;
    return got + fresh;
}

std::size_t InputFile::read(void* into, std::size_t bytes) {
    if (stream_)
        return readStream(static_cast<std::uint8_t*>(into), bytes);
    if (!file_) {
        // seek() accepts any offset for bytes in memory, so at_ may lie beyond size_; the test
        // keeps the subtraction from wrapping around.
        const std::size_t got =
            at_ >= size_ ? 0 : std::size_t(std::min<std::uint64_t>(bytes, size_ - at_));
        std::memcpy(into, bytes_.data() + at_, got);
        at_ += got;
        return got;
    }
    const std::size_t got = std::fread(into, 1, bytes, file_);
    if (got < bytes && std::ferror(file_))
        error_ = errno ? errno : EIO;
    at_ += got;
    return got;
}

bool InputFile::seek(std::uint64_t offset) {
    if (stream_) {
        if (offset < at_) {
            // Back only into the kept start, and only while nothing past it was read.
            if (streamed_ > bytes_.size()) {
                error_ = ESPIPE;
                return false;
            }
            at_ = offset;
            return true;
        }
        std::array<std::uint8_t, 4096> skipped;
        while (at_ < offset) {
            // Skipping goes through read(), which moves at_ and first uses up any kept bytes still
            // ahead.
            const std::size_t want =
                std::size_t(std::min<std::uint64_t>(skipped.size(), offset - at_));
            if (read(skipped.data(), want) < want)
                return !failed(); // at the end: the next read says it is truncated
        }
        return true;
    }
    if (!file_) {
        at_ = offset;
        return true;
    }
    if (seekTo(file_, offset)) {
        at_ = offset;
        return true;
    }
    error_ = errno ? errno : EIO;
    return false;
}

} // namespace voxarel
