// "Reduce to the screen" on a scaled desktop. Run on a 1920 x 1080 screen that Qt scales by 2
// (QT_SCALE_FACTOR, or the screen's own device pixel ratio): the windows see 960 x 540, the
// screen has 1920 x 1080 pixels, and a picture is reduced to the pixels.

#include "FileListBox.h"
#include "ImageControl.h"
#include "Program.h"
#include "ProgramFont.h"
#include "Seams.h"
#include "TestImages.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace testing_support;

class ScreenTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDir> dir;
    fs::path startDirectory;
    QStringList errors;

private slots:
    void initTestCase() {
        startDirectory = fs::current_path();
        applyProgramFont();
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QVERIFY2(screen->devicePixelRatio() == 2 && screen->size() == QSize(960, 540),
                 "a 1920 x 1080 screen scaled by 2 is wanted: see tests/CMakeLists.txt");
    }

    void init() {
        errors.clear();
        restoreDefaultSeams(); // the real screen size
        seams().beep = [] {};
        seams().showError = [this](const QString& m) { errors << m; };
        dir = std::make_unique<TempDir>();
        fs::current_path(dir->path());
    }

    void cleanup() {
        if (Form1)
            destroyWindows();
        fs::current_path(startDirectory);
        dir.reset();
        restoreDefaultSeams();
    }

    void screenSizeIsTheScreensPixels() { QCOMPARE(seams().screenSize(), QSize(1920, 1080)); }

    /// An 8000 x 8000 mask with a 100-pixel tile: the mask is reduced to 1080 x 1080 pixels,
    /// 1820 being the room the tile leaves across; the picture is a pixel less each way than
    /// the mask and the tile together.
    void largeMaskIsReducedToTheScreensPixels() {
        writeFile(dir->path() / "tile.bmp", bmp24(namedTile(100, 100).view()));
        writeFile(dir->path() / "mask.bmp", runLengthStub(8000, 8000));
        createWindows();
        Form1->show();
        Form1->CheckBox2->setChecked(true);
        Form1->FileListBox1->setCurrentRow(0); // mask.bmp, sorted first
        Form1->RadioButton2->setChecked(true);
        Form1->FileListBox1Click();
        Form1->FileListBox1->setCurrentRow(1);
        Form1->RadioButton1->setChecked(true);
        Form1->FileListBox1Click();
        QCOMPARE(Form1->Label5->text().section(QLatin1Char('/'), -1), QStringLiteral("mask.bmp"));
        QVERIFY(Form1->Button1->isEnabled());
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(Form2->Image3->picture().size(), QSize(1179, 1079));
    }
};

QTEST_MAIN(ScreenTest)
#include "screen_test.moc"
