#pragma once

#include <QListWidget>

/**
 * The plain files of a directory whose names match a wildcard ("*.bmp"), case-insensitively,
 * hidden files and directories left out, sorted by name, names as stored. Emits fileClicked()
 * on every selection the user makes with the mouse or the keys, never for changes the
 * program makes.
 */
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    void setMask(const QString& mask);
    /// Shows the matching files of path; reads the directory again only when it changed.
    void setDirectory(const QString& path);
    QString directory() const { return directory_; }
    /// The selected file's full path, empty when nothing is selected.
    QString fileName() const;

signals:
    void fileClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();

    QString directory_;
    QString mask_ = QStringLiteral("*.bmp");
};
