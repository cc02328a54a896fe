#pragma once

#include <QListWidget>

#include <filesystem>
#include <vector>

/**
 * The plain files of a directory whose names match a wildcard ("*.bmp"), case-insensitively,
 * hidden and system files and directories left out, sorted by name. Each file's path is kept
 * as the system stores it, whether or not its name is text; the list shows a byte that is
 * not UTF-8, a control character and a bidirectional control as U+FFFD (see shownName()).
 * Emits fileClicked() on every selection the user makes with the mouse or the keys, never for
 * changes the program makes. A directory that has gone since it was listed is noticed when
 * the user next clicks or types in the list: the list is emptied and the standard error box
 * says so, once.
 */
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    void setMask(const QString& mask);
    /// Shows the matching files of path; reads the directory again only when it changed.
    void setDirectory(const QString& path);
    void setDirectoryPath(const std::filesystem::path& path);
    /// The directory as the list shows it, with '/' separators.
    QString directory() const;
    const std::filesystem::path& directoryPath() const { return directory_; }
    /// The selected file's full path as shown, empty when nothing is selected.
    QString fileName() const;
    /// The selected file's full path as the system stores it, empty when nothing is selected.
    std::filesystem::path filePath() const;

signals:
    void fileClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();
    /// True, with the list emptied and the user told once, when the directory has gone.
    bool directoryGone();

    std::filesystem::path directory_;
    std::vector<std::filesystem::path> names_; ///< the files' own names, row by row
    QString mask_ = QStringLiteral("*.bmp");
    bool goneReported_ = false;
};
