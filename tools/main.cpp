// voxarel-render: draws stereograms from the command line with the same job as the program.

#include "BatchHost.h"
#include "FileSystem.h"
#include "GenerationJob.h"
#include "InputPictures.h"
#include "JobSteps.h"
#include "OutOfMemory.h"
#include "OutputPictures.h"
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
    "format written: .bmp (24-bit), .png, .ppm or .pam; any other name is written in\n"
    "--format's format. '-' (or /dev/stdout) writes to standard output.\n"
    "\n"
    "  --level N          3D-volume level, 1 (most convex) to 10 (flattest); default 3\n"
    "  --marks            draw the two convergence marks near the bottom edge\n"
    "  --reduce WxH       reduce a mask that does not fit a screen of W x H pixels\n"
    "  --quiet            no progress bar\n"
    "  --out-dir DIR      write DIR/<mask name>.<format> for each MASK\n"
    "  --format F         bmp, png, ppm or pam: the format for --out-dir, for '-', and for\n"
    "                     an OUT whose extension names none; bmp by default\n"
    "  --random-tile WxH  a tile of random dots, W from 30 to 256, instead of TILE\n"
    "  --seed N           the random tile's dots; the same seed gives the same picture\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "  --                 what follows is a file name, even if it starts with '-'\n"
    "\n"
    "Exit status: 0 when every picture was written, 1 when an input was refused or a file\n"
    "could not be read or written, 2 for a usage error.\n";

/// The seed of the random tile when none is given: the same command, the same picture.
constexpr std::uint64_t DefaultSeed = 20261215;

struct Options {
    std::string level = "3";
    bool marks = false;
    std::optional<voxarel::Size> reduce;
    bool quiet = false;
    std::string outDir;
    std::optional<OutputFormat> format;
    std::optional<voxarel::Size> randomTile;
    std::uint64_t seed = DefaultSeed;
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

/// Parses the arguments; returns an exit status when the program should stop at once.
std::optional<int> parse(int argc, char** argv, Options& o) {
    CLI::App app("Draws single-image stereograms", "voxarel-render");
    app.set_help_flag();
    bool help = false, version = false;
    std::string reduce, format, randomTile, seed;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_option("--level", o.level)
        ->check(
            [](const std::string& v) {
                return voxarel::parseLevel(v) ? std::string()
                                              : "the level must be a whole number from 1 to 10, "
                                                "not \"" +
                                                    v + "\"";
            },
            "1 to 10");
    app.add_flag("--marks", o.marks);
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
                return formatNamed(v)
                           ? std::string()
                           : "the format must be bmp, png, ppm or pam, not \"" + v + "\"";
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
    if (!reduce.empty())
        o.reduce = sizeNamed(reduce);
    if (!format.empty())
        o.format = formatNamed(format);
    if (!seed.empty())
        o.seed = *seedNamed(seed);
    if (!randomTile.empty())
        o.randomTile = sizeNamed(randomTile);
    else if (app.count("--seed"))
        return usageError("--seed goes with --random-tile");
    const std::size_t tiles = o.randomTile ? 0 : 1;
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

/// '-', or a name of standard output itself (/dev/stdout and the like), which is written to
/// as it is and never replaced.
bool writesStandardOutput(const std::string& out) {
    return out == "-" || voxarel::filesystem::namesStandardOutput(out);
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

/// Draws one stereogram and writes it; prints one line on failure.
bool render(const Options& o, const std::string& tile, const std::string& mask,
            const std::string& out, OutputFormat format, bool showProgress,
            const std::string& label) {
    const auto open = [&out]() -> voxarel::Result<std::unique_ptr<Output>> {
        if (writesStandardOutput(out))
            return Output::toStandardOutput();
        return Output::toFile(out);
    };
    BatchHost host(o.reduce.value_or(voxarel::Size{}), showProgress, label,
                   EncodingStream::make(format, open));
    voxarel::JobRequest request;
    request.tilePath = tile;
    request.maskPath = mask;
    request.levelText = o.level;
    request.reduce = o.reduce.has_value();
    request.marks = o.marks;
    if (o.randomTile) {
        const voxarel::Size size = *o.randomTile;
        const std::uint64_t seed = o.seed;
        request.openTile = [size, seed](const fs::path&) {
            return voxarel::Result<voxarel::PictureReaderPtr>(
                randomTile(int(size.width), int(size.height), seed));
        };
    } else {
        request.openTile = [](const fs::path& p) { return openInputPicture(voxarel::utf8(p)); };
    }
    request.openMask = [](const fs::path& p) { return openInputPicture(voxarel::utf8(p)); };
    voxarel::GenerationJob job;
    const voxarel::JobOutcome outcome = job.run(request, host);
    if (outcome.status != voxarel::JobStatus::Completed) {
        host.hideProgress();
        complain(outcome.message);
        return false;
    }
    if (const std::string error = host.commit(); !error.empty()) {
        complain(error);
        return false;
    }
    return true;
}

int run(int argc, char** argv) {
    Options o;
    if (const auto status = parse(argc, argv, o))
        return *status;
    ignoreBrokenPipes();
    // A signal that ends the renderer, or the file size limit, leaves no temporary file.
    const voxarel::filesystem::SignalCleanup removeTemporariesOnSignals;
    const bool showProgress = !o.quiet && isTerminal(stderr);
    const std::string tile = o.randomTile ? std::string() : o.positional.front();
    const auto firstMask = o.positional.begin() + (o.randomTile ? 0 : 1);
    if (o.outDir.empty()) {
        const std::string& mask = *firstMask;
        const std::string& out = o.positional.back();
        for (const std::string& input : {tile, mask})
            if (!input.empty() && sameFile(out, input)) {
                complain(overwritesInput(out, input));
                return ExitFailed;
            }
        // OUT's extension names the format; any other name, and '-', take --format's.
        const OutputFormat format = (out == "-" ? std::nullopt : formatOfExtension(out))
                                        .value_or(o.format.value_or(OutputFormat::Bmp));
        return render(o, tile, mask, out, format, showProgress,
                      voxarel::printable(voxarel::utf8(fs::path(mask).filename())))
                   ? ExitOk
                   : ExitFailed;
    }

    const OutputFormat format = o.format.value_or(OutputFormat::Bmp);
    const std::vector<std::string> masks(firstMask, o.positional.end());
    const auto outputOf = [&](const std::string& mask) {
        const fs::path name = mask == "-" ? fs::path("stdin") : fs::path(mask).stem();
        return voxarel::utf8(fs::path(o.outDir) / name) + extensionOf(format);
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
        const bool ok = render(o, tile, mask, out, format, showProgress, label);
        if (ok)
            written.insert(key);
        allWritten = ok && allWritten;
    }
    return allWritten ? ExitOk : ExitFailed;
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
