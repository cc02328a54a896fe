#include "FileSystem.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace voxarel::filesystem {

namespace fs = std::filesystem;

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

std::FILE* openFile(const fs::path& path, const char* mode) {
#if defined(_WIN32)
    std::wstring wide(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wide.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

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

bool describeOpenFile(std::FILE* file, OpenFileInfo& info) {
#if defined(_WIN32)
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0)
        return false;
    const auto mode = status.st_mode & _S_IFMT;
    info.type = mode == _S_IFREG   ? fs::file_type::regular
                : mode == _S_IFDIR ? fs::file_type::directory
                : mode == _S_IFCHR ? fs::file_type::character
                                   : fs::file_type::unknown;
#else
    struct stat status {};
    if (::fstat(fileno(file), &status) != 0)
        return false;
    info.type = S_ISREG(status.st_mode)    ? fs::file_type::regular
                : S_ISDIR(status.st_mode)  ? fs::file_type::directory
                : S_ISFIFO(status.st_mode) ? fs::file_type::fifo
                : S_ISCHR(status.st_mode)  ? fs::file_type::character
                : S_ISBLK(status.st_mode)  ? fs::file_type::block
                : S_ISSOCK(status.st_mode) ? fs::file_type::socket
                                           : fs::file_type::unknown;
#endif
    info.size = status.st_size > 0 ? std::uint64_t(status.st_size) : 0;
    return true;
}

std::optional<FileIdentity> fileIdentity(const fs::path& path) {
    // One question to the system answers it all: where the file lies, its type, size and last
    // change.
#if defined(_WIN32)
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                        (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                        (std::int64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                            info.ftLastWriteTime.dwLowDateTime};
#else
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino),
                        std::uint64_t(status.st_size),
                        std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
#endif
}

std::error_code replaceDurably(const fs::path& from, const fs::path& to) {
#if defined(_WIN32)
    // Write-through: the move is on the disk when the call returns.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::error_code(int(GetLastError()), std::system_category());
    return {};
#else
    if (::rename(from.c_str(), to.c_str()) != 0)
        return std::error_code(errno, std::generic_category());
    // The new name is an entry of the folder: it reaches the disk with the folder.
    const fs::path folder = to.has_parent_path() ? to.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {}; // a folder one may write and not read: the system keeps the name as it will
    const int flushed = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // File systems that cannot flush a folder (EINVAL) keep the name as they keep it.
    if (flushed == 0 || flushed == EINVAL || flushed == ENOTSUP)
        return {};
    return std::error_code(flushed, std::generic_category());
#endif
}

std::string typeProblem(const fs::file_status& status) {
    if (fs::is_directory(status))
        return "it is a folder";
    return "it is not a regular file";
}

fs::path followLinks(const fs::path& path, std::error_code& ec) {
    fs::path current = path;
    // The same bound as the system's own for a chain of links.
    for (int hops = 0; hops < 40; ++hops) {
        ec.clear();
        const fs::file_status status = fs::symlink_status(current, ec);
        if (status.type() == fs::file_type::not_found) {
            ec.clear();
            return current;
        }
        if (ec)
            return {};
        if (!fs::is_symlink(status))
            return current;
        const fs::path link = fs::read_symlink(current, ec);
        if (ec)
            return {};
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

bool isHidden(const fs::path& path) {
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    const fs::path::string_type name = path.filename().native();
    return !name.empty() && name.front() == '.';
#endif
}

#if defined(_WIN32)

int writeRefusal(const fs::path& path) {
    std::error_code ec;
    const fs::perms perms = fs::status(path, ec).permissions();
    if (ec)
        return ec.value();
    return (perms & fs::perms::owner_write) == fs::perms::none ? EACCES : 0;
}

bool namesStandardOutput(const fs::path&) {
    return false;
}

bool isStandardInput(const fs::path&) {
    return false;
}

bool isPipeOrDevice(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && (fs::is_fifo(status) || fs::is_character_file(status));
}

bool isTerminal(std::FILE* file) {
    return _isatty(_fileno(file)) != 0;
}

bool readerHasGone(std::FILE*) {
    return false;
}

void widenPipe(std::FILE*) {}

void takeAttributes(std::FILE*, const fs::path&) {}

int rememberTemporary(const fs::path&) {
    return -1;
}

void forgetTemporary(int) {}

SignalCleanup::SignalCleanup() = default;
SignalCleanup::~SignalCleanup() = default;

#else

int writeRefusal(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno;
    if (::geteuid() == 0)
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 ? 0 : EACCES;
    // The effective user and groups, as open() would judge them (access lists included).
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return 0;
    return errno;
}

bool namesStandardOutput(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
        if (normal == name)
            return true;
    struct stat out {
    }, named{};
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    // Standard output that the shell closed stands open for reading on the null device: a
    // device named by its path (/dev/null) is then written as itself.
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY)
        return false;
    return out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

bool isPipeOrDevice(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

bool isTerminal(std::FILE* file) {
    return ::isatty(::fileno(file)) != 0;
}

bool readerHasGone(std::FILE* file) {
    // A pipe whose readers have all gone reports an error condition to poll().
    pollfd watched{::fileno(file), 0, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLERR | POLLHUP)) != 0;
}

void widenPipe(std::FILE* file) {
#if defined(F_SETPIPE_SZ)
    const int fd = ::fileno(file);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && ::fcntl(fd, F_GETPIPE_SZ) < (1 << 20))
        (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20); // refused beyond the system's limit: no matter
#else
    (void)file;
#endif
}

bool isStandardInput(const fs::path& path) {
    struct stat in {
    }, named{};
    if (::fstat(STDIN_FILENO, &in) != 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    return in.st_dev == named.st_dev && in.st_ino == named.st_ino;
}

void takeAttributes(std::FILE* file, const fs::path& model) {
    struct stat info {};
    if (::stat(model.c_str(), &info) != 0)
        return;
    const int fd = fileno(file);
    // The owner first (which clears set-user-ID bits), then the mode. Only the superuser may
    // give a file away; anyone may keep the group if they belong to it.
    if (::fchown(fd, info.st_uid, info.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
        // The new file keeps the owner and group it was created with.
    }
    if (::fchmod(fd, info.st_mode & 07777) != 0) {
        // Our own new file: only a system without modes refuses.
    }
}

namespace {

// The paths live in memory of their own, written before a slot is marked ready, so that the
// handler only reads a flag and calls unlink().
constexpr int Slots = 8;
constexpr std::size_t PathBytes = 4096;
enum SlotState : int { Free, Filling, Ready };
struct Slot {
    std::atomic<int> state{Free};
    char path[PathBytes];
};
static_assert(std::atomic<int>::is_always_lock_free);
Slot slots[Slots];

void removeTemporariesAndEnd(int signal) {
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == Ready)
            ::unlink(slot.path);
    // Blocked while this handler runs, the signal raised again is taken with its default
    // action as soon as the handler returns: the process ends as that signal ends it.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

/// The signals sent to end a process whose default is to end it. SIGPROF is left to a
/// profiler, which needs its own handler.
constexpr int Ending[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,  SIGUSR1,
                          SIGUSR2, SIGXCPU, SIGALRM, SIGVTALRM};
std::mutex cleanupMutex;
int cleanups = 0;
struct sigaction before[std::size(Ending)];
struct sigaction beforeFileSize;

} // namespace

int rememberTemporary(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    const std::string& text = absolute.native();
    if (text.size() >= PathBytes)
        return -1;
    for (int i = 0; i < Slots; ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acquire)) {
            std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
            slots[i].state.store(Ready, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void forgetTemporary(int slot) {
    if (slot >= 0 && slot < Slots)
        slots[slot].state.store(Free, std::memory_order_release);
}

SignalCleanup::SignalCleanup() {
    const std::lock_guard lock(cleanupMutex);
    if (cleanups++ > 0)
        return;
    struct sigaction handler {};
    handler.sa_handler = removeTemporariesAndEnd;
    sigemptyset(&handler.sa_mask);
    for (int signal : Ending)
        sigaddset(&handler.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(Ending); ++i) {
        sigaction(Ending[i], nullptr, &before[i]);
        // A signal ignored on purpose (nohup) stays ignored.
        if (before[i].sa_handler != SIG_IGN)
            sigaction(Ending[i], &handler, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &beforeFileSize);
}

SignalCleanup::~SignalCleanup() {
    const std::lock_guard lock(cleanupMutex);
    if (--cleanups > 0)
        return;
    for (std::size_t i = 0; i < std::size(Ending); ++i)
        sigaction(Ending[i], &before[i], nullptr);
    sigaction(SIGXFSZ, &beforeFileSize, nullptr);
}

#endif

} // namespace voxarel::filesystem
