#pragma once

#include <cstdio>

/// True when the stream is a terminal, where a progress bar can redraw itself.
bool isTerminal(std::FILE* stream);

/// Lets a write to a closed pipe fail with a reason instead of ending the process.
void ignoreBrokenPipes();

/// Gives standard input, output and error that the caller closed (<&-, >&-) a stand-in that
/// fails every read or write, so that no file the program opens takes their place: the tile
/// would otherwise be read again as standard input, and messages written into an output.
void holdClosedStandardStreams();
