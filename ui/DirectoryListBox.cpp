/*
 * Lists the open directory's ancestors and subfolders as rows, with the path of each row held in
 * paths_. Double-click, Enter and the public calls all end in openDirectoryPath(), which enters
 * the folder, updates directory_, refills the list and then emits changed().
 */
#include "DirectoryListBox.h"

#include "EngineBridge.h"
#include "Folders.h"
#include "Seams.h"
#include "Text.h"

#include "RowHeightDelegate.h"

#include <QDir>
#include <QKeyEvent>

namespace fs = std::filesystem;

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new RowHeightDelegate(16, this));
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    directory_ = absoluteFolder(".");
    fill();
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::openItem);
}

QString DirectoryListBox::directory() const {
    return fromPath(directory_);
}

bool DirectoryListBox::openDirectory(const QString& path) {
    return openDirectoryPath(toPath(path));
}

bool DirectoryListBox::openDirectoryPath(const fs::path& path) {
    const fs::path target = absoluteFolder(path);
    // Already open: this counts as success, but the rows stay as they are and changed() is not
    // emitted.
    if (target == directory_)
        return true;
    const std::string refusal = enterFolder(target);
    if (!refusal.empty()) {
        // Listed anew: the refused entry may have gone, and the highlight goes back to the
        // directory that is still open.
        fill();
        seams().showError(
            fromEngine("Cannot open the folder " + voxarel::quoted(target) + ": " + refusal + "."));
        return false;
    }
    // The system's own name for it, links resolved, as the current directory reads.
    std::error_code ec;
    directory_ = fs::current_path(ec);
    // A failed current_path() has returned an empty path, so the requested one is put in its
    // place.
    if (ec)
        directory_ = target;
    // Refilled before the signal, so that slots see the new rows and directory_ together.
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
    const int at = item ? row(item) : -1;
    // A copy: opening lists the rows anew.
    if (at >= 0 && std::size_t(at) < paths_.size())
        openDirectoryPath(fs::path(paths_[std::size_t(at)]));
}

void DirectoryListBox::fill() {
    clear();
    paths_.clear();
    // Adds a row and its path together, so that row n belongs to paths_[n], as openItem() relies
    // on. For /usr/lib, "usr" is indented by two spaces, "lib" by four and its subfolders by six.
    const auto add = [this](int depth, const QString& name, fs::path path) {
        new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
        paths_.push_back(std::move(path));
    };
    // The chain from the root down to the open directory.
    fs::path chain = directory_.root_path();
    add(0, QDir::toNativeSeparators(fromPath(chain)), chain);
    int depth = 1;
    for (const fs::path& part : directory_.relative_path()) {
        if (part.empty())
            continue;
        chain /= part;
        add(depth++, shownName(part), chain);
    }
    // The last row is the open directory only until the subfolders are added, so it is fetched
    // here.
    QListWidgetItem* open = item(count() - 1);
    for (const FolderEntry& sub : folderEntries(directory_, EntryKind::Folders))
        add(depth, sub.shown, directory_ / sub.name);
    setCurrentItem(open);
    scrollToItem(open);
}
