#pragma once

#include <QObject>

class QDialog;

/**
 * Keeps a modal dialog within the user's reach where the window manager lets it be minimized
 * (some do, whatever the dialog asks): a minimized dialog comes back as soon as its parent is
 * restored or activated, together with the parent; and when minimizing it left none of the
 * program's windows on the screen, both come back at once, since without a task bar nothing
 * would bring them back and the program would wait for a dialog nobody can see.
 */
class ModalReach : public QObject {
    Q_OBJECT
public:
    /// Watches dialog and its parent widget; owned by the dialog.
    explicit ModalReach(QDialog* dialog);

    /// Brings the dialog back, with its parent, if it is open and minimized.
    void restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool minimizedWhileOpen() const;
    bool programOnScreen() const;

    QDialog* dialog_;
};
