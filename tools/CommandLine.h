#pragma once

#include "Formats.h"
#include "FrameRender.h"
#include "Overwrite.h"
#include "Result.h"

#include <optional>
#include <string>
#include <vector>

/// The renderer's options and file names, as read from its command line.
struct Options {
    FrameSettings frame; ///< what every frame is drawn with
    bool quiet = false;
    std::string outDir;
    std::optional<voxarel::Format> format; ///< --format's
    bool videoOptions = false;             ///< --chroma or --fps given
    bool startGiven = false;
    Overwrite overwrite = Overwrite::Ask;
    std::vector<std::string> positional;
};

/// What the command line asks for.
struct CommandLine {
    enum class Action { Render, Help, Version, UsageError };
    Action action = Action::Render;
    Options options;
    std::string problem; ///< the usage error, one line in the renderer's own words
};

/// Reads the arguments after the program's name.
CommandLine readCommandLine(const std::vector<std::string>& args);

/// The text of --help.
const std::string& helpText();

/**
 * The format an output file is written in: the one its extension names, or --format's (BMP
 * when none is given) for a name without an extension or with one that names no picture
 * format. An extension of a picture format the renderer does not write is refused, with a
 * message that lists the ones it does write.
 */
voxarel::Result<voxarel::Format> formatOfOutput(const std::string& out,
                                                std::optional<voxarel::Format> given);
