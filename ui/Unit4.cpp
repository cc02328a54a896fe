/*
 * Shows a fixed-size modal error box and holds the caller until OK is pressed. showModalCentred()
 * blocks in exec(), whose show event centres the window, and Button1Click() ends that wait through
 * accept(). The key and close handlers shut the other ways out.
 */
#include "Unit4.h"

#include "ModalReach.h"
#include "Placement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Error!"));
    setFixedSize(222, 95);
    setModal(true);
    new ModalReach(this);

    Label1 = new QLabel(QStringLiteral("Измените размеры фонового рисунка!"), this);
    Label1->move(11, 11);
    Label1->adjustSize();
    // The range the program really accepts.
    Label2 = new QLabel(QStringLiteral("(от 30 до 256 пикселей в ширину)"), this);
    Label2->move(26, 31);
    Label2->adjustSize();
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(73, 59, 75, 25);
    // QDialog::keyPressEvent turns Enter into a click on the default button, so the keyboard can
    // still dismiss the box.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
}

int TForm4::showModalCentred() {
    return exec();
}

void TForm4::Button1Click() {
    accept();
}

void TForm4::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    QDialog::showEvent(event);
}

void TForm4::keyPressEvent(QKeyEvent* event) {
    // Only the OK button closes the dialog: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm4::closeEvent(QCloseEvent* event) {
    // accept() hides the dialog without sending a close event, so ignoring the event here does not
    // block OK.
    event->ignore(); // no close box: only OK closes it
}
