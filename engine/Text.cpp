/*
 * Makes paths and arbitrary bytes fit for messages: quoted() passes a path through utf8() and then
 * printable(), which keeps plain ASCII and the sequences sequenceLength() accepts, and escapes
 * other bytes.
 */
#include "Text.h"

#include <cstdint>
#include <cstdio>

namespace voxarel {

std::string utf8(const std::filesystem::path& path) {
    // u8string() yields char8_t units, which std::string cannot take directly, so they are copied
    // one by one.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

/// The length of the well-formed UTF-8 sequence at text[at], 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return std::uint8_t(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    std::uint32_t min = 0, code = 0;
    // C0 and C1 could only begin overlong forms, and leads above F4 only codes past 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // min catches overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are not
    // characters either.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    if (code >= 0x80 && code <= 0x9F) // C1 controls: CSI and the like
        return 0;
    if (isBidirectionalControl(code)) // they reorder what follows them on the line
        return 0;
    return length;
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::uint8_t b = std::uint8_t(text[at]);
        if (b >= 0x20 && b < 0x7F) {
            out += char(b);
            ++at;
            continue;
        }
        if (b >= 0x80) {
            if (const std::size_t n = sequenceLength(text, at)) {
                out.append(text.substr(at, n));
                at += n;
                continue;
            }
        }
        // Room for the backslash, x, two digits and the terminator. Only one byte is consumed; the
        // continuation bytes of a refused sequence then fail as leads, so U+202E becomes
        // \xE2\x80\xAE.
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(b));
        out += escape;
        ++at;
    }
    return out;
}

std::string quoted(const std::filesystem::path& path) {
    return "\"" + printable(utf8(path)) + "\"";
}

std::string asciiLowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace voxarel
