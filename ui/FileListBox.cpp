/*
 * Rebuilds its rows from directory_ and mask_ whenever a setter changes what to show, and reports
 * user choices from the input handlers. Because the signal comes from those handlers and not from
 * the list's own selection signals, a refill stays silent.
 */
#include "FileListBox.h"

#include "RowHeightDelegate.h"

#include <QDir>
#include <QMouseEvent>

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new RowHeightDelegate(16, this));
    setUniformItemSizes(true);
    directory_ = QDir::currentPath();
    fill();
}

void FileListBox::setMask(const QString& mask) {
    mask_ = mask;
    fill();
}

void FileListBox::setDirectory(const QString& path) {
    const QString target = QDir(path).absolutePath();
    // Files added to the same directory appear only after another fill(), which setMask() does
    // even for an unchanged mask.
    if (target == directory_)
        return;
    directory_ = target;
    fill();
}

QString FileListBox::fileName() const {
    const QListWidgetItem* item = currentItem();
    // An item can be current without being selected, so both are checked.
    if (!item || !item->isSelected())
        return {};
    return QDir(directory_).filePath(item->text());
}

void FileListBox::fill() {
    clear();
    QDir dir(directory_);
    dir.setNameFilters({mask_});
    dir.setFilter(QDir::Files); // no hidden files, no directories
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    addItems(dir.entryList());
    // Another folder's list starts at its top, whatever the last one showed.
    scrollToTop();
}

void FileListBox::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        emit fileClicked();
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
    const int before = currentRow();
    const bool wasSelected = currentItem() && currentItem()->isSelected();
    QListWidget::keyPressEvent(event);
    // Moving from row 2 to 3 emits, as does selecting the current row; Down on an already selected
    // last row does not.
    if (currentItem() && currentItem()->isSelected() && (currentRow() != before || !wasSelected))
        emit fileClicked();
}
