#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace voxarel {
class NumberedName;
}

/// What happens to an output file that exists already.
enum class Overwrite {
    Ask,     ///< ask on a terminal, refuse elsewhere (neither -y nor -n)
    Replace, ///< -y, --overwrite
    Keep,    ///< -n, --no-overwrite
};

/**
 * True when writing to name would replace a file that exists: a regular file, or a link that
 * leads to one. Standard output, pipes and devices are written to as they go, and replace
 * nothing; a folder is refused when it is written.
 */
bool replacesAFile(const std::string& name);

/**
 * The files that numbered frames from start on could replace: every file in the pattern's
 * folder that the pattern names with some number from start on. The number of frames is not
 * known before the input is read, so every such file counts.
 */
std::vector<std::string> framesThatExist(const voxarel::NumberedName& pattern, std::int64_t start);

/// Why an existing file may not be replaced, as the renderer says it without asking.
std::string existsRefusal(const std::string& name, Overwrite mode, std::size_t more = 0);

/**
 * Whether the existing files may be replaced: empty when they may (there are none, -y says
 * so, or the user answers yes), otherwise the line that says why not. With neither -y nor -n
 * the user is asked through ask, once for them all, when askable; elsewhere they are refused.
 */
std::string overwriteRefusal(const std::vector<std::string>& existing, Overwrite mode, bool askable,
                             const std::function<bool(const std::string&)>& ask);

/// True when writing out would replace the input (named, or "-" for standard input): standard
/// input may be open on the very file named as the output, or OUT be /dev/stdin.
bool sameFile(const std::string& out, const std::string& input);

/**
 * Why a picture may not go to out: empty, unless out is standard output and that is a
 * terminal. example is the redirection the line suggests ("> out.png, | ffmpeg ...").
 */
std::string terminalRefusal(const std::string& out, const std::string& example);
