#pragma once

#include <QListWidget>

#include <filesystem>
#include <vector>

/**
 * A directory tree as a list: the root, each directory down to the open one, and the open
 * one's subdirectories, indented by depth. A double-click or Enter opens the highlighted
 * directory (a single click or the arrow keys only move the highlight); opening makes it
 * the process's current directory and emits changed(). Paths are kept as the system stores
 * them, so a directory whose name is not text opens like any other. A directory that cannot
 * be entered is reported through the standard error box with the system's reason, changes
 * nothing, and the highlight goes back to the open directory.
 */
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    /// The open directory, as an absolute path with '/' separators.
    QString directory() const;
    /// The open directory as the system names it.
    const std::filesystem::path& directoryPath() const { return directory_; }
    /// Opens path as if the user had; false (and reported) when it cannot be entered.
    bool openDirectory(const QString& path);
    bool openDirectoryPath(const std::filesystem::path& path);

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();
    void openItem(QListWidgetItem* item);

    std::filesystem::path directory_;
    std::vector<std::filesystem::path> paths_; ///< each row's directory
};
