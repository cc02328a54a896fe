// voxarel-render: draws stereograms from the command line with the same job as the program.

#include "CommandLine.h"
#include "FileSystem.h"
#include "Formats.h"
#include "FrameRender.h"
#include "OutOfMemory.h"
#include "Overwrite.h"
#include "Prompt.h"
#include "Terminal.h"
#include "Text.h"
#include "Voice.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const Voice voice("voxarel-render");

void complain(const std::string& text) {
    voice.complain(text);
}

int usageError(const std::string& problem) {
    return voice.usageError(problem);
}

/// The name with each "%%" made a single '%'.
std::string withPercentSigns(const std::string& name) {
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        plain.push_back(name[i]);
        // The second sign of a pair is skipped once the first is copied: "a%%b" gives "a%b", "%%%"
        // gives "%%", and a lone '%' stays.
        if (name[i] == '%' && i + 1 < name.size() && name[i + 1] == '%')
            ++i;
    }
    return plain;
}

std::string overwritesInput(const std::string& out, const std::string& input) {
    return "Cannot write " + voxarel::quoted(out) + ": it is the input picture " +
           shownName(input) + ".";
}

/// Draws the stereograms of one mask (a picture or a depth video) and writes them.
int render(const Options& o, const std::string& tile, const std::string& mask,
           const FrameDestination& destination, const std::string& label) {
    switch (renderFrames(o.frame, tile, mask, destination, label, complain)) {
    case RenderEnd::Written:
        return ExitOk;
    case RenderEnd::TooManyFrames: // a usage error found in the mask, said as every other
        return voice.suggestHelp();
    case RenderEnd::Failed:
        break;
    }
    return ExitFailed;
}

/// The files of the run that exist already may be replaced: empty, or the line that says why
/// not. Asks the user when neither -y nor -n was given and there is a terminal to ask on.
std::string replaceRefusal(const Options& o, const std::vector<std::string>& existing) {
    // Standard input that carries a picture cannot carry an answer as well.
    const bool readsStandardInput =
        std::find(o.positional.begin(), o.positional.end(), "-") != o.positional.end();
    return overwriteRefusal(existing, o.overwrite, !readsStandardInput && canAskUser(), userAgrees);
}

int run(int argc, char** argv) {
    const CommandLine line = readCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.action) {
    case CommandLine::Action::Help:
        return voice.print(helpText());
    case CommandLine::Action::Version:
        return voice.print(voice.versionText());
    case CommandLine::Action::UsageError:
        return usageError(line.problem);
    case CommandLine::Action::Render:
        break;
    }
    Options o = line.options;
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
        // OUT's extension names the format; a name without one, and '-', take --format's.
        FrameDestination destination;
        destination.out = out;
        if (out == "-") {
            destination.format = o.format.value_or(voxarel::Format::Bmp);
        } else {
            const voxarel::Result<voxarel::Format> format = formatOfOutput(out, o.format);
            if (!format)
                return usageError(format.error());
            destination.format = *format;
        }
        destination.numbered = numbered;
        if (o.videoOptions && destination.format != voxarel::Format::Y4m)
            return usageError("--chroma and --fps go with a Y4M output");
        if (o.startGiven && !destination.numbered)
            return usageError("--start-number goes with an OUT that has a number in its name, "
                              "such as out%04d.png");
        if (const std::string refusal = terminalRefusal(out, "> out.png, | ffmpeg ...");
            !refusal.empty()) {
            complain(refusal);
            return ExitFailed;
        }
        for (const std::string& input : {tile, mask})
            if (!input.empty() && !numbered && sameFile(out, input)) {
                complain(overwritesInput(out, input));
                return ExitFailed;
            }
        // Every file that could be replaced is settled before anything is read.
        const std::vector<std::string> existing =
            numbered ? framesThatExist(*numbered, o.frame.startNumber)
                     : (replacesAFile(out) ? std::vector{out} : std::vector<std::string>{});
        if (const std::string refusal = replaceRefusal(o, existing); !refusal.empty()) {
            complain(refusal);
            return ExitFailed;
        }
        // A frame's file that appears while the frames are drawn is held to the same rule.
        const bool replaceAll = o.overwrite == Overwrite::Replace || !existing.empty();
        const Overwrite mode = o.overwrite;
        destination.refuseName = [tile, mask, replaceAll, mode](const std::string& name) {
            for (const std::string& input : {tile, mask})
                if (!input.empty() && sameFile(name, input))
                    return overwritesInput(name, input);
            if (!replaceAll && replacesAFile(name))
                return existsRefusal(name, mode);
            return std::string();
        };
        return render(o, tile, mask, destination,
                      voxarel::printable(voxarel::utf8(fs::path(mask).filename())));
    }

    const voxarel::Format format = o.format.value_or(voxarel::Format::Bmp);
    if (o.videoOptions && format != voxarel::Format::Y4m)
        return usageError("--chroma and --fps go with a Y4M output");
    if (o.startGiven)
        return usageError("--start-number goes with an OUT that has a number in its name, "
                          "such as out%04d.png");
    const std::vector<std::string> masks(firstMask, o.positional.end());
    const auto outputOf = [&](const std::string& mask) {
        const fs::path name = mask == "-" ? fs::path("stdin") : fs::path(mask).stem();
        return voxarel::utf8(fs::path(o.outDir) / name) + voxarel::formatInfo(format).extension;
    };
    // Nothing is written when any output would replace an input of the batch.
    std::vector<std::string> existing;
    for (const std::string& mask : masks) {
        std::vector<std::string> inputs = masks;
        if (!tile.empty())
            inputs.push_back(tile);
        for (const std::string& input : inputs)
            if (sameFile(outputOf(mask), input)) {
                complain(overwritesInput(outputOf(mask), input));
                return ExitFailed;
            }
        if (replacesAFile(outputOf(mask)) &&
            std::find(existing.begin(), existing.end(), outputOf(mask)) == existing.end())
            existing.push_back(outputOf(mask));
    }
    // Nor when an output exists and may not be replaced.
    if (const std::string refusal = replaceRefusal(o, existing); !refusal.empty()) {
        complain(refusal);
        return ExitFailed;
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
            complain("Cannot write " + voxarel::quoted(out) + " for " + shownName(mask) +
                     ": another mask of this run was written there.");
            allWritten = false;
            continue;
        }
        const std::string label = std::to_string(i + 1) + "/" + std::to_string(count) + " " +
                                  voxarel::printable(voxarel::utf8(fs::path(mask).filename()));
        FrameDestination destination;
        destination.out = out;
        destination.format = format;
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
    holdClosedStandardStreams();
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
