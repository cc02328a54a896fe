#include "Placement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

bool offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

/// The window is on the screen in its normal state, with a native window to ask.
bool normalOnScreen(const QWidget* w) {
    return w->isVisible() && !w->isMinimized() && !w->isMaximized() && !w->isFullScreen() &&
           w->windowHandle() && w->windowHandle()->handle();
}

/// The frame as the platform knows it now: it reads the window manager's report again after
/// every change of the window's geometry, unlike the widget's own cached frame.
QMargins platformMargins(const QWidget* w) {
    return w->windowHandle()->frameMargins();
}

/// Lets the window system deliver what it has for at most timeoutMs, until done() holds.
template <typename Done> bool pumpUntil(Done done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    return done();
}

} // namespace

QMargins frameMarginsOf(const QWidget* window) {
    // The main window first, its own frame included: it is never maximized, so its frame is
    // never stale, and it is the frame every window of the program has in its normal state.
    const QWidget* best = nullptr;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (!other->isWindow() || !normalOnScreen(other) || platformMargins(other).isNull())
            continue;
        if (!best ||
            (qobject_cast<const QMainWindow*>(other) && !qobject_cast<const QMainWindow*>(best)) ||
            (other == window && !qobject_cast<const QMainWindow*>(best)))
            best = other;
    }
    return best ? platformMargins(best) : QMargins();
}

void placeFrameAt(QWidget* window, QPoint at) {
    if (!window)
        return;
    // A window not yet on the screen is placed by its frame: the window manager puts the
    // frame there when it maps the window.
    if (!window->testAttribute(Qt::WA_WState_Created) || !window->windowHandle()) {
        window->move(at);
        return;
    }
    // The client area is put where the frame leaves it, by the frame the window manager
    // reports for this window now; the widget's own idea of its frame may be a maximized
    // window's. The window manager answers each move with the window's new place and frame,
    // so a frame that came to rest elsewhere is corrected.
    QWindow* handle = window->windowHandle();
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Then by the frame the window manager has given this window.
        const QMargins m =
            attempt > 0 && normalOnScreen(window) && !platformMargins(window).isNull()
                ? platformMargins(window)
                : frameMarginsOf(window);
        const QPoint client = at + QPoint(m.left(), m.top());
        if (attempt > 0 && handle->position() == client)
            return;
        // The widget's move places the client area by the widget's idea of the frame.
        window->move(client - (window->geometry().topLeft() - window->pos()));
        if (offscreen() || !window->isVisible())
            return;
        pumpUntil([&] { return handle->position() == client; }, 300);
        awaitSettled(window, 100);
    }
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !window)
        return;
    const QRect area = screen->geometry();
    const QSize frame = window->size().grownBy(frameMarginsOf(window));
    placeFrameAt(window, {area.x() + (area.width() - frame.width()) / 2,
                          area.y() + (area.height() - frame.height()) / 2});
}

bool awaitFrame(QWidget* window, int timeoutMs) {
    if (!window || offscreen())
        return false;
    const auto ready = [window] {
        const QWindow* handle = window->windowHandle();
        return normalOnScreen(window) && handle->isExposed() && !platformMargins(window).isNull();
    };
    const bool framed = pumpUntil(ready, timeoutMs);
    // The window manager may still be settling the window it has just framed.
    awaitSettled(window, 30);
    return framed && ready();
}

void awaitSettled(QWidget* window, int timeoutMs) {
    if (!window || offscreen() || !window->isVisible())
        return;
    // Nothing tells when the window manager is done; it is taken to be done once a short
    // while passes without a change of the window's geometry or frame.
    const QWindow* handle = window->windowHandle();
    QRect last = handle ? handle->frameGeometry() : QRect();
    QElapsedTimer clock, quiet;
    clock.start();
    quiet.start();
    while (clock.elapsed() < timeoutMs && quiet.elapsed() < 40) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        const QRect now = handle ? handle->frameGeometry() : QRect();
        if (now != last) {
            last = now;
            quiet.restart();
        }
    }
}
