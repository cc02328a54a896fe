#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

/// The few calls on files that differ between systems, in one place.
namespace voxarel::filesystem {

/// The system's own words for an error number ("No space left on device").
std::string systemReason(int error);
/// fopen() for any path the system can name.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);
/// Moves to a 64-bit offset from the start.
bool seekTo(std::FILE* file, std::uint64_t offset);
/// Forces the file's data to the disk.
bool flushToDisk(std::FILE* file);

/// What an open file is, asked of the file itself: the path it was opened by may name another
/// file by now.
struct OpenFileInfo {
    std::filesystem::file_type type = std::filesystem::file_type::unknown;
    std::uint64_t size = 0;
};
/// False, with errno set, when the system cannot say.
bool describeOpenFile(std::FILE* file, OpenFileInfo& info);

/**
 * What tells a file from every other while it lasts, whatever names lead to it: the device
 * and the file's number there (the volume and the file index on Windows), with its size and
 * last change, so that a number the system hands on to a later file names another file.
 */
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    std::uint64_t size = 0;
    std::int64_t changed = 0; ///< the last change, in the system's own units
    bool operator==(const FileIdentity&) const = default;
};
/// The identity of the regular file that path leads to, links followed; nothing when there is
/// none or the system cannot say.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

/**
 * Puts the file at from in the place of to, replacing any file there, for good: once it
 * returns, a power cut leaves the new name and not the old file, nor no file. from's data
 * must be on the disk already (flushToDisk()). POSIX systems rename and then flush the folder
 * that holds the name; Windows moves the file with write-through. Empty, or the error.
 */
std::error_code replaceDurably(const std::filesystem::path& from, const std::filesystem::path& to);
/// Why a file of this status cannot be read or replaced: "it is a folder", ...
std::string typeProblem(const std::filesystem::file_status& status);

/**
 * The name of what path finally names once every symbolic link in its last component is
 * followed: path itself when it is no link, or the file a link points to, which need not
 * exist (a dangling link names the file it would create). A relative link is read from the
 * link's own folder. Sets ec for a loop of links or a link that cannot be read.
 */
std::filesystem::path followLinks(const std::filesystem::path& path, std::error_code& ec);

/// True when the system keeps the entry at path out of a folder's listing: a name starting
/// with '.' on POSIX systems, the hidden or system attribute on Windows.
bool isHidden(const std::filesystem::path& path);

/**
 * 0 when the process may replace the existing file at path, otherwise the error number to
 * report. The rule is that of opening it for writing, with one exception: the superuser,
 * whom the system never refuses, is refused a file that gives nobody leave to write it, so
 * that a read-only file stays read-only whoever saves over it.
 */
int writeRefusal(const std::filesystem::path& path);

/// True when path names this process's standard output: one of the names the system gives
/// it (/dev/stdout, /dev/fd/1, /proc/self/fd/1) or the very file or pipe descriptor 1 is open
/// on for writing.
bool namesStandardOutput(const std::filesystem::path& path);

/// True when path leads to what standard input is open on (the same file, or /dev/stdin).
bool isStandardInput(const std::filesystem::path& path);

/// True when path names a pipe or a character device (/dev/null, a terminal): written to as it
/// goes, since neither can be replaced all or nothing.
bool isPipeOrDevice(const std::filesystem::path& path);

/// True when file is open on a terminal.
bool isTerminal(std::FILE* file);

/// True when file is a pipe whose reading end is closed: whatever is written there is lost.
bool readerHasGone(std::FILE* file);

/// Lets a pipe that file writes to hold a megabyte at once, where the system allows it: a
/// stream of large frames then wakes its reader a few times a frame, not hundreds. Nothing
/// changes for anything else.
void widenPipe(std::FILE* file);

/// Gives an open file the permissions, and where the system allows it the owner and group,
/// of the file at model, which it is about to replace. As far as it can: a model that has
/// gone meanwhile leaves the file as it was created.
void takeAttributes(std::FILE* file, const std::filesystem::path& model);

/**
 * Temporary files that a signal ending the process must not leave behind. remember() keeps
 * the path in memory set aside in advance, so that the signal handler needs no allocation;
 * it returns a slot for forget(), or -1 when every slot is taken or the path is too long
 * (the file is then only removed by its owner).
 */
int rememberTemporary(const std::filesystem::path& path);
void forgetTemporary(int slot);

/**
 * While one of these lives, the signals that end a process (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
 * the user's, the timers' and SIGXCPU) remove every remembered temporary file and then end it
 * as the signal would have (a signal the process ignored stays ignored), and a write past the
 * file size limit (SIGXFSZ) fails with "File too large" instead of ending the process. The last one
 * to go puts the previous handling back.
 */
class SignalCleanup {
public:
    SignalCleanup();
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;
};

} // namespace voxarel::filesystem

namespace voxarel {
using filesystem::systemReason;
}
