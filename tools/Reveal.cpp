// voxarel-reveal: shows the depth hidden in a single-image stereogram, ours or another
// generator's, as a grey picture of the stereogram's size (white nearest).

#include "Reveal.h"
#include "DepthPeriods.h"
#include "FileSystem.h"
#include "Formats.h"
#include "OutOfMemory.h"
#include "Output.h"
#include "PngEncoder.h"
#include "Terminal.h"
#include "Text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace voxarel;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

/// The reveal holds about 25 bytes a pixel: pictures larger than this (8192 x 8192) are
/// refused before their pixels are read.
constexpr std::int64_t LargestPicture = std::int64_t(1) << 26;

const char* const Usage =
    "Usage: voxarel-reveal [OPTIONS] STEREOGRAM OUT\n"
    "\n"
    "Shows the depth hidden in a single-image stereogram, ours or another generator's: for\n"
    "every pixel, the period at which the picture repeats around it, as a grey picture of the\n"
    "stereogram's size, white nearest. A period p reads as the depth 255 (FAR - p) / (FAR -\n"
    "NEAR), the rule of Voxarel's linked drawing method, so that a linked picture's depth\n"
    "lies over its mask. Places only one eye can see (beside the edges of near surfaces) are\n"
    "given to the surface behind them.\n"
    "\n"
    "STEREOGRAM is read by its contents: BMP, PNG, or binary Netpbm (PBM, PGM, PPM, PAM); '-'\n"
    "reads standard input. OUT's extension picks the format written: .pgm (binary Netpbm) or\n"
    ".png (8-bit grey); any other name, and '-' (standard output), take --format's.\n"
    "\n"
    "  --planes NEAR,FAR  the periods, in pixels, of the nearest (white) and farthest (black)\n"
    "                     depths; by default the range of periods the picture repeats at\n"
    "  --format F         pgm or png, for '-' and for an OUT of another extension; pgm by\n"
    "                     default\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "  --                 what follows is a file name, even if it starts with '-'\n"
    "\n"
    "Exit status: 0 when the depth was written, 1 when the picture was refused or a file\n"
    "could not be read or written, 2 for a usage error.\n";

enum class Format { Pgm, Png };

struct Options {
    std::optional<Planes> planes;
    std::optional<Format> format;
    std::string in, out;
};

void complain(const std::string& text) {
    std::fprintf(stderr, "voxarel-reveal: %s\n", printable(text).c_str());
}

int usageError(const std::string& problem) {
    complain(problem);
    std::fputs(Usage, stderr);
    return ExitUsage;
}

int print(const std::string& text) {
    errno = 0;
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        complain("Cannot write to standard output: " + systemReason(errno ? errno : EIO) + ".");
        return ExitFailed;
    }
    return ExitOk;
}

std::optional<Format> formatNamed(std::string name) {
    name = asciiLowercase(std::move(name));
    if (name == "pgm")
        return Format::Pgm;
    if (name == "png")
        return Format::Png;
    return std::nullopt;
}

/// "79,100": two whole numbers, 1 <= NEAR <= FAR <= MaxPeriod.
std::optional<Planes> planesNamed(const std::string& text) {
    const std::size_t comma = text.find(',');
    const auto number = [](const std::string& digits) -> int {
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::stoi(digits);
    };
    if (comma == std::string::npos)
        return std::nullopt;
    const Planes planes{number(text.substr(0, comma)), number(text.substr(comma + 1))};
    return planesAccepted(planes) ? std::optional<Planes>(planes) : std::nullopt;
}

/// A file as messages name it: quoted, or "standard input" for "-".
std::string shownName(const std::string& name) {
    return name == "-" ? std::string("standard input") : voxarel::quoted(fs::path(name));
}

bool writesStandardOutput(const std::string& out) {
    return out == "-" || filesystem::namesStandardOutput(out);
}

std::optional<int> parse(int argc, char** argv, Options& o) {
    CLI::App app("Shows the depth hidden in a single-image stereogram", "voxarel-reveal");
    app.set_help_flag();
    bool help = false, version = false;
    std::string planes, format;
    std::vector<std::string> files;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_option("--planes", planes)
        ->check(
            [](const std::string& v) {
                return planesNamed(v)
                           ? std::string()
                           : "--planes needs NEAR,FAR with 1 <= NEAR <= FAR <= " +
                                 std::to_string(MaxPeriod) + ", such as 79,100, not \"" + v + "\"";
            },
            "NEAR,FAR");
    app.add_option("--format", format)
        ->check(
            [](const std::string& v) {
                return formatNamed(v) ? std::string()
                                      : "the format must be pgm or png, not \"" + v + "\"";
            },
            "F");
    app.add_option("files", files);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    if (help)
        return print(Usage);
    if (version)
        return print(std::string("voxarel-reveal ") + VOXAREL_VERSION + "\n");
    if (files.size() != 2)
        return usageError("expected STEREOGRAM OUT");
    o.in = files[0];
    o.out = files[1];
    if (!planes.empty())
        o.planes = planesNamed(planes);
    if (!format.empty())
        o.format = formatNamed(format);
    return std::nullopt;
}

/// The stereogram's pixels, or why not; the one place pictures are opened.
Result<Surface> readStereogram(const std::string& name) {
    Result<PictureReaderPtr> reader = openPicture(name);
    if (!reader)
        return Result<Surface>::failure(reader.error());
    const Size size = (*reader)->size();
    const std::string cannot = "Cannot reveal the depth of " + shownName(name) + ": ";
    if (size.empty())
        return Result<Surface>::failure(cannot + "the picture is empty.");
    if (size.width * size.height > LargestPicture)
        return Result<Surface>::failure(cannot + "it is " + sizeText(size.width, size.height) +
                                        ", and voxarel-reveal reads pictures of up to 8192 x "
                                        "8192 pixels.");
    return (*reader)->readPixels(int(size.height));
}

/// The bytes of the depth map in a format.
class DepthWriter {
public:
    DepthWriter(Output& output, Format format, int width, int height)
        : output_(output), format_(format), width_(width), height_(height) {}

    bool write(const DepthMap& depth) {
        if (format_ == Format::Pgm) {
            const std::string header =
                "P5\n" + std::to_string(width_) + " " + std::to_string(height_) + "\n255\n";
            if (!output_.write(header.data(), header.size()))
                return false;
            for (int y = 0; y < height_; ++y)
                if (!output_.write(depth.row(y), std::size_t(width_)))
                    return false;
            return true;
        }
        PngEncoder png(
            width_, height_,
            [this](const void* bytes, std::size_t count) { return output_.write(bytes, count); },
            PngEncoder::Samples::Grey);
        if (!png.begin())
            return false;
        // Bands of rows, each a filter byte and the grey levels.
        const int band = std::max(1, int((std::size_t(4) << 20) / png.rowBytes()));
        std::vector<std::uint8_t> packed;
        for (int first = 0; first < height_; first += band) {
            const int count = std::min(band, height_ - first);
            packed.resize(png.rowBytes() * std::size_t(count));
            for (int i = 0; i < count; ++i) {
                std::uint8_t* row = packed.data() + png.rowBytes() * std::size_t(i);
                row[0] = 0;
                std::copy_n(depth.row(first + i), width_, row + 1);
            }
            if (!png.addPacked(packed.data(), first, count))
                return false;
        }
        return png.finish();
    }

private:
    Output& output_;
    Format format_;
    int width_, height_;
};

int run(int argc, char** argv) {
    Options o;
    if (const auto status = parse(argc, argv, o))
        return *status;
    ignoreBrokenPipes();
    const filesystem::SignalCleanup removeTemporariesOnSignals;

    const bool toStandardOutput = writesStandardOutput(o.out);
    Format format = o.format.value_or(Format::Pgm);
    if (!toStandardOutput) {
        const std::string extension = asciiLowercase(utf8(fs::path(o.out).extension()));
        if (const auto named = formatNamed(extension.empty() ? "" : extension.substr(1)))
            format = *named;
        std::error_code ec;
        const bool same = o.in == "-" ? filesystem::isStandardInput(fs::path(o.out))
                                      : fs::equivalent(fs::path(o.out), fs::path(o.in), ec) && !ec;
        if (same) {
            complain("Cannot write " + shownName(o.out) + ": it is the stereogram " +
                     shownName(o.in) + ".");
            return ExitFailed;
        }
    }

    Result<Surface> picture = readStereogram(o.in);
    if (!picture) {
        complain(picture.error());
        return ExitFailed;
    }
    Planes planes;
    if (o.planes) {
        planes = *o.planes;
    } else {
        const Result<Planes> found = findPlanes(picture->view());
        if (!found) {
            complain("Cannot reveal the depth of " + shownName(o.in) + ": " + found.error() + ".");
            return ExitFailed;
        }
        planes = *found;
    }
    DepthMap depth = revealDepths(picture->view(), planes);
    picture = Surface();

    Result<std::unique_ptr<Output>> output = [&]() -> Result<std::unique_ptr<Output>> {
        if (toStandardOutput)
            return Output::toStandardOutput();
        if (filesystem::isPipeOrDevice(o.out))
            return Output::toPipeOrDevice(o.out);
        return Output::toFile(o.out);
    }();
    if (!output) {
        complain(output.error());
        return ExitFailed;
    }
    DepthWriter writer(**output, format, depth.width(), depth.height());
    const bool written = writer.write(depth);
    const std::string finished = (*output)->finish();
    if (!finished.empty()) {
        // A reader of standard output that has gone wanted no more: not a failure.
        if ((*output)->readerGone())
            return ExitOk;
        complain(finished);
        return ExitFailed;
    }
    if (!written) {
        complain("Cannot write " +
                 (toStandardOutput ? std::string("standard output") : shownName(o.out)) + ".");
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc& failure) {
        complain(notEnoughMemory(failure));
    } catch (const std::exception& failure) {
        complain(failure.what());
    }
    return ExitFailed;
}
