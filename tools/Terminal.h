#pragma once

#include <cstdio>

/// True when the stream is a terminal, where a progress bar can redraw itself.
bool isTerminal(std::FILE* stream);

/// Lets a write to a closed pipe fail with a reason instead of ending the process.
void ignoreBrokenPipes();
