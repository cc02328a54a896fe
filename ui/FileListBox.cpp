/*
 * Lists the matching files of one folder and keeps their stored names in a vector that runs
 * parallel to the rows, so a selected row leads back to a path by its number. A new mask or folder
 * ends in fill(), which rebuilds both. The mouse and key handlers first check that the folder
 * still exists, and emit fileClicked() only after the base class has updated the selection.
 */
#include "FileListBox.h"

#include "EngineBridge.h"
#include "Folders.h"
#include "RowHeightDelegate.h"
#include "Seams.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new RowHeightDelegate(16, this));
    setUniformItemSizes(true);
    directory_ = absoluteFolder(".");
    fill();
}

void FileListBox::setMask(const QString& mask) {
    mask_ = mask;
    fill();
}

void FileListBox::setDirectory(const QString& path) {
    setDirectoryPath(toPath(path));
}

void FileListBox::setDirectoryPath(const std::filesystem::path& path) {
    const std::filesystem::path target = absoluteFolder(path);
    // Both sides have been through absoluteFolder(), so "a/../b" counts as "b" and the list keeps
    // its selection.
    if (target == directory_)
        return;
    directory_ = target;
    goneReported_ = false;
    fill();
}

QString FileListBox::directory() const {
    return fromPath(directory_);
}

QString FileListBox::fileName() const {
    const std::filesystem::path path = filePath();
    return path.empty() ? QString() : fromPath(path);
}

std::filesystem::path FileListBox::filePath() const {
    const QListWidgetItem* item = currentItem();
    if (!item || !item->isSelected())
        return {};
    const int at = row(item);
    if (at < 0 || std::size_t(at) >= names_.size())
        return {};
    // Built from the stored name, since the shown text may have replaced characters and would then
    // open nothing.
    return directory_ / names_[std::size_t(at)];
}

void FileListBox::fill() {
    clear();
    names_.clear();
    // A name filter as QDir reads one: a whole-name wildcard, in any case.
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask_),
                                     QRegularExpression::CaseInsensitiveOption);
    for (FolderEntry& entry : folderEntries(directory_, EntryKind::Files)) {
        if (!pattern.match(entry.shown).hasMatch())
            continue;
        addItem(entry.shown);
        names_.push_back(std::move(entry.name));
    }
    // Another folder's list starts at its top, whatever the last one showed.
    scrollToTop();
}

bool FileListBox::directoryGone() {
    const std::string message = goneFolderMessage(directory_);
    if (message.empty())
        return false;
    clear();
    names_.clear();
    // Later clicks still return true and stay ignored, but the box does not come again until
    // setDirectoryPath() moves to a different folder.
    if (!goneReported_) {
        goneReported_ = true;
        seams().showError(fromEngine(message));
    }
    return true;
}

void FileListBox::mousePressEvent(QMouseEvent* event) {
    if (directoryGone()) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        emit fileClicked();
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
    if (directoryGone()) {
        event->accept();
        return;
    }
    // Taken before the base class moves the selection: Down from row 2 to 3 emits, Down on the
    // last row does not, and selecting a current but unselected row does.
    const int before = currentRow();
    const bool wasSelected = currentItem() && currentItem()->isSelected();
    QListWidget::keyPressEvent(event);
    if (currentItem() && currentItem()->isSelected() && (currentRow() != before || !wasSelected))
        emit fileClicked();
}
