#include "Seams.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

QSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(1024, 768);
    // Qt gives the size in device-independent pixels; a picture is reduced to the pixels the
    // screen has, whatever the desktop's scaling. Qt rounded the size it divided, so under a
    // fractional scale (1.5, 1.75) the product may be a pixel away from the screen's own.
    const qreal ratio = screen->devicePixelRatio();
    const QSize size = screen->size();
    return QSize(qRound(size.width() * ratio), qRound(size.height() * ratio));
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
    makeErrorBox(message, owner)->exec();
}

void returnFreedMemory() {
#if defined(__GLIBC__)
    // glibc gives back a freed block of its own mapping at once, but keeps what it freed
    // inside its heaps (a picture of a few megabytes once large ones have been freed) for
    // the next allocation.
    malloc_trim(0);
#endif
}

Seams defaults() {
    return {primaryScreenSize, [] { QApplication::beep(); }, standardErrorBox, returnFreedMemory};
}

} // namespace

QString breakableText(const QString& text) {
    // A zero-width space is a place where a line may break; it shows nothing.
    constexpr QChar breakHere(0x200B);
    constexpr int longestRun = 24;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    int run = 0;
    for (const QChar c : text) {
        out += c;
        if (c.isSpace()) {
            run = 0;
            continue;
        }
        ++run;
        // The count restarts after a break, so an unbroken run of 50 letters gets breaks after the
        // 24th and the 48th.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || run >= longestRun) {
            out += breakHere;
            run = 0;
        }
    }
    return out;
}

std::unique_ptr<QMessageBox> makeErrorBox(const QString& message, QWidget* owner) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Voxarel"),
                                             breakableText(message), QMessageBox::Ok, owner);
    // With automatic format detection, angle brackets in a message could be taken for rich text
    // and vanish.
    box->setTextFormat(Qt::PlainText);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box;
}

Seams& seams() {
    static Seams current = defaults();
    return current;
}

void restoreDefaultSeams() {
    seams() = defaults();
}
