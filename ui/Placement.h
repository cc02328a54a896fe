#pragma once

class QWidget;

/// Moves a top-level window so that it stands in the middle of the primary screen.
void centreOnScreen(QWidget* window);
