// voxarel-reveal: shows the depth hidden in a single-image stereogram, ours or another
// generator's, as a grey picture of the stereogram's size (white nearest).

#include "Reveal.h"
#include "Arguments.h"
#include "DepthPeriods.h"
#include "FileSystem.h"
#include "Formats.h"
#include "OutOfMemory.h"
#include "Output.h"
#include "OutputFormat.h"
#include "Overwrite.h"
#include "Prompt.h"
#include "Terminal.h"
#include "Text.h"
#include "Voice.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace voxarel;

namespace {

/// The reveal holds about 25 bytes a pixel: pictures larger than this (8192 x 8192) are
/// refused before their pixels are read.
constexpr std::int64_t LargestPicture = std::int64_t(1) << 26;

// The rule in numbers, for --planes 79,100: period 79 reads as 255, period 100 as 0, and period 90
// as 255 * 10 / 21, about 121. The options are listed by hand, so a change to Specs or
// readCommandLine needs one here too.
const char* const HelpText =
    "Usage: voxarel-reveal [OPTIONS] STEREOGRAM OUT\n"
    "\n"
    "Shows the depth hidden in a single-image stereogram, ours or another\n"
    "generator's: for every pixel, the period at which the picture repeats around\n"
    "it, as a grey picture of the stereogram's size, white nearest. A period p\n"
    "reads as the depth 255 (FAR - p) / (FAR - NEAR), the rule of Voxarel's linked\n"
    "drawing method, so that a linked picture's depth lies over its mask. Places\n"
    "only one eye can see (beside the edges of near surfaces) are given to the\n"
    "surface behind them.\n"
    "\n"
    "STEREOGRAM is read by its contents: BMP, PNG, or binary Netpbm (PBM, PGM, PPM,\n"
    "PAM); '-' reads standard input. OUT's extension picks the format written: .pgm\n"
    "(binary Netpbm) or .png (8-bit grey); a name without one, and '-' (standard\n"
    "output, when it is no terminal), take --format's, and other picture formats\n"
    "(.jpg, .bmp, .ppm, ...) are refused.\n"
    "\n"
    "  --planes NEAR,FAR    the periods, in pixels, of the nearest (white) and\n"
    "                       farthest (black) depths; by default the range the\n"
    "                       picture repeats at\n"
    "  --format F           pgm or png, for '-' and for an OUT without an\n"
    "                       extension; pgm by default\n"
    "  -y, --overwrite      replace an OUT that exists without asking\n"
    "  -n, --no-overwrite   never replace an OUT that exists\n"
    "                       (with neither, ask on a terminal and refuse elsewhere)\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "  --                   what follows is a file name, even if it starts with '-'\n"
    "\n"
    "Exit status: 0 when the depth was written (or the reader of standard output\n"
    "stopped reading), 1 when the picture was refused, OUT exists and may not be\n"
    "replaced, or a file could not be read or written, 2 for a usage error.\n"
    "\n"
    "See voxarel-reveal(1) for examples.\n";

// What the command line asks for, filled in by readCommandLine. The two names are set only when it
// returns Action::Reveal.
struct Options {
    // Empty when not given: run then has findPlanes look for them in the picture.
    std::optional<Planes> planes;
    // Only a fallback: an extension of OUT that names a written format wins over it.
    std::optional<Format> format;
    Overwrite overwrite = Overwrite::Ask;
    std::string in, out;
};

const Voice voice("voxarel-reveal");

// Used by run for refusals and by main for exceptions that leave run.
void complain(const std::string& text) {
    voice.complain(text);
}

/// The formats a depth map is written in, grey: "pgm" is binary Netpbm's grey form.
std::optional<Format> formatNamed(std::string name) {
    name = asciiLowercase(std::move(name));
    // The format alone does not make the file grey; run also sets the writer's grey option.
    if (name == "pgm")
        return Format::Ppm;
    if (name == "png")
        return Format::Png;
    return std::nullopt;
}

/// What OUT's extension may name: binary Netpbm's grey form, or PNG, written grey.
const OutputFormat Written[] = {{".pgm", Format::Ppm}, {".png", Format::Png}};

/// "79,100": two whole numbers, 1 <= NEAR <= FAR <= MaxPeriod.
std::optional<Planes> planesNamed(const std::string& text) {
    // The range is handed to numberPair, and the order is checked here: "100,79" is refused, while
    // "79,79" passes.
    const auto pair = numberPair(text, ",", 1, MaxPeriod);
    if (!pair || pair->first > pair->second)
        return std::nullopt;
    return Planes{int(pair->first), int(pair->second)};
}

// What run does after parsing. Only UsageError comes with a text; the others carry an empty one.
enum class Action { Reveal, Help, Version, UsageError };

// readCommandLine looks options up by these long names, so the spellings must agree. The letter is
// the short form, 0 where there is none. The two entries with a value description are those whose
// value is read below.
const OptionSpec Specs[] = {
    {"--planes", 0, "NEAR,FAR such as 79,100"},
    {"--format", 0, "pgm or png"},
    {"--overwrite", 'y'},
    {"--no-overwrite", 'n'},
    {"--help", 'h'},
    {"--version", 'V'},
};

/// Reads the arguments after the program's name: what to do, and the usage error if any.
std::pair<Action, std::string> readCommandLine(const std::vector<std::string>& args, Options& o) {
    const auto usage = [](std::string problem) {
        return std::pair{Action::UsageError, std::move(problem)};
    };
    const Arguments read = readArguments(args, Specs);
    if (!read.problem.empty())
        return usage(read.problem);
    // Values are checked before --help and --version are looked at, so a bad --planes is a usage
    // error even beside --help.
    for (const GivenOption& given : read.options) {
        if (given.name == "--planes") {
            o.planes = planesNamed(*given.value);
            if (!o.planes)
                return usage("--planes needs NEAR,FAR with 1 <= NEAR <= FAR <= " +
                             std::to_string(MaxPeriod) + ", such as 79,100, not " +
                             shown(*given.value));
        } else if (given.name == "--format") {
            o.format = formatNamed(*given.value);
            if (!o.format)
                return usage("the format must be pgm or png, not " + shown(*given.value));
        }
    }
    const bool help = read.has("--help"), version = read.has("--version"),
               replace = read.has("--overwrite"), keep = read.has("--no-overwrite");
    const std::vector<std::string>& names = read.names;
    // Help and version come before the checks of the overwrite options and the names, so that both
    // work without any file name.
    if (help)
        return {Action::Help, {}};
    if (version)
        return {Action::Version, {}};
    if (replace && keep)
        return usage("-y (--overwrite) and -n (--no-overwrite) contradict each other");
    o.overwrite = replace ? Overwrite::Replace : keep ? Overwrite::Keep : Overwrite::Ask;
    // The message counts what came: "no names were given", "1 name was given" or "3 names were
    // given".
    if (names.size() != 2)
        return usage("expected STEREOGRAM OUT, and " +
                     (names.empty()
                          ? std::string("no names were given")
                          : std::to_string(names.size()) +
                                (names.size() == 1 ? " name was" : " names were") + " given"));
    o.in = names[0];
    o.out = names[1];
    return {Action::Reveal, {}};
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
    // The limit is on the area, not on each side: 16384 x 4096 is exactly 2^26 pixels and passes.
    if (size.width * size.height > LargestPicture)
        return Result<Surface>::failure(cannot + "it is " + sizeText(size.width, size.height) +
                                        ", and voxarel-reveal reads pictures of up to 8192 x "
                                        "8192 pixels.");
    // Asks for all rows at once. The checks above keep the height within 2^26, so the cast to int
    // loses nothing.
    return (*reader)->readPixels(int(size.height));
}

/// The depth as a grey picture: each pixel's red, green and blue its depth.
Surface greyPicture(const DepthMap& depth) {
    // Rows are reached through row(y) on both sides, so nothing here relies on one row following
    // another in memory.
    Surface grey = Surface::allocate(depth.width(), depth.height());
    for (int y = 0; y < depth.height(); ++y) {
        const std::uint8_t* from = depth.row(y);
        Pixel* to = grey.row(y);
        for (int x = 0; x < depth.width(); ++x)
            to[x] = makePixel(from[x], from[x], from[x]);
    }
    return grey;
}

// Does the whole job and returns the exit status. Everything that can be refused from the names
// alone, and the question to the user, comes before the picture is read, so that no long work ends
// in a result that may not be written.
int run(int argc, char** argv) {
    Options o;
    const auto [action, problem] =
        readCommandLine(std::vector<std::string>(argv + 1, argv + argc), o);
    switch (action) {
    case Action::Help:
        return voice.print(HelpText);
    case Action::Version:
        return voice.print(voice.versionText());
    case Action::UsageError:
        return voice.usageError(problem);
    case Action::Reveal:
        break;
    }
    // A reader that goes away must show up as a failed write, which the tests near the end turn
    // into ExitOk.
    ignoreBrokenPipes();
    // Declared before the output, so it is destroyed after it and is in place for the output's
    // whole life.
    const filesystem::SignalCleanup removeTemporariesOnSignals;

    // Standard output has no extension to go by and replaces no file, so this branch checks only
    // for a terminal.
    const bool toStandardOutput = writesStandardOutput(o.out);
    Format format = o.format.value_or(Format::Ppm);
    if (toStandardOutput) {
        if (const std::string refusal = terminalRefusal(o.out, "> depth.png, | display");
            !refusal.empty()) {
            complain(refusal);
            return ExitFailed;
        }
    } else {
        // format goes in as the fallback and may come back changed: "--format pgm" with
        // "depth.png" gives PNG. An extension that is refused counts as a usage error, unlike the
        // failures after it.
        const Result<Format> named = outputFormatOf(o.out, Written, format, "voxarel-reveal");
        if (!named)
            return voice.usageError(named.error());
        format = *named;
        // Comes before the overwrite rules, so that not even -y lets the output replace the
        // stereogram.
        if (sameFile(o.out, o.in)) {
            complain("Cannot write " + shownName(o.out) + ": it is the stereogram " +
                     shownName(o.in) + ".");
            return ExitFailed;
        }
        // Standard input that carries a picture cannot carry an answer as well.
        const std::string refusal =
            overwriteRefusal(replacesAFile(o.out) ? std::vector{o.out} : std::vector<std::string>{},
                             o.overwrite, o.in != "-" && canAskUser(), userAgrees);
        if (!refusal.empty()) {
            complain(refusal);
            return ExitFailed;
        }
    }

    Result<Surface> picture = readStereogram(o.in);
    if (!picture) {
        complain(picture.error());
        return ExitFailed;
    }
    Planes planes;
    // Periods given by the user skip the search, and with it the refusal of a picture in which
    // findPlanes finds none.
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
    // Declared outside the block so that it outlives the depth map, which is freed at the block's
    // end, before writing starts.
    Surface grey;
    {
        const DepthMap depth = revealDepths(picture->view(), planes);
        // The stereogram is no longer needed once the depths are known. Dropping it before
        // greyPicture allocates keeps the three pictures from being in memory together.
        picture = Surface();
        grey = greyPicture(depth);
    }

    // Opened only now, so a picture that is refused never gets as far as an output. Every return
    // below destroys it.
    Result<std::unique_ptr<Output>> output = Output::named(o.out);
    if (!output) {
        complain(output.error());
        return ExitFailed;
    }
    WriterOptions options;
    // The surface has three equal channels; this has the writer store them as grey.
    options.grey = true;
    // A failed write leaves no file: the output is dropped without being finished.
    if (const Status written =
            writePicture(grey.view(), *formatInfo(format).writer(**output, options));
        !written) {
        // A reader of standard output that has gone wanted no more: not a failure.
        if (written.is(Fault::ReaderGone))
            return ExitOk;
        complain(written.message());
        return ExitFailed;
    }
    // Needed after the last write: an output dropped without it leaves no file. It returns the
    // error text, empty on success, so a failure may first appear here.
    if (const std::string finished = (*output)->finish(); !finished.empty()) {
        // The same rule as for the write above: a reader that has gone is no failure.
        if ((*output)->readerGone())
            return ExitOk;
        complain(finished);
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before run opens any file, since on POSIX systems a newly opened file takes the lowest
    // free descriptor, which could be that of a closed standard stream.
    holdClosedStandardStreams();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc& failure) {
        // std::bad_alloc derives from std::exception, so its handler must stand first. By now
        // run's locals are destroyed: the pictures' memory is free again, and an unfinished output
        // has been dropped.
        complain(notEnoughMemory(failure));
    } catch (const std::exception& failure) {
        complain(failure.what());
    }
    // Reached only from the two handlers, so an exception ends with the same status as a refused
    // picture.
    return ExitFailed;
}
