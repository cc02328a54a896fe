#include "Program.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

void createWindows() {
    Form1 = new TForm1;
    Form2 = new TForm2;
    // The dialogs belong to the main window: the window manager keeps them above it and gives
    // them no buttons to minimize or maximize.
    Form3 = new TForm3(Form1);
    Form4 = new TForm4(Form1);
    Form1->attachPictureWindow(Form2);
}

void destroyWindows() {
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    Form4 = nullptr;
}
