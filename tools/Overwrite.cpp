/*
 * Decides whether an output may take the place of what exists, and words the refusal when it may
 * not. Existing files are gathered first, by replacesAFile for one name or framesThatExist for a
 * numbered series, and overwriteRefusal weighs that list against the mode and, if need be, the
 * user's answer. In the functions that return a refusal as text, an empty string means go ahead,
 * where the caller's other checks agree. The answers hold for the moment of the call, and nothing
 * is created or changed here.
 */
#include "Overwrite.h"

#include "FileSystem.h"
#include "NumberedName.h"
#include "Output.h"
#include "Terminal.h"
#include "Text.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

/// 'name', as ffmpeg quotes a file it would replace, safe to print.
std::string singleQuoted(const std::string& name) {
    return "'" + voxarel::printable(name) + "'";
}

/// "File 'a.png' already exists" or "File 'a.png' and 3 more already exist".
std::string alreadyExist(const std::string& name, std::size_t more) {
    if (more == 0)
        return "File " + singleQuoted(name) + " already exists";
    return "File " + singleQuoted(name) + " and " + std::to_string(more) + " more already exist";
}

} // namespace

bool replacesAFile(const std::string& name) {
    if (name == "-" || voxarel::filesystem::namesStandardOutput(name))
        return false;
    std::error_code ec;
    // status() follows links. A missing file or an error yields a type that is not regular, so the
    // answer is false and nothing is thrown for it.
    return fs::is_regular_file(fs::status(fs::path(name), ec));
}

std::vector<std::string> framesThatExist(const voxarel::NumberedName& pattern, std::int64_t start) {
    // The pattern's parts on either side of the number, found around a number no name holds.
    const std::string probe = "987654321";
    const std::string sample = pattern(987654321);
#if defined(_WIN32)
    const std::size_t slash = sample.find_last_of("/\\:");
#else
    const std::size_t slash = sample.rfind('/');
#endif
    // The folder keeps its separator, so that folder + file is spelled as the pattern spells it. A
    // sample "frames/a987654321.png" splits into "frames/", "a" and ".png".
    const std::string folder = slash == std::string::npos ? "" : sample.substr(0, slash + 1);
    const std::string sampleFile = sample.substr(folder.size());
    const std::size_t at = sampleFile.rfind(probe);
    if (at == std::string::npos) // the number is in a folder's name: only the first is known
        return replacesAFile(pattern(start)) ? std::vector{pattern(start)}
                                             : std::vector<std::string>{};
    const std::string before = sampleFile.substr(0, at),
                      after = sampleFile.substr(at + probe.size());
    std::vector<std::string> found;
    std::error_code ec;
    // A folder that cannot be opened or read on sets ec and ends the loop, with the files found so
    // far.
    for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : fs::path(folder), ec), end;
         !ec && entry != end; entry.increment(ec)) {
        const std::string file = voxarel::utf8(entry->path().filename());
        // At least one character must stand between the two parts: with "a" and ".png", "a.png" is
        // skipped. The length test comes first because the offsets after it would otherwise wrap
        // below zero.
        if (file.size() <= before.size() + after.size() || file.rfind(before, 0) != 0 ||
            file.compare(file.size() - after.size(), after.size(), after) != 0)
            continue;
        const std::string digits =
            file.substr(before.size(), file.size() - before.size() - after.size());
        // Eighteen digits fit in 64 bits, so stoll cannot overflow; signs and spaces, which it
        // would accept, are ruled out here.
        if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::int64_t n = std::stoll(digits);
        const std::string name = folder + file;
        // Naming n again settles the padding: "a7.png" is not a frame of a pattern that writes 7
        // as "a007.png".
        if (n >= start && pattern(n) == name && replacesAFile(name))
            found.push_back(name);
    }
    // Directory order is unspecified; sorting makes the name shown in the message the same each
    // time.
    std::sort(found.begin(), found.end());
    return found;
}

std::string existsRefusal(const std::string& name, Overwrite mode, std::size_t more) {
    if (mode == Overwrite::Keep)
        return alreadyExist(name, more) + ", and -n (--no-overwrite) keeps " +
               (more ? "them." : "it.");
    return alreadyExist(name, more) + "; use -y (--overwrite) to replace " +
           (more ? "them." : "it.");
}

std::string overwriteRefusal(const std::vector<std::string>& existing, Overwrite mode, bool askable,
                             const std::function<bool(const std::string&)>& ask) {
    if (existing.empty() || mode == Overwrite::Replace)
        return {};
    const std::size_t more = existing.size() - 1;
    if (mode == Overwrite::Keep || !askable)
        return existsRefusal(existing.front(), mode, more);
    if (ask(alreadyExist(existing.front(), more) + ". Overwrite? [y/N] "))
        return {};
    return "Not overwriting " + singleQuoted(existing.front()) +
           (more ? " and " + std::to_string(more) + " more" : "") + "; nothing was written.";
}

bool sameFile(const std::string& out, const std::string& input) {
    if (voxarel::writesStandardOutput(out))
        return false;
    if (input == "-")
        return voxarel::filesystem::isStandardInput(fs::path(out));
    std::error_code ec;
    // Compares the files themselves, so another spelling or a link to the input matches too. An
    // output that does not exist yet cannot be the input.
    return fs::equivalent(fs::path(out), fs::path(input), ec) && !ec;
}

std::string terminalRefusal(const std::string& out, const std::string& example) {
    if (!voxarel::writesStandardOutput(out) || !isTerminal(stdout))
        return {};
    return "A picture is not written to a terminal: redirect standard output to a file or a "
           "pipe (" +
           example + "), or name a file instead of " + voxarel::quoted(out) + ".";
}
