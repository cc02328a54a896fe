/*
 * Splits a file name into the text before its one frame number, the text after it and a digit
 * width, then joins them again around a given number. parse() is read() with the failure's reason
 * dropped, so a plain name and a faulty pattern look alike there. The name itself is never used as
 * a format string.
 */
#include "NumberedName.h"

#include "Text.h"

#include <cstdio>

namespace voxarel {

Result<std::optional<NumberedName>> NumberedName::read(const std::string& pattern) {
    using R = Result<std::optional<NumberedName>>;
    NumberedName name;
    bool found = false;
    // Literal text goes where part points: before_ until the number is found, after_ from then on.
    std::string* part = &name.before_;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            part->push_back(pattern[i]);
            continue;
        }
        const std::size_t start = i;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            part->push_back('%');
            ++i;
            continue;
        }
        int width = 0;
        // The i + 3 bound keeps the look-ahead inside the name. "a%04d.png" gives "a", width 4 and
        // ".png".
        if (i + 3 < pattern.size() && pattern[i + 1] == '0' && pattern[i + 2] >= '1' &&
            pattern[i + 2] <= '9' && pattern[i + 3] == 'd') {
            width = pattern[i + 2] - '0';
            i += 3;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            i += 1;
        } else {
            const std::string directive = pattern.substr(start, 4);
            return R::failure("\"" + printable(directive) +
                              "\" is not a frame number: write %d, or %0Nd with N from 1 to 9 "
                              "for N digits, and %% for a percent sign.");
        }
        if (found)
            return R::failure("it holds more than one frame number.");
        found = true;
        name.width_ = width;
        part = &name.after_;
    }
    if (!found)
        return std::optional<NumberedName>();
    return std::optional<NumberedName>(std::move(name));
}

std::optional<NumberedName> NumberedName::parse(const std::string& pattern) {
    Result<std::optional<NumberedName>> name = read(pattern);
    return name ? *name : std::nullopt;
}

std::string NumberedName::operator()(std::int64_t n) const {
    char digits[32];
    // Width 4 turns 7 into "0007" and leaves 12345 whole; width 0 pads nothing.
    std::snprintf(digits, sizeof digits, "%0*lld", width_, static_cast<long long>(n));
    return before_ + digits + after_;
}

} // namespace voxarel
