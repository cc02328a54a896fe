#pragma once

#include <QMargins>
#include <QPoint>

class QWidget;

/**
 * The frame the window manager puts around a top-level window in its normal state: the main
 * window's as the window manager reports it now (the windows share one kind of frame, and the
 * main window is never maximized, so its report is never stale), else the window's own, else
 * another normal window's, else none. A window about to be restored from maximized or shown
 * again gets the frame estimated here.
 */
QMargins frameMarginsOf(const QWidget* window);

/// Moves a top-level window so that its frame's top-left corner stands at `at`. A window on
/// the screen is checked once the window manager has moved it, and moved again if its frame
/// came to rest elsewhere (the frame can change while the window manager restores it).
void placeFrameAt(QWidget* window, QPoint at);

/// Moves a top-level window so that it stands, frame included, in the middle of the primary
/// screen.
void centreOnScreen(QWidget* window);

/// Waits, at most timeoutMs, until the window manager has framed a window just shown; false
/// when there is no frame to wait for (no window manager, or the offscreen platform).
bool awaitFrame(QWidget* window, int timeoutMs);

/// Waits, at most timeoutMs, until the window manager has given a shown window the size and
/// state it was asked for; returns at once where nothing is to be waited for.
void awaitSettled(QWidget* window, int timeoutMs);
