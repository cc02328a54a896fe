#include "CommandLine.h"

#include "DrawSettings.h"
#include "Suggest.h"
#include "Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace fs = std::filesystem;

const char* const TryHelp = "Try 'voxarel-render --help' for more information.";

const std::string& helpText() {
    static const std::string text =
        "Usage:\n"
        "  voxarel-render [OPTIONS] TILE MASK OUT\n"
        "  voxarel-render [OPTIONS] --out-dir DIR TILE MASK...\n"
        "  voxarel-render [OPTIONS] --random-tile WxH [--seed N] MASK OUT\n"
        "  voxarel-render [OPTIONS] --random-tile WxH [--seed N] --out-dir DIR MASK...\n"
        "\n"
        "Draws a stereogram from a background tile (30 to 256 pixels wide) and a depth mask\n"
        "(black is far, white is near). Pictures are read by their contents: BMP, PNG, or binary\n"
        "Netpbm (PBM, PGM, PPM, PAM); '-' reads standard input. OUT's extension picks the\n"
        "format written: .bmp (24-bit), .png, .ppm, .pam or .y4m; a name without one is\n"
        "written in --format's format, and other picture formats (.jpg, .gif, .tif, ...) are\n"
        "refused. '-' (or /dev/stdout) writes to standard output, when it is no terminal.\n"
        "\n"
        "A MASK may be a depth video: a YUV4MPEG2 stream (its luma is the depth) or Netpbm\n"
        "images back to back, as ffmpeg writes them to a pipe. Every frame is drawn as its own\n"
        "picture and written to a .y4m, .ppm or .pam stream, or to a file a frame when OUT has a\n"
        "number in its name (out%04d.png: out0001.png, out0002.png, ...); write %% for a '%'.\n"
        "Named pipes are read and written as they come, and so are devices such as /dev/null.\n"
        "\n"
        "  --level N            3D-volume level, 1 (most convex) to 10 (flattest); default 3\n"
        "  --marks              draw the two convergence marks near the bottom edge\n"
        "  --reduce WxH         reduce a mask that does not fit a screen of W x H pixels\n"
        "  --quiet              no progress line\n"
        "  --out-dir DIR        write DIR/<mask name>.<format> for each MASK\n"
        "  --format F           bmp, png, ppm, pam or y4m: the format for --out-dir, for '-',\n"
        "                       and for an OUT without an extension; bmp by default\n"
        "  --random-tile WxH    a tile of random dots, W from 30 to 256, instead of TILE\n"
        "  --seed N             the random tile's dots; the same seed gives the same picture\n"
        "  --dots D             fresh (each frame its own random dots; the default) or static\n"
        "  --chroma C           colour of a Y4M output: 444 (the default), 420 or mono\n"
        "  --fps N[:D]          frames a second of a Y4M output whose input states none; 25\n"
        "  --start-number N     the number of the first file a frame; 1 by default\n"
        "  -y, --overwrite      replace output files that exist without asking\n"
        "  -n, --no-overwrite   never replace an output file that exists\n"
        "                       (with neither, ask on a terminal and refuse elsewhere)\n"
        "  -h, --help           show this help and exit\n"
        "  -V, --version        show the version and exit\n"
        "  --                   what follows is a file name, even if it starts with '-'\n"
        "\n"
        "Exit status: 0 when every picture was written (or the reader of standard output\n"
        "stopped reading), 1 when an input was refused, an output exists and may not be\n"
        "replaced, or a file could not be read or written, 2 for a usage error.\n"
        "\n"
        "See voxarel-render(1) for examples, and how to look at a stereogram.\n";
    return text;
}

std::string versionText() {
    return std::string("voxarel-render ") + VOXAREL_VERSION +
           "\n"
           "Copyright (C) 2026 The Voxarel developers.\n"
           "License MIT: <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

namespace {

/// "1920x1080" as a size of at least 1 x 1.
std::optional<voxarel::Size> sizeNamed(const std::string& text) {
    const std::size_t x = text.find_first_of("xX");
    const auto number = [](const std::string& digits) -> std::int64_t {
        if (digits.empty() || digits.size() > 6 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::stoll(digits);
    };
    if (x == std::string::npos)
        return std::nullopt;
    const std::int64_t w = number(text.substr(0, x)), h = number(text.substr(x + 1));
    if (w < 1 || h < 1)
        return std::nullopt;
    return voxarel::Size{w, h};
}

/// A seed from 0 to 2^64 - 1 in decimal digits, nothing else.
std::optional<std::uint64_t> seedNamed(const std::string& text) {
    std::uint64_t seed = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const auto [stop, error] = std::from_chars(text.data(), end, seed);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return seed;
}

/// "30" or "30000:1001": a frame rate whose parts are 1 to 1,000,000.
std::optional<voxarel::FrameRate> rateNamed(const std::string& text) {
    const auto part = [](const std::string& digits) -> std::uint32_t {
        if (digits.empty() || digits.size() > 7 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        const unsigned long value = std::stoul(digits);
        return value <= 1000000 ? std::uint32_t(value) : 0;
    };
    const std::size_t colon = text.find(':');
    const std::uint32_t n = part(text.substr(0, colon));
    const std::uint32_t d = colon == std::string::npos ? 1 : part(text.substr(colon + 1));
    if (n == 0 || d == 0)
        return std::nullopt;
    return voxarel::FrameRate{n, d};
}

/// A whole number from 0 to 999,999,999.
std::optional<std::int64_t> startNamed(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

/// The value as the user typed it, in double quotes, safe to print.
std::string shown(const std::string& value) {
    return "\"" + voxarel::printable(value) + "\"";
}

/// An option that takes a value: what the value should be, and how it is kept.
struct ValueOption {
    const char* name;
    const char* wanted; ///< what the value is, after "needs"
    /// Takes the value into the options; the usage error when it is no such value.
    std::function<std::string(const std::string&, Options&)> take;
};

const std::vector<ValueOption>& valueOptions() {
    static const std::vector<ValueOption> options = {
        {"--level", "a whole number from 1 to 10",
         [](const std::string& v, Options& o) -> std::string {
             const auto level = voxarel::levelNamed(v);
             if (!level)
                 return "the level must be a whole number from 1 to 10, not " + shown(v);
             o.frame.draw.level = *level;
             return {};
         }},
        {"--reduce", "a screen size such as 1920x1080",
         [](const std::string& v, Options& o) -> std::string {
             o.frame.reduce = sizeNamed(v);
             return o.frame.reduce
                        ? ""
                        : "--reduce needs a screen size such as 1920x1080, not " + shown(v);
         }},
        {"--out-dir", "a folder",
         [](const std::string& v, Options& o) -> std::string {
             o.outDir = v;
             return v.empty() ? "--out-dir needs a folder" : "";
         }},
        {"--format", "bmp, png, ppm, pam or y4m",
         [](const std::string& v, Options& o) -> std::string {
             const voxarel::FormatInfo* format = voxarel::formatNamed(v);
             o.format = format ? std::optional(format->format) : std::nullopt;
             return o.format ? "" : "the format must be bmp, png, ppm, pam or y4m, not " + shown(v);
         }},
        {"--random-tile", "a tile size such as 128x128",
         [](const std::string& v, Options& o) -> std::string {
             const auto size = sizeNamed(v);
             if (!size || size->width < 30 || size->width > 256)
                 return "--random-tile needs a size such as 128x128, 30 to 256 wide, not " +
                        shown(v);
             o.frame.randomTile = size;
             return {};
         }},
        {"--seed", "a whole number from 0 to 18446744073709551615",
         [](const std::string& v, Options& o) -> std::string {
             const auto seed = seedNamed(v);
             if (!seed)
                 return "the seed must be a whole number from 0 to 18446744073709551615, not " +
                        shown(v);
             o.frame.seed = *seed;
             return {};
         }},
        {"--dots", "fresh or static",
         [](const std::string& v, Options& o) -> std::string {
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
             const auto start = startNamed(v);
             if (!start)
                 return "--start-number must be a whole number from 0 to 999999999, not " +
                        shown(v);
             o.frame.startNumber = *start;
             o.startGiven = true;
             return {};
         }},
    };
    return options;
}

/// An option that takes no value, with its short form if it has one.
struct Flag {
    const char* name;
    char letter; ///< 0: no short form
};

const Flag Flags[] = {
    {"--marks", 0},          {"--quiet", 0},  {"--overwrite", 'y'},
    {"--no-overwrite", 'n'}, {"--help", 'h'}, {"--version", 'V'},
};

/// "unknown option ...", with the option the user probably meant when one is close.
std::string unknownOption(const std::string& option) {
    std::string message = "unknown option " + shown(option);
    if (option.rfind("--", 0) != 0)
        return message;
    std::vector<std::string> names;
    for (const ValueOption& v : valueOptions())
        names.emplace_back(v.name);
    for (const Flag& f : Flags)
        names.emplace_back(f.name);
    const std::string best = closestOption(option, names);
    return best.empty() ? message : message + "; did you mean " + best + "?";
}

} // namespace

CommandLine readCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    Options& o = line.options;
    const auto usage = [&](std::string problem) {
        line.action = CommandLine::Action::UsageError;
        line.problem = std::move(problem);
        return line;
    };
    bool help = false, version = false, replace = false, keep = false, seedGiven = false,
         dotsGiven = false;
    bool namesOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (namesOnly || arg == "-" || arg.empty() || arg[0] != '-') {
            o.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            namesOnly = true;
            continue;
        }
        // "--name=value" or "--name value"; short options stand alone ("-y", not "-yq").
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const auto valued = std::find_if(valueOptions().begin(), valueOptions().end(),
                                         [&](const ValueOption& v) { return name == v.name; });
        if (valued != valueOptions().end()) {
            std::string value;
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return usage(name + " needs a value: " + valued->wanted);
            if (std::string problem = valued->take(value, o); !problem.empty())
                return usage(problem);
            seedGiven = seedGiven || name == "--seed";
            dotsGiven = dotsGiven || name == "--dots";
            continue;
        }
        const auto flag = std::find_if(std::begin(Flags), std::end(Flags), [&](const Flag& f) {
            return name == f.name || (f.letter && name.size() == 2 && name[1] == f.letter);
        });
        if (flag == std::end(Flags))
            return usage(unknownOption(name));
        if (equals != std::string::npos)
            return usage(std::string(flag->name) + " takes no value, and was given " +
                         shown(arg.substr(equals + 1)));
        const std::string_view f = flag->name;
        o.frame.draw.marks = o.frame.draw.marks || f == "--marks";
        o.quiet = o.quiet || f == "--quiet";
        replace = replace || f == "--overwrite";
        keep = keep || f == "--no-overwrite";
        help = help || f == "--help";
        version = version || f == "--version";
    }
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
    o.overwrite = replace ? Overwrite::Replace : keep ? Overwrite::Keep : Overwrite::Ask;
    if (!o.frame.randomTile && seedGiven)
        return usage("--seed goes with --random-tile");
    if (!o.frame.randomTile && dotsGiven)
        return usage("--dots goes with --random-tile");
    const std::size_t tiles = o.frame.randomTile ? 0 : 1;
    const std::size_t names = o.positional.size();
    const std::string count = std::to_string(names) + (names == 1 ? " name" : " names");
    if (o.outDir.empty() && names != tiles + 2)
        return usage(std::string(tiles ? "expected TILE MASK OUT" : "expected MASK OUT") +
                     (names ? ", and " + count + " were given" : ", and no names were given"));
    if (!o.outDir.empty() && names < tiles + 1)
        return usage(tiles ? "expected TILE and at least one MASK with --out-dir"
                           : "expected at least one MASK with --out-dir");
    const std::size_t inputs = o.outDir.empty() ? names - 1 : names;
    if (std::count(o.positional.begin(), o.positional.begin() + std::ptrdiff_t(inputs), "-") > 1)
        return usage("only one input can be read from standard input");
    return line;
}

namespace {

/// Extensions of picture and video formats that the renderer reads or knows but does not
/// write: a file named so would hold something else than its name says.
const char* const ForeignPictures[] = {
    "jpg", "jpeg", "jpe", "jfif", "jif",  "jp2",  "j2k",  "jpf",  "jpx", "jxl",  "jxr",
    "tif", "tiff", "gif", "webp", "avif", "heic", "heif", "ico",  "cur", "tga",  "icb",
    "vda", "vst",  "pcx", "xpm",  "xbm",  "xwd",  "pbm",  "pgm",  "pnm", "pfm",  "sgi",
    "rgb", "rgba", "ras", "sun",  "exr",  "hdr",  "psd",  "xcf",  "svg", "svgz", "eps",
    "ps",  "pdf",  "dds", "qoi",  "apng", "mng",  "jng",  "wbmp", "emf", "wmf",  "raw",
    "dng", "cr2",  "nef", "mp4",  "m4v",  "mkv",  "webm", "avi",  "mov", "wmv",  "flv",
    "mpg", "mpeg", "ts",  "m2ts", "ogv",  "3gp",  "yuv",  "nut",
};

} // namespace

voxarel::Result<voxarel::Format> formatOfOutput(const std::string& out,
                                                std::optional<voxarel::Format> given) {
    if (const voxarel::FormatInfo* format = voxarel::formatOfExtension(out))
        return format->format;
    const std::string extension = voxarel::asciiLowercase(voxarel::utf8(fs::path(out).extension()));
    if (extension.size() > 1 &&
        std::any_of(std::begin(ForeignPictures), std::end(ForeignPictures),
                    [&](const char* e) { return extension == "." + std::string(e); }))
        return voxarel::Result<voxarel::Format>::failure(
            "cannot write " + voxarel::quoted(out) + ": " +
            voxarel::printable(voxarel::utf8(fs::path(out).extension())) +
            " is not a format voxarel-render writes; name the file .bmp, .png, .ppm, .pam or "
            ".y4m, or give no extension and --format");
    return given.value_or(voxarel::Format::Bmp);
}
