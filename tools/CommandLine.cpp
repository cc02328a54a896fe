/*
 * Turns the words of a command line into an action with its options, or into one usage error, and
 * holds the help text. One table, valueOptions(), serves twice: optionSpecs() derives from it what
 * readArguments() accepts, and readCommandLine() then runs each given option's take function to
 * check and store its value. Rules that involve several options or the number of names are checked
 * after all options are read, so the order of options does not matter to them. formatOfOutput()
 * stands apart and settles the picture format for one output name.
 */
#include "CommandLine.h"

#include "Arguments.h"
#include "DepthPeriods.h"
#include "DrawSettings.h"
#include "OutputFormat.h"
#include "Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string_view>

// The text is built on the first call and shared by later ones. It holds "%04d" and "%%"
// literally, so it must be printed as a plain string and not as a printf format. The ranges and
// defaults are written out by hand, so a change to a limit in valueOptions() has to be repeated
// here.
const std::string& helpText() {
    static const std::string text =
        "Usage:\n"
        "  voxarel-render [OPTIONS] TILE MASK OUT\n"
        "  voxarel-render [OPTIONS] --out-dir DIR TILE MASK...\n"
        "  voxarel-render [OPTIONS] --random-tile WxH [--seed N] MASK OUT\n"
        "  voxarel-render [OPTIONS] --random-tile WxH [--seed N] --out-dir DIR MASK...\n"
        "\n"
        "Draws a stereogram from a background tile (30 to 256 pixels wide) and a depth\n"
        "mask (black is far, white is near). Pictures are read by their contents: BMP,\n"
        "PNG, or binary Netpbm (PBM, PGM, PPM, PAM); '-' reads standard input. OUT's\n"
        "extension picks the format written: .bmp (24-bit), .png, .ppm, .pam or .y4m;\n"
        "a name without one is written in --format's format, and other picture formats\n"
        "(.jpg, .gif, .tif, ...) are refused. '-' (or /dev/stdout) writes to standard\n"
        "output, when it is no terminal.\n"
        "\n"
        "A MASK may be a depth video: a YUV4MPEG2 stream (its luma is the depth) or\n"
        "Netpbm images back to back, as ffmpeg writes them to a pipe. Every frame is\n"
        "drawn as its own picture and written to a .y4m, .ppm or .pam stream, or to a\n"
        "file a frame when OUT has a number in its name (out%04d.png: out0001.png,\n"
        "out0002.png, ...); write %% for a '%'. Named pipes are read and written as\n"
        "they come, and so are devices such as /dev/null.\n"
        "\n"
        "  --level N            3D-volume level, 1 (most convex) to 10 (flattest);\n"
        "                       default 3\n"
        "  --marks [top|bottom] draw the two convergence marks, at the bottom by default\n"
        "  --reduce WxH         reduce a mask that does not fit a screen of W x H pixels\n"
        "  --method M           shifted (the default) or linked: each depth links the\n"
        "                       two pixels half a period either side of it, so that no\n"
        "                       edge echoes and the picture is the mask's size\n"
        "  --planes NEAR,FAR    the linked method's periods, in pixels, of white and\n"
        "                       black; by default FAR is the tile's width and NEAR that\n"
        "                       less the level's largest shift. Grey g repeats at\n"
        "                       FAR - g (FAR - NEAR) / 255\n"
        "  --oversample N       draw N times wider and average back: N times as many\n"
        "                       depth steps; 1 to 8, default 1\n"
        "  --crosseyed          for viewers who cross their eyes: the depth reversed\n"
        "  --magnify N          draw each pixel of the tile as N x N; 1 to 8, default 1\n"
        "  --quiet              no progress line\n"
        "  --out-dir DIR        write DIR/<mask name>.<format> for each MASK\n"
        "  --format F           bmp, png, ppm, pam or y4m: the format for --out-dir, for\n"
        "                       '-', and for an OUT without an extension; bmp by default\n"
        "  --random-tile WxH    a tile of random dots, W from 30 to 256, instead of TILE\n"
        "  --seed N             the random tile's dots; the same seed, the same picture\n"
        "  --dots D             fresh (each frame its own random dots; the default) or\n"
        "                       static\n"
        "  --dots-colour C      colour (the default), grey or bw (black and white) dots\n"
        "  --chroma C           colour of a Y4M output: 444 (the default), 420 or mono\n"
        "  --fps N[:D]          frames a second of a Y4M output whose input states none;\n"
        "                       25 by default\n"
        "  --start-number N     the number of the first file a frame; 1 by default\n"
        "  -y, --overwrite      replace output files that exist without asking\n"
        "  -n, --no-overwrite   never replace an output file that exists\n"
        "                       (with neither, ask on a terminal and refuse elsewhere)\n"
        "  -h, --help           show this help and exit\n"
        "  -V, --version        show the version and exit\n"
        "  --                   what follows is a file name, even if it starts with '-'\n"
        "\n"
        "Exit status: 0 when every picture was written (or the reader of standard\n"
        "output stopped reading), 1 when an input was refused, an output exists and may\n"
        "not be replaced, or a file could not be read or written, 2 for a usage error.\n"
        "\n"
        "See voxarel-render(1) for examples, and how to look at a stereogram.\n";
    return text;
}

namespace {

/// "1920x1080" as a size of 1 x 1 to 999999 x 999999.
std::optional<voxarel::Size> sizeNamed(const std::string& text) {
    // Either case of x separates the sides, and a zero side is refused. The limit of 999999 keeps
    // both sides far inside std::int64_t.
    const auto size = numberPair(text, "xX", 1, 999999);
    if (!size)
        return std::nullopt;
    return voxarel::Size{std::int64_t(size->first), std::int64_t(size->second)};
}

/// "30" or "30000:1001": a frame rate whose parts are 1 to 1,000,000.
std::optional<voxarel::FrameRate> rateNamed(const std::string& text) {
    // Without a colon the rate is a whole number over 1, so "30" becomes 30:1. With one, both
    // parts must be there: "30:" fails on its empty second part. The fraction is kept as written,
    // so "50:2" is not reduced to 25:1.
    if (text.find(':') == std::string::npos) {
        const auto n = wholeNumber(text, 1, 1000000);
        return n ? std::optional(voxarel::FrameRate{std::uint32_t(*n), 1}) : std::nullopt;
    }
    const auto rate = numberPair(text, ":", 1, 1000000);
    if (!rate)
        return std::nullopt;
    return voxarel::FrameRate{std::uint32_t(rate->first), std::uint32_t(rate->second)};
}

/// An option that takes a value: what the value should be, and how it is kept.
struct ValueOption {
    // The long name with its dashes, as readCommandLine() compares it with the name
    // readArguments() stored.
    const char* name;
    // Must not be null: readArguments() takes a null as "no value needed", and take would then be
    // called without a value.
    const char* wanted; ///< what the value is, after "needs"
    /// Takes the value into the options; the usage error when it is no such value.
    std::function<std::string(const std::string&, Options&)> take;
};

const std::vector<ValueOption>& valueOptions() {
    // Each take returns an empty string when it has stored the value, and otherwise the whole
    // usage error. They run in the order the options were given, so a repeated option overwrites
    // the earlier one: "--level 3 --level 5" leaves 5. The table's order also matters to the "did
    // you mean" hint, which keeps the first prefix match: "--ov" suggests --oversample, not
    // --overwrite.
    static const std::vector<ValueOption> options = {
        {"--level", "a whole number from 1 to 10",
         [](const std::string& v, Options& o) -> std::string {
             // The bounds come from the constants, but the message and the wanted text spell out 1
             // to 10, so all of them must change together.
             const auto level = wholeNumber(v, voxarel::MinLevel, voxarel::MaxLevel);
             if (!level)
                 return "the level must be a whole number from 1 to 10, not " + shown(v);
             o.frame.draw.level = int(*level);
             return {};
         }},
        {"--reduce", "a screen size such as 1920x1080",
         [](const std::string& v, Options& o) -> std::string {
             // Stored before it is checked: a bad size leaves reduce empty, and that emptiness is
             // what selects the error.
             o.frame.reduce = sizeNamed(v);
             return o.frame.reduce
                        ? ""
                        : "--reduce needs a screen size such as 1920x1080, not " + shown(v);
         }},
        {"--out-dir", "a folder",
         [](const std::string& v, Options& o) -> std::string {
             o.outDir = v;
             // An empty folder, as in "--out-dir=", has to be refused because an empty outDir
             // later means that the option was not given.
             return v.empty() ? "--out-dir needs a folder" : "";
         }},
        {"--format", "bmp, png, ppm, pam or y4m",
         [](const std::string& v, Options& o) -> std::string {
             const voxarel::FormatInfo* format = voxarel::formatNamed(v);
             // A name that is not found gives a null pointer, which becomes an empty format here
             // and the error on the next line.
             o.format = format ? std::optional(format->format) : std::nullopt;
             return o.format ? "" : "the format must be bmp, png, ppm, pam or y4m, not " + shown(v);
         }},
        {"--random-tile", "a tile size such as 128x128",
         [](const std::string& v, Options& o) -> std::string {
             const auto size = sizeNamed(v);
             // The width alone is narrowed here. The height keeps sizeNamed()'s range, so "128x1"
             // is accepted and "29x128" is not.
             if (!size || size->width < 30 || size->width > 256)
                 return "--random-tile needs a size such as 128x128, 30 to 256 wide, not " +
                        shown(v);
             o.frame.randomTile = size;
             return {};
         }},
        {"--seed", "a whole number from 0 to 18446744073709551615",
         [](const std::string& v, Options& o) -> std::string {
             // The whole 64-bit range is allowed, 0 included. One more than the largest,
             // 18446744073709551616, overflows in wholeNumber() and is refused.
             const auto seed = wholeNumber(v, 0, UINT64_MAX);
             if (!seed)
                 return "the seed must be a whole number from 0 to 18446744073709551615, not " +
                        shown(v);
             o.frame.seed = *seed;
             return {};
         }},
        {"--dots", "fresh or static",
         [](const std::string& v, Options& o) -> std::string {
             // The words are compared exactly, so "Static" is refused.
             if (v != "fresh" && v != "static")
                 return "--dots must be fresh or static, not " + shown(v);
             o.frame.dots = v == "static" ? Dots::Static : Dots::Fresh;
             return {};
         }},
        {"--chroma", "444, 420 or mono",
         [](const std::string& v, Options& o) -> std::string {
             const auto chroma = voxarel::chromaNamed(v);
             if (!chroma)
                 return "--chroma must be 444, 420 or mono, not " + shown(v);
             o.frame.chroma = *chroma;
             // Set here and by --fps, so that code using the options can tell that one of the two
             // was given, whatever its value.
             o.videoOptions = true;
             return {};
         }},
        {"--fps", "a frame rate such as 25 or 30000:1001",
         [](const std::string& v, Options& o) -> std::string {
             const auto rate = rateNamed(v);
             if (!rate)
                 return "--fps needs a frame rate such as 25 or 30000:1001, not " + shown(v);
             o.frame.fps = *rate;
             o.videoOptions = true;
             return {};
         }},
        {"--start-number", "a whole number from 0 to 999999999",
         [](const std::string& v, Options& o) -> std::string {
             const auto start = wholeNumber(v, 0, 999999999);
             if (!start)
                 return "--start-number must be a whole number from 0 to 999999999, not " +
                        shown(v);
             o.frame.startNumber = std::int64_t(*start);
             // Records that the option was given, even when the number is the default 1.
             o.startGiven = true;
             return {};
         }},
        {"--method", "shifted or linked",
         [](const std::string& v, Options& o) -> std::string {
             if (v != "shifted" && v != "linked")
                 return "--method must be shifted or linked, not " + shown(v);
             // The method is not compared with --planes here, since --planes may come before or
             // after it. readCommandLine() does that once both are read.
             o.frame.draw.method =
                 v == "linked" ? voxarel::DrawMethod::Linked : voxarel::DrawMethod::Shifted;
             return {};
         }},
        {"--planes", "NEAR,FAR such as 79,100",
         [](const std::string& v, Options& o) -> std::string {
             const auto planes = numberPair(v, ",", 1, voxarel::MaxPeriod);
             // Equal periods are accepted, so "100,100" passes, while "100,79" is refused because
             // NEAR comes first. Testing FAR against MaxPeriod in numberPair() keeps both values
             // in range for the casts to int.
             if (!planes || planes->first > planes->second)
                 return "--planes needs NEAR,FAR with 1 <= NEAR <= FAR <= " +
                        std::to_string(voxarel::MaxPeriod) + ", such as 79,100, not " + shown(v);
             o.frame.draw.planes = voxarel::Planes{int(planes->first), int(planes->second)};
             return {};
         }},
        {"--oversample", "a whole number from 1 to 8",
         [](const std::string& v, Options& o) -> std::string {
             const auto n = wholeNumber(v, 1, 8);
             if (!n)
                 return "--oversample must be a whole number from 1 to 8, not " + shown(v);
             o.frame.draw.oversample = int(*n);
             return {};
         }},
        {"--magnify", "a whole number from 1 to 8",
         [](const std::string& v, Options& o) -> std::string {
             const auto n = wholeNumber(v, 1, 8);
             if (!n)
                 return "--magnify must be a whole number from 1 to 8, not " + shown(v);
             o.frame.draw.magnify = int(*n);
             return {};
         }},
        {"--dots-colour", "colour, grey or bw",
         [](const std::string& v, Options& o) -> std::string {
             using voxarel::DotsColour;
             // Unlike --dots and --method, this option ignores case, and it takes both spellings
             // of colour and grey. The error still shows the value as it was typed.
             const std::string c = voxarel::asciiLowercase(v);
             if (c == "colour" || c == "color")
                 o.frame.draw.dotsColour = DotsColour::Coloured;
             else if (c == "grey" || c == "gray")
                 o.frame.draw.dotsColour = DotsColour::Grey;
             else if (c == "bw")
                 o.frame.draw.dotsColour = DotsColour::BlackWhite;
             else
                 return "--dots-colour must be colour, grey or bw, not " + shown(v);
             return {};
         }},
    };
    return options;
}

/// Where --marks puts the marks: "top" or "bottom".
std::optional<voxarel::MarksAt> marksAtNamed(const std::string& v) {
    // Serves two callers: the --marks entry in optionSpecs() asks whether the next word is a
    // place, and readCommandLine() turns the value into one. Sharing it keeps the two from
    // disagreeing on which words count.
    if (v == "bottom")
        return voxarel::MarksAt::Bottom;
    if (v == "top")
        return voxarel::MarksAt::Top;
    return std::nullopt;
}

/// Every option: those of valueOptions(), and those without a value.
const std::vector<OptionSpec>& optionSpecs() {
    // Built once, on the first call. The specs copy only the name pointers, which stay valid
    // because they point to string literals.
    static const std::vector<OptionSpec> specs = [] {
        std::vector<OptionSpec> all;
        // Options with a value come first and get the letter 0, so none of them has a short form.
        for (const ValueOption& v : valueOptions())
            all.push_back({v.name, 0, v.wanted});
        // --marks may be given where the marks go: "--marks=top", or "top" as the next word.
        all.push_back({"--marks", 0, nullptr,
                       [](const std::string& next) { return marksAtNamed(next).has_value(); }});
        // These leave wanted and valueFollows null, which is why "--quiet=1" is refused as a value
        // given to an option that takes none.
        for (const OptionSpec flag :
             {OptionSpec{"--crosseyed"}, OptionSpec{"--quiet"}, OptionSpec{"--overwrite", 'y'},
              OptionSpec{"--no-overwrite", 'n'}, OptionSpec{"--help", 'h'},
              OptionSpec{"--version", 'V'}})
            all.push_back(flag);
        return all;
    }();
    return specs;
}

} // namespace

// Works in a fixed order: split the words, store the values, read the flags, answer help or
// version, then check the combinations and count the names. It returns at the first problem, so
// one error is reported at a time. When nothing is wrong, action keeps the value it was
// constructed with.
CommandLine readCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    Options& o = line.options;
    // Returns a copy of line, so a usage error also carries the options stored up to that point.
    const auto usage = [&](std::string problem) {
        line.action = CommandLine::Action::UsageError;
        line.problem = std::move(problem);
        return line;
    };
    const Arguments read = readArguments(args, optionSpecs());
    if (!read.problem.empty())
        return usage(read.problem);
    for (const GivenOption& given : read.options) {
        const auto valued =
            std::find_if(valueOptions().begin(), valueOptions().end(),
                         [&](const ValueOption& v) { return given.name == v.name; });
        if (valued != valueOptions().end()) {
            // given.value can be dereferenced here because readArguments() has already refused an
            // option of this table that came without a value.
            if (std::string problem = valued->take(*given.value, o); !problem.empty())
                return usage(problem);
        } else if (given.name == "--marks") {
            o.frame.draw.marks = true;
            // A bare --marks leaves marksAt as it was. In "--marks tile.png" the next word is no
            // place, so it stays a file name, but a file called "top" would be taken as the place
            // unless written "./top". A wrong place gets this far only with an equals sign, as in
            // "--marks=left".
            if (given.value) {
                const auto at = marksAtNamed(*given.value);
                if (!at)
                    return usage("--marks goes at the top or the bottom, not " +
                                 shown(*given.value));
                o.frame.draw.marksAt = *at;
            }
        }
    }
    o.positional = read.names;
    o.frame.draw.crossEyed = read.has("--crosseyed");
    o.quiet = read.has("--quiet");
    const bool help = read.has("--help"), version = read.has("--version"),
               replace = read.has("--overwrite"), keep = read.has("--no-overwrite");
    // Answered before the checks below, so "--help" needs no file names. A bad option or value has
    // already returned by now: "--level 99 --help" is a usage error. Help wins when --version is
    // given too.
    if (help) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (version) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    if (replace && keep)
        return usage("-y (--overwrite) and -n (--no-overwrite) contradict each other");
    // Replace and Keep cannot both be set after the check above, and with neither the choice is
    // Ask.
    o.overwrite = replace ? Overwrite::Replace : keep ? Overwrite::Keep : Overwrite::Ask;
    // Asks whether the option was given rather than looking at its stored value, so "--seed 0"
    // without --random-tile is caught too.
    for (const char* option : {"--seed", "--dots", "--dots-colour"})
        if (!o.frame.randomTile && read.has(option))
            return usage(std::string(option) + " goes with --random-tile");
    // Goes by the method finally stored, so "--planes 79,100 --method linked" is accepted, and a
    // later "--method shifted" makes it an error.
    if (o.frame.draw.method != voxarel::DrawMethod::Linked && read.has("--planes"))
        return usage("--planes goes with --method linked");
    // The number of names that stand for the tile: with --random-tile no TILE is given, and the
    // first name is already a mask.
    const std::size_t tiles = o.frame.randomTile ? 0 : 1;
    const std::size_t names = o.positional.size();
    const std::string count =
        std::to_string(names) + (names == 1 ? " name was given" : " names were given");
    // Without --out-dir the count must be exact: 3 names, or 2 with --random-tile. Two names and
    // no random tile give "expected TILE MASK OUT, and 2 names were given".
    if (o.outDir.empty() && names != tiles + 2)
        return usage(std::string(tiles ? "expected TILE MASK OUT" : "expected MASK OUT") +
                     (names ? ", and " + count : ", and no names were given"));
    // With --out-dir there is no upper limit, since every name after the tile is a mask.
    if (!o.outDir.empty() && names < tiles + 1)
        return usage(tiles ? "expected TILE and at least one MASK with --out-dir"
                           : "expected at least one MASK with --out-dir");
    // Without --out-dir the last name is the output, and its "-" means standard output, so it is
    // left out of the count below. The subtraction cannot wrap, because the check above guarantees
    // at least two names.
    const std::size_t inputs = o.outDir.empty() ? names - 1 : names;
    // Standard input can be read through only once, so "- - out.bmp" is refused, while "tile.png -
    // -" is accepted: one input and the output.
    if (std::count(o.positional.begin(), o.positional.begin() + std::ptrdiff_t(inputs), "-") > 1)
        return usage("only one input can be read from standard input");
    return line;
}

// given is the format named with --format, if there was one.
voxarel::Result<voxarel::Format> formatOfOutput(const std::string& out,
                                                std::optional<voxarel::Format> given) {
    // The list is made once from voxarel::formats(), so a format added there is known here without
    // a change.
    static const std::vector<OutputFormat> written = [] {
        std::vector<OutputFormat> all;
        for (const voxarel::FormatInfo& f : voxarel::formats())
            all.push_back({f.extension, f.format});
        return all;
    }();
    // Without --format, BMP is passed as the format to fall back on.
    return outputFormatOf(out, written, given.value_or(voxarel::Format::Bmp), "voxarel-render");
}
