#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

/**
 * The few things the windows ask of the system, each in one place so that tests can replace
 * them: the primary screen's size in device pixels, the default beep and the standard error
 * box.
 */
struct Seams {
    std::function<QSize()> screenSize;
    std::function<void()> beep;
    std::function<void(const QString&)> showError;
    /// Gives memory freed by the program back to the system, where the allocator keeps it.
    std::function<void()> returnFreedMemory;
};

/// The seams in force; they start as the real ones.
Seams& seams();
/// Puts the real seams back.
void restoreDefaultSeams();

/// The standard error box for a message, owned by `owner`: a long file name in the message
/// may break anywhere, so that the box fits the screen.
std::unique_ptr<QMessageBox> makeErrorBox(const QString& message, QWidget* owner);

/// The text with a break allowed after each path separator and within every long unbroken
/// run of characters; it reads the same.
QString breakableText(const QString& text);
