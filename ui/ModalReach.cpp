/*
 * Watches a dialog and its parent for state changes and schedules restore() when the dialog would
 * otherwise stay out of reach. Both routes go through timers, so conditions are checked again when
 * they fire, and a dialog closed or restored meanwhile is left alone.
 */
#include "ModalReach.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

/// How long the window manager is given to finish minimizing windows together.
constexpr int SettleMs = 150;

} // namespace

ModalReach::ModalReach(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
    dialog->installEventFilter(this);
    if (QWidget* parent = dialog->parentWidget())
        parent->installEventFilter(this);
}

bool ModalReach::minimizedWhileOpen() const {
    // A minimized window still counts as visible to Qt, so isVisible() only tells open from
    // closed.
    return dialog_->isVisible() && dialog_->isMinimized();
}

bool ModalReach::programOnScreen() const {
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        // Tooltips, popups and other window types do not count as something the user can return
        // to.
        if ((type == Qt::Window || type == Qt::Dialog) && w->isVisible() && !w->isMinimized())
            return true;
    }
    return false;
}

void ModalReach::restore() {
    if (!minimizedWhileOpen())
        return;
    // The parent comes first, so the dialog ends up raised and active above it.
    if (QWidget* parent = dialog_->parentWidget(); parent && parent->isMinimized())
        parent->showNormal();
    dialog_->showNormal();
    dialog_->raise();
    dialog_->activateWindow();
}

bool ModalReach::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == dialog_) {
        // Windows minimized together may report one by one, so the screen is judged only after the
        // delay.
        if (type == QEvent::WindowStateChange && minimizedWhileOpen())
            QTimer::singleShot(SettleMs, this, [this] {
                if (!programOnScreen())
                    restore();
            });
    } else if (type == QEvent::WindowStateChange || type == QEvent::WindowActivate ||
               type == QEvent::Show) {
        // The parent is back or the user turned to it: the dialog it waits for comes too.
        const auto* parent = static_cast<QWidget*>(watched);
        if (!parent->isMinimized() && minimizedWhileOpen())
            QTimer::singleShot(0, this, &ModalReach::restore);
    }
    return QObject::eventFilter(watched, event);
}
