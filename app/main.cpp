// Voxarel: draws single-image stereograms from a background tile and a depth mask.

#include "Placement.h"
#include "Program.h"
#include "ProgramFont.h"
#include "ProgramIcon.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Voxarel"));
    QApplication::setWindowIcon(programIcon());
    applyProgramFont();

    createWindows();
    Form1->show();
    // The frame's size is known once the window manager has framed the window; centre it
    // then, frame included. Later windows are placed by that frame from their first showing.
    if (awaitFrame(Form1, 500))
        centreOnScreen(Form1);
    const int status = app.exec();
    destroyWindows();
    return status;
}
