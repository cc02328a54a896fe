#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace voxarel {

/// The path in UTF-8.
std::string utf8(const std::filesystem::path& path);

/// The embeddings, overrides, isolates and marks that change the direction of the text around
/// them: a name that holds U+202E shows what follows it backwards.
constexpr bool isBidirectionalControl(std::uint32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

/**
 * Text from a file's contents or name made safe to print on a terminal: control characters
 * (C0, DEL and the C1 range), the bidirectional controls (U+202E and the others that reorder
 * a line) and bytes that are not UTF-8 become \xNN, a byte at a time, so that no file can
 * move the cursor, set a title, change colours or turn a message around through it.
 */
std::string printable(std::string_view text);

/// The text with its ASCII letters in lower case; other bytes, UTF-8 included, stay as they are.
std::string asciiLowercase(std::string text);

/// The path as the user would read it, in UTF-8 and double quotes, made printable.
std::string quoted(const std::filesystem::path& path);

} // namespace voxarel
