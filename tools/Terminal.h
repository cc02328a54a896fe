#pragma once

#include "FileSystem.h"

/// True when the stream is a terminal, where a progress bar can redraw itself and a question
/// can be answered: the picture library's call, which differs between systems.
using voxarel::filesystem::isTerminal;

/// Lets a write to a closed pipe fail with a reason instead of ending the process.
void ignoreBrokenPipes();

/// Gives standard input, output and error that the caller closed (<&-, >&-) a stand-in that
/// fails every read or write, so that no file the program opens takes their place: the tile
/// would otherwise be read again as standard input, and messages written into an output.
void holdClosedStandardStreams();
