/*
 * Chooses by name where encoded bytes go: a file built through AtomicFile and put in place by
 * finish(), or a C stream written directly. named() tests for standard output first, then for a
 * pipe or device, and takes any other name as a file path. Both kinds of output remember how they
 * ended, so refused() can call finish() to get the message after a failed write.
 */
#include "Output.h"

#include "AtomicFile.h"
#include "FileSystem.h"
#include "Text.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace voxarel {

namespace {

class FileOutput final : public Output {
public:
    explicit FileOutput(AtomicFile file) : file_(std::move(file)) {}
    bool write(const void* bytes, std::size_t count) override { return file_.write(bytes, count); }
    std::string finish() override {
        // The commit runs once and its result is kept, because refused() also goes through
        // finish().
        if (!committed_)
            committed_ = file_.commit();
        return *committed_;
    }

private:
    AtomicFile file_;
    std::optional<std::string> committed_;
};

/// A stream written as it goes: standard output, or a named pipe or device it opened.
class StreamOutput final : public Output {
public:
    /// shown is what messages call it ("standard output", or the quoted name).
    StreamOutput(std::FILE* file, bool owned, std::string shown)
        : file_(file), owned_(owned), shown_(std::move(shown)) {
#if defined(_WIN32)
        // Text mode, the default for stdout on Windows, would write each 0x0A byte of a picture as
        // 0x0D 0x0A. An owned stream was opened with "wb" already.
        if (!owned)
            _setmode(_fileno(file_), _O_BINARY);
#endif
        filesystem::widenPipe(file_);
    }
    ~StreamOutput() override {
        // Standard output is not owned and stays open for the rest of the process.
        if (owned_)
            std::fclose(file_);
    }
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    bool write(const void* bytes, std::size_t count) override {
        // The first error sticks: nothing is written after a gap, and finish() reports the
        // original reason.
        if (error_ != 0)
            return false;
        // Cleared so that an older error is not taken for this one's reason; EIO stands in when
        // the library sets none.
        errno = 0;
        if (std::fwrite(bytes, 1, count, file_) == count)
            return true;
        error_ = errno ? errno : EIO;
        return false;
    }
    std::string finish() override {
        return flush() ? std::string()
                       : "Cannot write to " + shown_ + ": " + systemReason(error_) + ".";
    }
    bool flush() override {
        // Bytes that write() accepted may still sit in the C buffer, so a refusal can first show
        // up here.
        if (error_ == 0 && std::fflush(file_) != 0)
            error_ = errno ? errno : EIO;
        return error_ == 0;
    }
    bool readerGone() const override {
        // EPIPE covers a write that has failed already, the query a reader that left before one
        // did.
        return error_ == EPIPE || filesystem::readerHasGone(file_);
    }

private:
    std::FILE* file_;
    bool owned_;
    std::string shown_;
    int error_ = 0;
};

} // namespace

bool writesStandardOutput(const std::string& name) {
    return name == "-" || filesystem::namesStandardOutput(name);
}

bool Output::writtenAsItGoes(const std::string& name) {
    return writesStandardOutput(name) || filesystem::isPipeOrDevice(name);
}

Result<std::unique_ptr<Output>> Output::named(const std::string& name) {
    if (writesStandardOutput(name))
        return toStandardOutput();
    if (filesystem::isPipeOrDevice(name))
        return toPipeOrDevice(name);
    return toFile(name);
}

Status Output::refused() {
    // finish() comes before readerGone(), as its flush may be what first sets the error to EPIPE.
    std::string message = finish();
    return Status(readerGone() ? Fault::ReaderGone : Fault::Write, std::move(message));
}

Result<std::unique_ptr<Output>> Output::toFile(const std::filesystem::path& path) {
    Result<AtomicFile> file = AtomicFile::create(path);
    if (!file)
        return Result<std::unique_ptr<Output>>::failure(Fault::Write, file.error());
    return std::unique_ptr<Output>(std::make_unique<FileOutput>(std::move(*file)));
}

std::unique_ptr<Output> Output::toStandardOutput() {
    return std::make_unique<StreamOutput>(stdout, false, "standard output");
}

Result<std::unique_ptr<Output>> Output::toPipeOrDevice(const std::filesystem::path& path) {
    std::FILE* file = filesystem::openFile(path, "wb");
    if (!file)
        return Result<std::unique_ptr<Output>>::failure(
            Fault::Write, "Cannot write " + quoted(path) + ": " + systemReason(errno) + ".");
    // A terminal named as the output (/dev/tty) takes a picture no better than standard
    // output on one.
    if (filesystem::isTerminal(file)) {
        // No StreamOutput owns the stream yet, so it is closed here.
        std::fclose(file);
        return Result<std::unique_ptr<Output>>::failure(
            Fault::Write,
            "A picture is not written to a terminal: name a file instead of " + quoted(path) + ".");
    }
    return std::unique_ptr<Output>(std::make_unique<StreamOutput>(file, true, quoted(path)));
}

} // namespace voxarel
