#pragma once

#include <string>
#include <vector>

/**
 * The option among names that the user probably meant by a long option the program does not
 * know: one a typo or two away, or the first that starts with four or more of its characters.
 * Empty when none is close.
 */
std::string closestOption(const std::string& option, const std::vector<std::string>& names);
