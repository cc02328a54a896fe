#include "Seams.h"

#include <QApplication>
#include <QGuiApplication>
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
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Voxarel"), message, QMessageBox::Ok,
                    QApplication::activeWindow());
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
