// Voxarel: draws single-image stereograms from a background tile and a depth mask.

#include "Placement.h"
#include "ProgramFont.h"
#include "ProgramIcon.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Voxarel"));
    QApplication::setWindowIcon(programIcon());
    applyProgramFont();

    Form1 = new TForm1;
    Form2 = new TForm2;
    // The dialogs belong to the main window: the window manager keeps them above it and gives
    // them no buttons to minimize or maximize.
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
    Form1->attachPictureWindow(Form2);
    Form1->show();
    // The frame's size is known once the window manager has framed the window; centre it
    // then, frame included. Later windows are placed by that frame from their first showing.
    if (awaitFrame(Form1, 500))
        centreOnScreen(Form1);
    const int status = app.exec();
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1;
    return status;
}
