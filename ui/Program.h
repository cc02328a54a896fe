#pragma once

/// Creates the four windows in their order, Form1 to Form4, the last three hidden, and
/// connects them: the main window owns the dialogs and hears from the picture window.
void createWindows();
/// Destroys the four windows and clears Form1 to Form4.
void destroyWindows();
