#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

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
/// Why a file of this status cannot be read or replaced: "it is a folder", ...
std::string typeProblem(const std::filesystem::file_status& status);

} // namespace voxarel::filesystem

namespace voxarel {
using filesystem::systemReason;
}
