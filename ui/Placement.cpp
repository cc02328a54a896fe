#include "Placement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

bool framed(const QWidget* w) {
    return w->isVisible() && !w->isMaximized() && !w->isFullScreen() &&
           w->frameGeometry() != w->geometry();
}

QMargins marginsOf(const QWidget* w) {
    const QRect frame = w->frameGeometry(), client = w->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

} // namespace

QMargins frameMarginsOf(const QWidget* window) {
    // The main window first: it is never maximized, so its frame is never stale.
    const QWidget* best = nullptr;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isWindow() || !framed(other))
            continue;
        if (!best ||
            (qobject_cast<const QMainWindow*>(other) && !qobject_cast<const QMainWindow*>(best)))
            best = other;
    }
    if (best)
        return marginsOf(best);
    return window && framed(window) ? marginsOf(window) : QMargins();
}

void placeFrameAt(QWidget* window, QPoint at) {
    if (!window)
        return;
    // A window not yet on the screen is placed by its frame: the window manager puts the
    // frame there when it maps the window.
    if (!window->testAttribute(Qt::WA_WState_Created)) {
        window->move(at);
        return;
    }
    // Later, move() places the client area by the frame Qt believes in, which may be none
    // yet or a maximized window's; it is corrected by the frame of the estimate.
    const QMargins m = frameMarginsOf(window);
    const QPoint believed = window->geometry().topLeft() - window->pos();
    window->move(at + QPoint(m.left(), m.top()) - believed);
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !window)
        return;
    const QRect area = screen->geometry();
    const QMargins m = frameMarginsOf(window);
    const QSize frame = window->size().grownBy(m);
    placeFrameAt(window, {area.x() + (area.width() - frame.width()) / 2,
                          area.y() + (area.height() - frame.height()) / 2});
}

bool awaitFrame(QWidget* window, int timeoutMs) {
    if (!window || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return false;
    const auto ready = [window] {
        const QWindow* handle = window->windowHandle();
        return framed(window) && handle && handle->isExposed();
    };
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    // The window manager may still be settling the window it has just framed.
    for (const qint64 settled = clock.elapsed() + 30; clock.elapsed() < settled;)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    return ready();
}
