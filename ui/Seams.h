#pragma once

#include <QSize>
#include <QString>

#include <functional>

/**
 * The few things the windows ask of the system, each in one place so that tests can replace
 * them: the primary screen's size, the default beep and the standard error box.
 */
struct Seams {
    std::function<QSize()> screenSize;
    std::function<void()> beep;
    std::function<void(const QString&)> showError;
};

/// The seams in force; they start as the real ones.
Seams& seams();
/// Puts the real seams back.
void restoreDefaultSeams();
