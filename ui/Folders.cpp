#include "Folders.h"

#include "EngineBridge.h"
#include "FileSystem.h"
#include "Text.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

std::vector<FolderEntry> folderEntries(const fs::path& folder, EntryKind kind) {
    std::vector<FolderEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (voxarel::filesystem::isHidden(path))
            continue;
        // The status of what a link leads to: a dangling link, a pipe, a socket or a device
        // is neither a file nor a folder here.
        std::error_code statusError;
        const fs::file_status status = it->status(statusError);
        if (statusError)
            continue;
        const bool wanted =
            kind == EntryKind::Files ? fs::is_regular_file(status) : fs::is_directory(status);
        if (wanted)
            entries.push_back({path.filename(), shownName(path.filename())});
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        // Names that read the same regardless of case, or even the same, still have one order.
        if (const int c = a.shown.compare(b.shown, Qt::CaseInsensitive))
            return c < 0;
        if (const int c = a.shown.compare(b.shown, Qt::CaseSensitive))
            return c < 0;
        return a.name.native() < b.name.native();
    });
    return entries;
}

fs::path absoluteFolder(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path())
        absolute = absolute.parent_path();
    return absolute;
}

std::string enterFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (status.type() == fs::file_type::not_found)
        return "the folder does not exist";
    if (ec)
        return ec.message();
    if (!fs::is_directory(status))
        return "it is not a folder";
    // A folder that can be entered but not read would show an empty list as if it were empty.
    const fs::directory_iterator listing(folder, ec);
    if (ec)
        return ec.message();
    fs::current_path(folder, ec);
    if (ec)
        return ec.message();
    return {};
}

std::string goneFolderMessage(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    const char* why = nullptr;
    if (status.type() == fs::file_type::not_found)
        why = "it has been deleted, moved or renamed";
    else if (!ec && !fs::is_directory(status))
        why = "its name now belongs to a file";
    else
        return {}; // there, or out of reach for a reason that opening a file will give
    return "The folder " + voxarel::quoted(folder) + " is gone: " + why + ".";
}
