// voxarel-render: draws stereograms from the command line with the same job as the program.

#include "DrawSettings.h"
#include "FileSystem.h"
#include "Formats.h"
#include "FrameRender.h"
#include "OutOfMemory.h"
#include "Terminal.h"
#include "Text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char* const Usage =
    "Usage:\n"
    "  voxarel-render [OPTIONS] TILE MASK OUT\n"
    "  voxarel-render [OPTIONS] --out-dir DIR TILE MASK...\n"
    "  voxarel-render [OPTIONS] --random-tile WxH [--seed N] MASK OUT\n"
    "  voxarel-render [OPTIONS] --random-tile WxH [--seed N] --out-dir DIR MASK...\n"
    "\n"
    "Draws a stereogram from a background tile (30 to 256 pixels wide) and a depth mask\n"
    "(black is far, white is near). Pictures are read by their contents: BMP, PNG, or binary\n"
    "Netpbm (PBM, PGM, PPM, PAM); '-' reads standard input. OUT's extension picks the\n"
    "format written: .bmp (24-bit), .png, .ppm, .pam or .y4m; any other name is written in\n"
    "--format's format. '-' (or /dev/stdout) writes to standard output.\n"
    "\n"
    "A MASK may be a depth video: a YUV4MPEG2 stream (its luma is the depth) or Netpbm\n"
    "images back to back, as ffmpeg writes them to a pipe. Every frame is drawn as its own\n"
    "picture and written to a .y4m, .ppm or .pam stream, or to a file a frame when OUT has a\n"
    "number in its name (out%04d.png: out0001.png, out0002.png, ...); write %% for a '%'.\n"
    "Named pipes are read and written as they come, and so are devices such as /dev/null.\n"
    "\n"
    "  --level N          3D-volume level, 1 (most convex) to 10 (flattest); default 3\n"
    "  --marks            draw the two convergence marks near the bottom edge\n"
    "  --reduce WxH       reduce a mask that does not fit a screen of W x H pixels\n"
    "  --quiet            no progress line\n"
    "  --out-dir DIR      write DIR/<mask name>.<format> for each MASK\n"
    "  --format F         bmp, png, ppm, pam or y4m: the format for --out-dir, for '-', and\n"
    "                     for an OUT whose extension names none; bmp by default\n"
    "  --random-tile WxH  a tile of random dots, W from 30 to 256, instead of TILE\n"
    "  --seed N           the random tile's dots; the same seed gives the same picture\n"
    "  --dots D           fresh (each frame its own random dots; the default) or static\n"
    "  --chroma C         colour of a Y4M output: 444 (the default), 420 or mono\n"
    "  --fps N[:D]        frames a second of a Y4M output whose input states none; 25\n"
    "  --start-number N   the number of the first file a frame; 1 by default\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "  --                 what follows is a file name, even if it starts with '-'\n"
    "\n"
    "Exit status: 0 when every picture was written (or the reader of standard output\n"
    "stopped reading), 1 when an input was refused or a file could not be read or written,\n"
    "2 for a usage error.\n";

struct Options {
    FrameSettings frame; ///< what every frame is drawn with
    bool quiet = false;
    std::string outDir;
    const voxarel::FormatInfo* format = nullptr; ///< --format's

    bool videoOptions = false; ///< --chroma or --fps given
    bool startGiven = false;
    std::vector<std::string> positional;
};

/// One line on stderr. Every message goes through printable(), so that no name or argument
/// can send the terminal control bytes, whatever built the message.
void complain(const std::string& text) {
    std::fprintf(stderr, "voxarel-render: %s\n", voxarel::printable(text).c_str());
}

/// Writes the text to standard output; the exit status, 1 when the system refused.
int print(const std::string& text) {
    errno = 0;
    int error = 0;
    if (std::fputs(text.c_str(), stdout) == EOF)
        error = errno ? errno : EIO;
    if (std::fflush(stdout) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error == 0)
        return ExitOk;
    complain("Cannot write to standard output: " + voxarel::systemReason(error) + ".");
    return ExitFailed;
}

int usageError(const std::string& problem) {
    complain(problem);
    std::fputs(Usage, stderr);
    return ExitUsage;
}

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

/// Parses the arguments; returns an exit status when the program should stop at once.
std::optional<int> parse(int argc, char** argv, Options& o) {
    CLI::App app("Draws single-image stereograms", "voxarel-render");
    app.set_help_flag();
    bool help = false, version = false;
    std::string level, reduce, format, randomTile, seed, dots, chroma, fps, start;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_option("--level", level)
        ->check(
            [](const std::string& v) {
                return voxarel::levelNamed(v) ? std::string()
                                              : "the level must be a whole number from 1 to 10, "
                                                "not \"" +
                                                    v + "\"";
            },
            "1 to 10");
    app.add_flag("--marks", o.frame.draw.marks);
    app.add_option("--reduce", reduce)
        ->check(
            [](const std::string& v) {
                return sizeNamed(v) ? std::string()
                                    : "--reduce needs a screen size such as 1920x1080";
            },
            "WxH");
    app.add_flag("--quiet", o.quiet);
    app.add_option("--out-dir", o.outDir)
        ->check([](const std::string& v) { return v.empty() ? "--out-dir needs a folder" : ""; },
                "DIR");
    app.add_option("--format", format)
        ->check(
            [](const std::string& v) {
                return voxarel::formatNamed(v)
                           ? std::string()
                           : "the format must be bmp, png, ppm, pam or y4m, not \"" + v + "\"";
            },
            "F");
    app.add_option("--random-tile", randomTile)
        ->check(
            [](const std::string& v) {
                const auto size = sizeNamed(v);
                return size && size->width >= 30 && size->width <= 256
                           ? std::string()
                           : "--random-tile needs a size such as 128x128, 30 to 256 wide";
            },
            "WxH");
    app.add_option("--seed", seed)
        ->check(
            [](const std::string& v) {
                return seedNamed(v) ? std::string()
                                    : "the seed must be a whole number from 0 to "
                                      "18446744073709551615, not \"" +
                                          v + "\"";
            },
            "N");
    app.add_option("--dots", dots)
        ->check(
            [](const std::string& v) {
                return v == "fresh" || v == "static"
                           ? std::string()
                           : "--dots must be fresh or static, not \"" + v + "\"";
            },
            "D");
    app.add_option("--chroma", chroma)
        ->check(
            [](const std::string& v) {
                return voxarel::chromaNamed(v)
                           ? std::string()
                           : "--chroma must be 444, 420 or mono, not \"" + v + "\"";
            },
            "C");
    app.add_option("--fps", fps)
        ->check(
            [](const std::string& v) {
                return rateNamed(v)
                           ? std::string()
                           : "--fps needs a frame rate such as 25 or 30000:1001, not \"" + v + "\"";
            },
            "N[:D]");
    app.add_option("--start-number", start)
        ->check(
            [](const std::string& v) {
                return startNamed(v) ? std::string()
                                     : "--start-number must be a whole number from 0 to "
                                       "999999999, not \"" +
                                           v + "\"";
            },
            "N");
    app.add_option("files", o.positional);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    if (help)
        return print(Usage);
    if (version)
        return print(std::string("voxarel-render ") + VOXAREL_VERSION + "\n");
    if (!level.empty())
        o.frame.draw.level = *voxarel::levelNamed(level);
    if (!reduce.empty())
        o.frame.reduce = sizeNamed(reduce);
    if (!format.empty())
        o.format = voxarel::formatNamed(format);
    if (!seed.empty())
        o.frame.seed = *seedNamed(seed);
    if (!dots.empty())
        o.frame.dots = dots == "static" ? Dots::Static : Dots::Fresh;
    if (!chroma.empty())
        o.frame.chroma = *voxarel::chromaNamed(chroma);
    if (!fps.empty())
        o.frame.fps = *rateNamed(fps);
    if (!start.empty())
        o.frame.startNumber = *startNamed(start);
    o.videoOptions = !chroma.empty() || !fps.empty();
    o.startGiven = !start.empty();
    if (!randomTile.empty())
        o.frame.randomTile = sizeNamed(randomTile);
    else if (app.count("--seed"))
        return usageError("--seed goes with --random-tile");
    else if (app.count("--dots"))
        return usageError("--dots goes with --random-tile");
    const std::size_t tiles = o.frame.randomTile ? 0 : 1;
    if (o.outDir.empty() && o.positional.size() != tiles + 2)
        return usageError(tiles ? "expected TILE MASK OUT" : "expected MASK OUT");
    if (!o.outDir.empty() && o.positional.size() < tiles + 1)
        return usageError(tiles ? "expected TILE and at least one MASK"
                                : "expected at least one MASK");
    const std::size_t inputs = o.outDir.empty() ? o.positional.size() - 1 : o.positional.size();
    if (std::count(o.positional.begin(), o.positional.begin() + std::ptrdiff_t(inputs), "-") > 1)
        return usageError("only one input can be read from standard input");
    return std::nullopt;
}

/// The name with each "%%" made a single '%'.
std::string withPercentSigns(const std::string& name) {
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        plain.push_back(name[i]);
        if (name[i] == '%' && i + 1 < name.size() && name[i + 1] == '%')
            ++i;
    }
    return plain;
}

/// True when writing out would replace the input (named, or "-" for standard input).
bool sameFile(const std::string& out, const std::string& input) {
    if (writesStandardOutput(out))
        return false;
    // Standard input may be open on the very file named as the output, or OUT be /dev/stdin.
    if (input == "-")
        return voxarel::filesystem::isStandardInput(fs::path(out));
    std::error_code ec;
    return fs::equivalent(fs::path(out), fs::path(input), ec) && !ec;
}

std::string overwritesInput(const std::string& out, const std::string& input) {
    return "Cannot write " + voxarel::quoted(out) + ": it is the input picture " +
           voxarel::quoted(input) + ".";
}

/// Draws the stereograms of one mask (a picture or a depth video) and writes them.
int render(const Options& o, const std::string& tile, const std::string& mask,
           const FrameDestination& destination, const std::string& label) {
    switch (renderFrames(o.frame, tile, mask, destination, label, complain)) {
    case RenderEnd::Written:
        return ExitOk;
    case RenderEnd::TooManyFrames:
        return ExitUsage;
    case RenderEnd::Failed:
        break;
    }
    return ExitFailed;
}

int run(int argc, char** argv) {
    Options o;
    if (const auto status = parse(argc, argv, o))
        return *status;
    ignoreBrokenPipes();
    // A signal that ends the renderer, or the file size limit, leaves no temporary file.
    const voxarel::filesystem::SignalCleanup removeTemporariesOnSignals;
    o.frame.showProgress = !o.quiet && isTerminal(stderr);
    const std::string tile = o.frame.randomTile ? std::string() : o.positional.front();
    const auto firstMask = o.positional.begin() + (o.frame.randomTile ? 0 : 1);
    if (o.outDir.empty()) {
        const std::string& mask = *firstMask;
        // A '%' in a file name starts a frame number, as in ffmpeg's names; "%%" is a '%'.
        std::string out = o.positional.back();
        std::optional<voxarel::NumberedName> numbered;
        if (!writesStandardOutput(out)) {
            voxarel::Result<std::optional<voxarel::NumberedName>> read =
                voxarel::NumberedName::read(out);
            if (!read)
                return usageError("the name " + voxarel::quoted(out) +
                                  " cannot number frames: " + read.error());
            numbered = *read;
            if (!numbered)
                out = withPercentSigns(out);
        }
        for (const std::string& input : {tile, mask})
            if (!input.empty() && !numbered && sameFile(out, input)) {
                complain(overwritesInput(out, input));
                return ExitFailed;
            }
        // OUT's extension names the format; any other name, and '-', take --format's.
        FrameDestination destination;
        destination.out = out;
        const voxarel::FormatInfo* named = out == "-" ? nullptr : voxarel::formatOfExtension(out);
        destination.format = (named      ? named
                              : o.format ? o.format
                                         : &voxarel::formatInfo(voxarel::Format::Bmp))
                                 ->format;
        destination.numbered = numbered;
        if (o.videoOptions && destination.format != voxarel::Format::Y4m)
            return usageError("--chroma and --fps go with a Y4M output");
        if (o.startGiven && !destination.numbered)
            return usageError("--start-number goes with an OUT that has a number in its name, "
                              "such as out%04d.png");
        destination.refuseName = [tile, mask](const std::string& name) {
            for (const std::string& input : {tile, mask})
                if (!input.empty() && sameFile(name, input))
                    return overwritesInput(name, input);
            return std::string();
        };
        return render(o, tile, mask, destination,
                      voxarel::printable(voxarel::utf8(fs::path(mask).filename())));
    }

    const voxarel::FormatInfo& format =
        o.format ? *o.format : voxarel::formatInfo(voxarel::Format::Bmp);
    if (o.videoOptions && format.format != voxarel::Format::Y4m)
        return usageError("--chroma and --fps go with a Y4M output");
    if (o.startGiven)
        return usageError("--start-number goes with an OUT that has a number in its name, "
                          "such as out%04d.png");
    const std::vector<std::string> masks(firstMask, o.positional.end());
    const auto outputOf = [&](const std::string& mask) {
        const fs::path name = mask == "-" ? fs::path("stdin") : fs::path(mask).stem();
        return voxarel::utf8(fs::path(o.outDir) / name) + format.extension;
    };
    // Nothing is written when any output would replace an input of the batch.
    for (const std::string& mask : masks) {
        std::vector<std::string> inputs = masks;
        if (!tile.empty())
            inputs.push_back(tile);
        for (const std::string& input : inputs)
            if (sameFile(outputOf(mask), input)) {
                complain(overwritesInput(outputOf(mask), input));
                return ExitFailed;
            }
    }
    bool allWritten = true;
    bool usage = false; // a video for a format that holds one picture
    std::set<std::string> written;
    const std::size_t count = masks.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& mask = masks[i];
        const std::string out = outputOf(mask);
        // Two masks of the same name from different folders would share one output.
        const std::string key = voxarel::utf8(fs::path(out).lexically_normal());
        if (written.count(key)) {
            complain("Cannot write " + voxarel::quoted(out) + " for " + voxarel::quoted(mask) +
                     ": another mask of this run was written there.");
            allWritten = false;
            continue;
        }
        const std::string label = std::to_string(i + 1) + "/" + std::to_string(count) + " " +
                                  voxarel::printable(voxarel::utf8(fs::path(mask).filename()));
        FrameDestination destination;
        destination.out = out;
        destination.format = format.format;
        destination.inFolder = true;
        const int status = render(o, tile, mask, destination, label);
        const bool ok = status == ExitOk;
        usage = usage || status == ExitUsage;
        if (ok)
            written.insert(key);
        allWritten = ok && allWritten;
    }
    return allWritten ? ExitOk : usage ? ExitUsage : ExitFailed;
}

} // namespace

int main(int argc, char** argv) {
    // The job turns running out of memory into its own refusal; this is for what runs around
    // it (the arguments, the output's set-up), so that nothing ends the process unannounced.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc& failure) {
        complain(voxarel::notEnoughMemory(failure));
    } catch (const std::exception& failure) {
        complain(failure.what());
    }
    return ExitFailed;
}
