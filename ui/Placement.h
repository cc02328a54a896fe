#pragma once

#include <QMargins>
#include <QPoint>

class QWidget;

/**
 * The frame the window manager puts around a top-level window: as it reported it for another
 * normal window already on the screen (the frame a window gets when it is shown again or
 * restored from maximized is the same), else for this window, else none. Qt learns a frame
 * only after the window is on the screen, and keeps a maximized window's frame for a while
 * after it is restored; placing by this estimate gets the first showing right.
 */
QMargins frameMarginsOf(const QWidget* window);

/// Moves a top-level window so that its frame's top-left corner stands at `at`.
void placeFrameAt(QWidget* window, QPoint at);

/// Moves a top-level window so that it stands, frame included, in the middle of the primary
/// screen.
void centreOnScreen(QWidget* window);

/// Waits, at most timeoutMs, until the window manager has framed a window just shown; false
/// when there is no frame to wait for (no window manager, or the offscreen platform).
bool awaitFrame(QWidget* window, int timeoutMs);
