/*
 * Turns Return and keypad Enter into a click through an event filter, which is the button's child
 * and so is deleted with it.
 */
#include "ButtonKeys.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

class EnterClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        auto* button = static_cast<QPushButton*>(watched);
        if (button->isEnabled())
            button->click();
        // Consumed even when the button is disabled, so the key gets no further handling.
        return true;
    }
};

} // namespace

void clickOnEnter(QPushButton* button) {
    button->installEventFilter(new EnterClicks(button));
}
