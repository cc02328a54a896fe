#pragma once

#include "Formats.h"
#include "Result.h"

#include <span>
#include <string>

/// A format a program writes, and the extension that names it.
struct OutputFormat {
    const char* extension; ///< ".pgm"
    voxarel::Format format;
};

/**
 * The format an output file is written in: the one of written that its extension names, in
 * any case, or otherwise for a name without an extension or with one that names no picture
 * format ("out.backup"). The extension of a picture or video format that is not among written
 * (.jpg, .tif, .webp, or one that another of the programs writes) is refused, so that no file
 * holds something else than its name says; the message names program and lists what it writes.
 */
voxarel::Result<voxarel::Format> outputFormatOf(const std::string& out,
                                                std::span<const OutputFormat> written,
                                                voxarel::Format otherwise, const char* program);
