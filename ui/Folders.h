#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

/**
 * The folders and files the directory tree and the file list show, read with the standard
 * library so that every name the system can store is kept as its own bytes: Qt's listing
 * leaves out names that are not UTF-8 (a cp1251 or KOI8-R name from an old archive) and does
 * not give them back intact.
 */

/// An entry of a folder: its name as the system stores it, and as the windows show it.
struct FolderEntry {
    std::filesystem::path name;
    QString shown;
};

enum class EntryKind {
    Files,  ///< regular files, or links to them
    Folders ///< folders, or links to them
};

/// The entries of one kind in folder, hidden and system entries left out, sorted by their
/// shown names regardless of case. Empty when the folder cannot be read; an entry whose
/// type cannot be read is left out.
std::vector<FolderEntry> folderEntries(const std::filesystem::path& folder, EntryKind kind);

/// path made absolute against the current directory, "." and ".." taken away by name, with
/// no separator at the end (unless it is a root).
std::filesystem::path absoluteFolder(const std::filesystem::path& path);

/// Makes folder the current directory when it is a folder that can be listed and entered;
/// otherwise changes nothing and gives the reason ("Permission denied").
std::string enterFolder(const std::filesystem::path& folder);

/// The message for an open folder that is no longer there (deleted, moved away, or its name
/// taken by a file); empty while it is there.
std::string goneFolderMessage(const std::filesystem::path& folder);
