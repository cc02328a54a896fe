#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// An option a command line may give.
struct OptionSpec {
    const char* name;             ///< "--level"
    char letter = 0;              ///< its short form ('y' for -y), or 0
    const char* wanted = nullptr; ///< what its value is, after "needs"; null for no value
    /// For an option whose value may be left out (--marks [top|bottom]): true when the next
    /// word is its value. The value may always follow an equals sign.
    bool (*valueFollows)(const std::string& next) = nullptr;
};

/// One option as given: its long name, and its value when it has one.
struct GivenOption {
    std::string name;
    std::optional<std::string> value;
};

/// A command line split into options and names.
struct Arguments {
    std::vector<GivenOption> options; ///< in the order given
    std::vector<std::string> names;   ///< the file names, in order
    std::string problem;              ///< the usage error; empty when there is none

    bool has(std::string_view name) const;
};

/**
 * Splits the words after a program's name into options and names: "--name value" or
 * "--name=value", short options standing alone ("-y", not "-yq"), "-" a name, and every word
 * after "--" a name. A usage error is one line in the programs' own words: an unknown option
 * (with the one probably meant when one is close), a value missing, or a value given to an
 * option that takes none.
 */
Arguments readArguments(const std::vector<std::string>& args, std::span<const OptionSpec> specs);

/// The value as the user typed it, in double quotes, safe to print.
std::string shown(const std::string& value);

/**
 * A whole number written in decimal digits alone, from min to max: no sign, no spaces, leading
 * zeros allowed ("007" is 7), as every number of the command lines is read.
 */
std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t min,
                                         std::uint64_t max);

/// Two such numbers with one of the separators between them: "1920x1080", "79,100".
std::optional<std::pair<std::uint64_t, std::uint64_t>> numberPair(std::string_view text,
                                                                  std::string_view separators,
                                                                  std::uint64_t min,
                                                                  std::uint64_t max);
