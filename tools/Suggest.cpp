/*
 * Scores every known name by its edit distance to the mistyped option and keeps the closest, with
 * a name that merely begins with the option as fallback.
 */
#include "Suggest.h"

#include <algorithm>
#include <string_view>

namespace {

/// How many single-character edits turn a into b.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    // A single row serves as the whole table: row[j] still holds the previous line's value until
    // it is overwritten, and diagonal saves the one that the next column needs.
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string closestOption(const std::string& option, const std::vector<std::string>& names) {
    if (option.rfind("--", 0) != 0)
        return {};
    std::string best;
    std::size_t bestDistance = 3; // a typo or two, not another word
    for (const std::string& name : names) {
        const std::size_t d = editDistance(option, name);
        const bool prefix = option.size() >= 4 && name.rfind(option, 0) == 0;
        // "--vers" is 3 edits from "--version", so only the prefix admits it; a later name at
        // distance 2 still replaces it.
        if (d < bestDistance || (prefix && best.empty())) {
            best = name;
            bestDistance = std::min(d, bestDistance);
        }
    }
    return best;
}
