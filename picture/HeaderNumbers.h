#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

/// The numbers of the text headers (Netpbm, PAM and YUV4MPEG2), read by one rule.
namespace voxarel {

/// A blank between the fields of a text header: space, tab, line ends, vertical tab, form feed.
constexpr bool isHeaderBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

/// Numbers beyond this are refused as too large without being held exactly.
inline constexpr std::int64_t LargestHeaderNumber = std::int64_t(1) << 40;

/// n with the decimal digit c appended, held at LargestHeaderNumber.
constexpr std::int64_t appendDigit(std::int64_t n, int c) {
    return std::min(n * 10 + (c - '0'), LargestHeaderNumber);
}

/// A plain decimal number, digits and nothing else, held at LargestHeaderNumber; nothing for
/// anything else (an empty text, a sign, a blank).
constexpr std::optional<std::int64_t> headerNumber(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::int64_t n = 0;
    for (char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        n = appendDigit(n, c);
    }
    return n;
}

} // namespace voxarel
