#include "Seams.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>

namespace {

QSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1024, 768);
}

void standardErrorBox(const QString& message) {
    // Parented to whatever window is active and kept on top, so it never opens behind an
    // always-on-top window.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<QMainWindow*>(w))
                owner = w;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Voxarel"), message, QMessageBox::Ok,
                    owner);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

Seams defaults() {
    return {primaryScreenSize, [] { QApplication::beep(); }, standardErrorBox};
}

} // namespace

Seams& seams() {
    static Seams current = defaults();
    return current;
}

void restoreDefaultSeams() {
    seams() = defaults();
}
