/*
 * Splits command-line words into options and names against a caller's table of specs, and reads
 * the numbers written in option values. readArguments() walks the words once, left to right, and
 * stops at the first usage error, returning it beside whatever was read before it. Options are
 * stored under their long names, so has() and later lookups need not know the short letters.
 * numberPair() rests on wholeNumber(), so both refuse the same signs, spaces and overflows.
 */
#include "Arguments.h"

#include "Text.h"

#include <algorithm>
#include <charconv>

namespace {

/// How many single-character edits turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // One row of the edit-distance table is enough: before pass i, row[j] is the distance from the
    // first i - 1 characters of a to the first j of b. The starting row is j insertions into an
    // empty string.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value one column to the left, which is lost once row[j - 1] is
        // overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The choices are dropping a[i - 1], inserting b[j - 1], or keeping or replacing a
            // character. Swapped neighbours cost two edits: "--levle" is 2 away from "--level".
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

/// "unknown option ...", with the option the user probably meant: one a typo or two away, or
/// the first that starts with four or more of its characters.
std::string unknownOption(const std::string& option, std::span<const OptionSpec> specs) {
    const std::string message = "unknown option " + shown(option);
    if (option.rfind("--", 0) != 0)
        return message;
    std::string best;
    std::size_t bestDistance = 3; // a typo or two, not another word
    for (const OptionSpec& spec : specs) {
        const std::string name = spec.name;
        const std::size_t d = editDistance(option, name);
        // Four characters are the two dashes and two more, so "--ov" can match as a prefix and
        // "--o" cannot.
        const bool prefix = option.size() >= 4 && name.rfind(option, 0) == 0;
        if (d < bestDistance || (prefix && best.empty())) {
            best = name;
            // A prefix match that is 3 or more edits away leaves the bound at 3, so a later spec
            // within two edits still replaces it.
            bestDistance = std::min(d, bestDistance);
        }
    }
    return best.empty() ? message : message + "; did you mean " + best + "?";
}

} // namespace

bool Arguments::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const GivenOption& o) { return o.name == name; });
}

Arguments readArguments(const std::vector<std::string>& args, std::span<const OptionSpec> specs) {
    Arguments read;
    const auto usage = [&](std::string problem) {
        read.problem = std::move(problem);
        return read;
    };
    bool namesOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (namesOnly || arg == "-" || arg.empty() || arg[0] != '-') {
            read.names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            namesOnly = true;
            continue;
        }
        // A long option is split at its first '=', so "--out-dir=a=b" has the value "a=b". A short
        // one is not split: "-y=1" stays whole and is unknown.
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) {
            return name == s.name || (s.letter && name.size() == 2 && name[1] == s.letter);
        });
        if (spec == specs.end())
            return usage(unknownOption(name, specs));
        GivenOption given{spec->name, std::nullopt};
        if (equals != std::string::npos) {
            if (!spec->wanted && !spec->valueFollows)
                return usage(given.name + " takes no value, and was given " +
                             shown(arg.substr(equals + 1)));
            given.value = arg.substr(equals + 1);
        } else if (spec->wanted) {
            if (i + 1 == args.size())
                return usage(given.name + " needs a value: " + spec->wanted);
            // The next word is taken whatever it looks like: "--level -y" makes "-y" the level's
            // value, not an option.
            given.value = args[++i];
        } else if (spec->valueFollows && i + 1 < args.size() && spec->valueFollows(args[i + 1])) {
            given.value = args[++i];
        }
        read.options.push_back(std::move(given));
    }
    return read;
}

std::string shown(const std::string& value) {
    return "\"" + voxarel::printable(value) + "\"";
}

std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t min,
                                         std::uint64_t max) {
    // Needed because from_chars() would read "12a" as 12 and stop. A number too large for 64 bits
    // passes this test and is caught by the error code below.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> numberPair(std::string_view text,
                                                                  std::string_view separators,
                                                                  std::uint64_t min,
                                                                  std::uint64_t max) {
    // The split is at the first separator, so "1x2x3" leaves "2x3" as the second part, which
    // wholeNumber() refuses.
    const std::size_t at = text.find_first_of(separators);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto first = wholeNumber(text.substr(0, at), min, max);
    const auto second = wholeNumber(text.substr(at + 1), min, max);
    if (!first || !second)
        return std::nullopt;
    return std::pair{*first, *second};
}
