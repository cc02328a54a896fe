#pragma once

#include <string>

/// True when a question can be put to the user: standard input and standard error are both a
/// terminal.
bool canAskUser();

/**
 * Puts the question on standard error and reads the answer, one line, from standard input:
 * true for "y" or "yes" in any case. The end of the input, or any other answer, is no.
 */
bool userAgrees(const std::string& question);
