/*
 * Turns directory_ into indented rows and a chosen row back into a directory. Double-click and
 * Enter both go through openItem() to openDirectory(), which enters the target, stores it,
 * rebuilds the rows with fill() and only then signals. Rows carry their absolute path under
 * PathRole, so the indented text is never parsed back.
 */
#include "DirectoryListBox.h"

#include "Seams.h"

#include "RowHeightDelegate.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

namespace {
constexpr int PathRole = Qt::UserRole + 1;
}

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new RowHeightDelegate(16, this));
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    directory_ = QDir::currentPath();
    fill();
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::openItem);
}

bool DirectoryListBox::openDirectory(const QString& path) {
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Reopening the open directory succeeds without rereading the disk or emitting changed().
    if (target == directory_)
        return true;
    const QFileInfo info(target);
    // setCurrent() comes last, so a failed check leaves the process, directory_ and the rows as
    // they were.
    if (!info.isDir() || !QDir(target).isReadable() || !QDir::setCurrent(target)) {
        seams().showError(
            QStringLiteral("Cannot open the folder \"%1\".").arg(QDir::toNativeSeparators(target)));
        return false;
    }
    directory_ = QDir::currentPath();
    fill();
    emit changed();
    return true;
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        openItem(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryListBox::openItem(QListWidgetItem* item) {
    // The path is taken out as a string first, because fill() deletes item along with the other
    // rows.
    if (item)
        openDirectory(item->data(PathRole).toString());
}

void DirectoryListBox::fill() {
    clear();
    // The chain from the root down to the open directory.
    QStringList chain;
    // For /usr/share the chain is /, /usr, /usr/share; its subdirectories then sit at depth 3,
    // behind six spaces.
    for (QDir dir(directory_);;) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    int depth = 0;
    QListWidgetItem* open = nullptr;
    for (const QString& path : chain) {
        // The root has an empty fileName(), so its row shows the path itself.
        const QString name =
            depth == 0 ? QDir::toNativeSeparators(path) : QFileInfo(path).fileName();
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(PathRole, path);
        open = item;
        ++depth;
    }
    const QFileInfoList subdirectories =
        QDir(directory_)
            .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : subdirectories) {
        auto* item =
            new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + sub.fileName(), this);
        item->setData(PathRole, sub.absoluteFilePath());
    }
    setCurrentItem(open);
    scrollToItem(open);
}
