// Voxarel: draws single-image stereograms from a background tile and a depth mask.

#include "ProgramIcon.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QFont>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Voxarel"));
    QApplication::setWindowIcon(programIcon());
    // The layout is fixed in pixels: a small sans-serif face keeps every caption inside it.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    QApplication::setFont(font);

    Form1 = new TForm1;
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form4 = new TForm4;
    Form1->show();
    const int status = app.exec();
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1;
    return status;
}
