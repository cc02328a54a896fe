/*
 * Plays the user at the program's four windows, by simulated clicks and keys or by calling a
 * handler, and checks what the windows, the files on disk and the collected errors then hold.
 * init() gives each test row a new folder of pictures, puts recorders in place of the beep and the
 * error box, and creates the windows; cleanup() takes all of it down again. The usual path is
 * draw(), which reads the file list again, chooses a tile and a mask and clicks the draw button,
 * after which the test reads the picture in Form2. A modal dialog holds up the call that opens it,
 * so a WhenModal has to be built before that call and its action has to close the dialog.
 */
#include "DirectoryListBox.h"
#include "DrawSettings.h"
#include "EngineBridge.h"
#include "FileListBox.h"
#include "ImageControl.h"
#include "ModalReach.h"
#include "PictureReader.h"
#include "Placement.h"
#include "Process.h"
#include "Program.h"
#include "ProgramFont.h"
#include "Seams.h"
#include "TestImages.h"
#include "Texts.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <system_error>

using namespace testing_support;

namespace {

/// Writes a picture as a BMP file with the tests' own writer; returns the path.
QString writeBmp(const voxarel::Surface& picture, const QString& path) {
    writeFile(toPath(path), bmp24(picture.view()));
    // Handing the path back lets a call stand where the path of the new file is wanted.
    return path;
}

// level gives the grey value for the pixel at (x, y). The callers here keep it within 0 to 255
// themselves, mostly with a remainder by 256.
voxarel::Surface grayMask(int width, int height, const std::function<int(int, int)>& level) {
    return greyPicture(width, height, level);
}

// The point must lie inside the image; QImage::pixel() has no meaningful value to give outside it.
voxarel::Colour colourAt(const QImage& image, int x, int y) {
    return voxarel::fromPixel(image.pixel(x, y));
}

/// A BMP file as Qt's own reader sees it.
QImage readBmp(const QString& path) {
    // The format is named because some tests write to names such as "abc" or "batch.out", which do
    // not tell it. An unreadable file gives a null image, which equals no drawn picture.
    return QImage(path, "BMP").convertToFormat(QImage::Format_RGB32);
}

} // namespace

/// Runs an action once a modal dialog is up. The timer lives in the test's own scope, so a
/// dialog that never comes fails that test (ran() stays false), never a later one.
class WhenModal {
public:
    // Starts looking at once, every 5 milliseconds. The dialog's own event loop keeps the timer
    // running while the test's code waits for the dialog to close. The connection captures this
    // object's address, so the object has to stay where it was built.
    explicit WhenModal(std::function<void()> action) : action_(std::move(action)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // No dialog yet: the timer stays on and asks again.
            if (!QApplication::activeModalWidget())
                return;
            // Stopped before the action, because the action may run events itself, for example by
            // waiting, and would otherwise be started a second time inside the first.
            timer_.stop();
            action_();
            ran_ = true;
        });
        timer_.start();
    }
    // True only after the action has returned. A test checks it to be sure that the checks inside
    // the action took place at all.
    bool ran() const { return ran_; }

private:
    QTimer timer_;
    std::function<void()> action_;
    bool ran_ = false;
};

// The private members are the common state and the user's gestures; the private slots are the
// tests, each run once for every row of its _data function. Form1 to Form4 are globals made anew
// by init(), so nothing a test does to a window reaches the next one.
class UiTest : public QObject {
    Q_OBJECT

private:
    // The row's folder, which is also the current directory when the windows are made. Names typed
    // without a folder are therefore saved into it.
    std::unique_ptr<QTemporaryDir> dir;
    QString startDirectory;
    // Counts the beeps since init(). Tests compare it with a value taken just before the step they
    // are about, as an earlier draw in the same test beeps too.
    int beeps = 0;
    // The texts of the error boxes the program asked for, in order, collected without showing a
    // box.
    QStringList errors;

    QString path(const QString& name) const { return dir->filePath(name); }

    /// Chooses a file of the open directory as the user would: a click on its entry.
    void choose(const QString& name, bool asTile) {
        (asTile ? Form1->RadioButton1 : Form1->RadioButton2)->setChecked(true);
        // The file must already be in the list; a file written later needs refreshFiles() first.
        const auto items = Form1->FileListBox1->findItems(name, Qt::MatchExactly);
        QVERIFY2(!items.isEmpty(), qPrintable(name));
        Form1->FileListBox1->clearSelection();
        // With no current row, the click is a new choice even when the same file is chosen twice
        // running, as previewGeometry() does for the tile and then the mask.
        Form1->FileListBox1->setCurrentItem(nullptr);
        const QRect r = Form1->FileListBox1->visualItemRect(items.first());
        QTest::mouseClick(Form1->FileListBox1->viewport(), Qt::LeftButton, {}, r.center());
    }

    /// Re-reads the file list after a test wrote new files.
    void refreshFiles() {
        // Another folder is shown first, so that the second call is a real change of folder and
        // not a repeat of the one already shown.
        Form1->FileListBox1->setDirectory(QDir::tempPath());
        Form1->FileListBox1->setDirectory(dir->path());
    }

    // Returns when the job is over, so the caller can read the result on the next line. If the job
    // ends in the dialog for a refused tile, the click does not return until that dialog is
    // closed, and a WhenModal must already be waiting.
    void draw(const QString& tile, const QString& mask) {
        refreshFiles();
        choose(tile, true);
        choose(mask, false);
        QVERIFY(Form1->Button1->isEnabled());
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    }

    static void pressF2() {
        // A shortcut is delivered only in the active window, and a draw may have left the picture
        // window active. Activation can take a moment, hence the check that waits.
        QApplication::setActiveWindow(Form1);
        QTRY_VERIFY(Form1->isActiveWindow());
        QTest::keyClick(Form1, Qt::Key_F2);
    }

private slots:
    void initTestCase() {
        startDirectory = QDir::currentPath();
        // Set before any window is made, so that all are laid out with the program's own font,
        // which captionsFitTheirControls() measures.
        applyProgramFont();
    }

    /// Every test starts from its own folder of pictures and four new windows, as the program
    /// starts them.
    void init() {
        errors.clear();
        beeps = 0;
        seams().screenSize = [] { return QSize(1024, 768); };
        // The recorders capture this test object, so they have to be replaced by the defaults
        // again in cleanup().
        seams().beep = [this] { ++beeps; };
        seams().showError = [this](const QString& m) { errors << m; };
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        writeBmp(namedTile(60, 20), path("tile.bmp"));
        // One pixel under the 30 that a tile needs at least, so that it can be previewed but not
        // drawn with.
        writeBmp(namedTile(29, 20), path("narrow.bmp"));
        writeBmp(grayMask(200, 100, [](int x, int y) { return (x + 2 * y) % 256; }),
                 path("mask.bmp"));
        // Has the right extension and no bitmap in it: it is listed, and fails only when it is
        // read.
        QFile bad(path("bad.bmp"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a bitmap");
        bad.close();
        QDir(dir->path()).mkdir(QStringLiteral("sub"));
        // Has to come before createWindows(), since the windows start on the current directory.
        QVERIFY(QDir::setCurrent(dir->path()));
        createWindows();
        Form1->show();
    }

    // The windows go first, then the current directory is left, and only then is the folder
    // removed, as some systems will not delete a folder that is in use.
    void cleanup() {
        destroyWindows();
        QDir::setCurrent(startDirectory);
        dir.reset();
        restoreDefaultSeams();
    }

    void startState() {
        // A separate main window that no test step has touched; Form1 has already been shown by
        // init().
        TForm1 fresh;
        QVERIFY(!fresh.Button1->isEnabled());
        QCOMPARE(fresh.ComboBox1->currentText(), QStringLiteral("3"));
        QVERIFY(!fresh.Button2->isEnabled());
        QVERIFY(!fresh.N2->isEnabled());
        QVERIFY(!fresh.N5->isEnabled());
        QVERIFY(!fresh.hintsOn());
        QCOMPARE(fresh.windowTitle(), QStringLiteral("Voxarel (for big images)"));
        // The size of the area inside the window, without the menu and the frame.
        QCOMPARE(fresh.centralWidget()->size(), QSize(525, 377));
        QVERIFY(fresh.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(fresh.Image1->picture().size(), QSize(155, 123));
        QCOMPARE(colourAt(fresh.Image1->picture(), 0, 0), voxarel::Black);
        // The corner is black and a point inside is not, which shows that a picture was really
        // drawn there and not just an empty area of the right size.
        QVERIFY(colourAt(fresh.Image1->picture(), 60, 60) != voxarel::Black);
    }

    // The preview box is 145 x 113 pixels at (16, 16). A smaller picture keeps its size and is
    // centred, with half pixels dropped: 100 x 50 stands at 16 + 45 / 2 = 38 and 16 + 63 / 2 = 47.
    // A larger one is reduced in proportion until it fits.
    void previewGeometry_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("tileBox");
        QTest::newRow("fits") << QSize(100, 50) << QRect(38, 47, 100, 50);
        QTest::newRow("wide") << QSize(290, 100) << QRect(16, 47, 145, 50);
        // The height decides: 300 rows become 113, and 100 x 113 / 300 = 37.7 columns are rounded
        // to 38. The left edge is then 16 + 107 / 2 = 69.
        QTest::newRow("tall") << QSize(100, 300) << QRect(69, 16, 38, 113);
        // 145 / 300 of a row rounds to none. The preview then has no height, and its top is 16 +
        // 113 / 2 = 72.
        QTest::newRow("thin row") << QSize(300, 1) << QRect(16, 72, 145, 0);
        // 113 / 226 is exactly half a column, which comes out as 0 here.
        QTest::newRow("thin column") << QSize(1, 226) << QRect(88, 16, 0, 113);
        QTest::newRow("exact box") << QSize(145, 113) << QRect(16, 16, 145, 113);
        // One column too many already starts the reduction; the 10 rows become 9.93 and are
        // rounded back to 10.
        QTest::newRow("one wider") << QSize(146, 10) << QRect(16, 67, 145, 10);
    }
    void previewGeometry() {
        QFETCH(QSize, picture);
        QFETCH(QRect, tileBox);
        // The size is part of the name, so each row has a file of its own to find in the list.
        const QString name =
            QStringLiteral("p%1x%2.bmp").arg(picture.width()).arg(picture.height());
        writeBmp(namedTile(picture.width(), picture.height()), path(name));
        refreshFiles();
        choose(name, true);
        QVERIFY(errors.isEmpty());
        QCOMPARE(Form1->Image4->geometry(), tileBox);
        QVERIFY(Form1->Image4->isVisible());
        // A scaled-down preview keeps no more pixels than it shows.
        if (!tileBox.isEmpty())
            QCOMPARE(Form1->Image4->picture().size(), tileBox.size());
        // The mask box is the same, 344 pixels to the right.
        choose(name, false);
        // The same file is chosen again for the mask, so any difference between the two boxes
        // would be in the placing and not in the picture.
        QCOMPARE(Form1->Image5->geometry(), tileBox.translated(344, 0));
    }

    // The text has to be exactly one of the numbers 1 to 10 as the list writes them. Blanks, a
    // sign, a leading zero or decimals switch the button off even where the value would be in
    // range.
    void drawButtonRule_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("3") << "3" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("10") << "10" << true;
        QTest::newRow("11") << "11" << false;
        QTest::newRow("leading blank") << " 3" << false;
        QTest::newRow("leading zero") << "03" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("trailing blank") << "3 " << false;
        QTest::newRow("plus sign") << "+3" << false;
        QTest::newRow("decimal") << "3.0" << false;
        QTest::newRow("letters") << "abc" << false;
    }
    void drawButtonRule() {
        QFETCH(QString, level);
        QFETCH(bool, enabled);
        choose(QStringLiteral("tile.bmp"), true);
        choose(QStringLiteral("mask.bmp"), false);
        Form1->ComboBox1->lineEdit()->selectAll();
        // The whole text is selected before, so the typed characters replace it. An empty level
        // types nothing and leaves the old text, which is why that row clears the box instead.
        QTest::keyClicks(Form1->ComboBox1->lineEdit(), level);
        if (level.isEmpty())
            Form1->ComboBox1->lineEdit()->clear();
        QCOMPARE(Form1->Button1->isEnabled(), enabled);
        // Counted from 0, so index 9 is the tenth item. After a text that was refused, a choice
        // from the list has to switch the button on again.
        Form1->ComboBox1->setCurrentIndex(9); // choosing the item 10
        QVERIFY(Form1->Button1->isEnabled());
        Form1->ComboBox1->setEditText(QStringLiteral("3"));
    }

    // Uses a new main window, because in Form1 the button's state would depend on earlier choices.
    // The mask comes first here, while draw() chooses the tile first: either order has to work,
    // and one picture alone must not be enough.
    void drawButtonNeedsBothPictures() {
        TForm1 fresh;
        fresh.show();
        fresh.DirectoryListBox1Change();
        fresh.RadioButton2->setChecked(true);
        // Clicks a file in the new window's list. Whether it becomes tile or mask is left to the
        // radio button set before the call.
        const auto pick = [&](const char* name) {
            const auto items =
                fresh.FileListBox1->findItems(QString::fromLatin1(name), Qt::MatchExactly);
            QVERIFY(!items.isEmpty());
            QTest::mouseClick(fresh.FileListBox1->viewport(), Qt::LeftButton, {},
                              fresh.FileListBox1->visualItemRect(items.first()).center());
        };
        pick("mask.bmp");
        QVERIFY(!fresh.Button1->isEnabled());
        fresh.RadioButton1->setChecked(true);
        pick("tile.bmp");
        QVERIFY(fresh.Button1->isEnabled());
    }

    void arrowKeysLoadEachPreview() {
        choose(QStringLiteral("mask.bmp"), true);
        QCOMPARE(Form1->Edit1->text(), QStringLiteral("mask.bmp"));
        // Moves from mask.bmp to the next name, narrow.bmp. A key has to load the preview just as
        // a click does, and a tile too narrow to draw with is still shown here, since its width is
        // refused only at the draw.
        QTest::keyClick(Form1->FileListBox1, Qt::Key_Down);
        const QString next = Form1->FileListBox1->currentItem()->text();
        QCOMPARE(Form1->Edit1->text(), next);
        QCOMPARE(Form1->Label4->text(), QDir(dir->path()).filePath(next));
    }

    void fileListShowsBmpFilesOnly() {
        // Empty files are enough, because the list goes by name alone and reads no picture.
        QFile upper(path("UPPER.BMP"));
        QVERIFY(upper.open(QIODevice::WriteOnly));
        upper.close();
        QFile other(path("note.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QFile hidden(path(".hidden.bmp"));
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.close();
        refreshFiles();
        QStringList names;
        for (int i = 0; i < Form1->FileListBox1->count(); ++i)
            names << Form1->FileListBox1->item(i)->text();
        QVERIFY(names.contains(QStringLiteral("UPPER.BMP")));
        QVERIFY(!names.contains(QStringLiteral("note.txt")));
        QVERIFY(!names.contains(QStringLiteral(".hidden.bmp")));
        QVERIFY(!names.contains(QStringLiteral("sub")));
        QStringList sorted = names;
        // Case is ignored, so UPPER.BMP stands after tile.bmp. Ordered by character codes it would
        // come first.
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(names, sorted);
        QFile::remove(path("UPPER.BMP"));
        QFile::remove(path("note.txt"));
        QFile::remove(path(".hidden.bmp"));
        refreshFiles();
    }

    // The choices belong to the files and not to the rows of the list: they stay when the list
    // shows a folder that does not hold them.
    void openingAnotherDirectoryKeepsTheChoices() {
        choose(QStringLiteral("tile.bmp"), true);
        const QRect preview = Form1->Image4->geometry();
        QVERIFY(Form1->DirectoryListBox1->openDirectory(path("sub")));
        QCOMPARE(QDir::currentPath(), QDir(path("sub")).absolutePath());
        // The folder made by init() is empty.
        QCOMPARE(Form1->FileListBox1->count(), 0);
        QCOMPARE(Form1->Edit1->text(), QStringLiteral("tile.bmp"));
        QCOMPARE(Form1->Label4->text(), path("tile.bmp"));
        QCOMPARE(Form1->Image4->geometry(), preview);
        QVERIFY(Form1->DirectoryListBox1->openDirectory(dir->path()));
        QVERIFY(Form1->FileListBox1->count() > 0);
    }

    void treeOpensOnEnterOrDoubleClickOnly() {
        DirectoryListBox* tree = Form1->DirectoryListBox1;
        // Counts the openings, so that a highlight that quietly opened a folder would show in the
        // number.
        QSignalSpy changes(tree, &DirectoryListBox::changed);
        const QString top = QDir(dir->path()).absolutePath();
        QCOMPARE(tree->directory(), top);
        // The open directory's only subdirectory is the last entry.
        tree->setFocus();
        // The last row is "sub", so the one before it is the open folder itself, from which one
        // press of Down reaches "sub".
        tree->setCurrentRow(tree->count() - 2);
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentItem()->text().trimmed(), QStringLiteral("sub"));
        QCOMPARE(QDir::currentPath(), top); // moving the highlight opens nothing
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(QDir::currentPath(), top + QStringLiteral("/sub"));
        // The file list has to follow the tree, not only the current directory.
        QCOMPARE(Form1->FileListBox1->directory(), top + QStringLiteral("/sub"));
        QCOMPARE(changes.count(), 1);
        // The entry above the open one is its parent: a click only highlights it.
        const QModelIndex parent = tree->model()->index(tree->currentRow() - 1, 0);
        const QPoint at = tree->visualRect(parent).center();
        // The click moves the highlight to the parent, and the current directory must still be
        // "sub". The double click at the same point then opens the parent, which makes the second
        // change.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(QDir::currentPath(), top + QStringLiteral("/sub"));
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(QDir::currentPath(), top);
        QCOMPARE(changes.count(), 2);
        refreshFiles();
    }

    void directoryThatCannotBeEnteredChangesNothing() {
        const QString before = QDir::currentPath();
        // A folder that cannot be opened gives false and one message with its name, and the
        // program stays in the folder it was in.
        QVERIFY(!Form1->DirectoryListBox1->openDirectory(path("no-such-folder")));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("no-such-folder")));
        QCOMPARE(QDir::currentPath(), before);
    }

    void unreadablePictureLeavesThePreviewHidden() {
        choose(QStringLiteral("tile.bmp"), true);
        choose(QStringLiteral("mask.bmp"), false);
        QVERIFY(Form1->Button1->isEnabled());
        // Replaces a good mask by a file that is no bitmap. The box and the label take the new
        // name although the picture cannot be read, so they show what the message is about.
        choose(QStringLiteral("bad.bmp"), false);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("bad.bmp")));
        QCOMPARE(Form1->Edit2->text(), QStringLiteral("bad.bmp"));
        QCOMPARE(Form1->Label5->text(), path("bad.bmp"));
        QVERIFY(Form1->Image5->isHidden());
        // A hidden preview is also moved to (1000, 1000), well outside the main window's area of
        // 525 x 377 pixels.
        QCOMPARE(Form1->Image5->pos(), QPoint(1000, 1000));
        QVERIFY(Form1->Button1->isEnabled()); // unchanged until the next choice
    }

    void emptyFileSaysItIsEmpty_data() {
        QTest::addColumn<bool>("asTile");
        QTest::newRow("an empty tile") << true;
        QTest::newRow("an empty mask") << false;
    }
    /// A zero-length file is no picture: its preview and the draw say so in the words of the
    /// picture library, and the picture drawn before stays shown and saveable.
    void emptyFileSaysItIsEmpty() {
        QFETCH(bool, asTile);
        // A complete job comes first, so that there is a drawn picture which the failing one could
        // damage.
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        const QImage previous = Form2->Image3->picture();
        // Opening for writing creates the file, and the temporary object closes it at the end of
        // the statement with nothing written.
        QFile(path("empty.bmp")).open(QIODevice::WriteOnly);
        refreshFiles();
        choose(QStringLiteral("empty.bmp"), asTile);
        ImageControl* preview = asTile ? Form1->Image4 : Form1->Image5;
        // The expected text is built by the picture library itself. The preview names the file
        // alone, while the message from the draw below gives its full path.
        const QString previewSaid =
            fromEngine(voxarel::readError("empty.bmp", "the file is empty"));
        QCOMPARE(errors, QStringList(previewSaid));
        QVERIFY(preview->isHidden());
        QCOMPARE(preview->pos(), QPoint(1000, 1000));

        QVERIFY(Form1->Button1->isEnabled()); // as it was before the choice
        const int beepsBefore = beeps;
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        // The list still holds the message of the preview, so exactly one more has been added by
        // the draw.
        QCOMPARE(errors,
                 QStringList({previewSaid, fromEngine(voxarel::readError(toPath(path("empty.bmp")),
                                                                         "the file is empty"))}));
        // The beep marks a finished or a refused job and not one that stopped on a read error.
        QCOMPARE(beeps, beepsBefore);
        QVERIFY(!Form2->isMaximized());
        QVERIFY(Form1->Button2->isEnabled());
        QCOMPARE(Form2->Image3->picture(), previous);
    }

    // N6 switches the hints on and off. With them off no control may answer the request for a
    // hint.
    void hintsShowOnlyWhileSwitchedOn() {
        const auto hintShown = [](QWidget* w) {
            QToolTip::hideText();
            // A hint does not vanish at once. Without this wait the last one could be taken for
            // the answer of the next control; if it never goes, the returned text makes the
            // comparison fail.
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
                return QStringLiteral("(a hint that does not go)");
            // The request is sent straight to the widget instead of resting the mouse on it, which
            // would take time and depend on the pointer.
            QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(w, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(hintShown(Form1->RadioButton1), QString());
        Form1->N6->trigger();
        QVERIFY(Form1->N6->isChecked());
        QCOMPARE(hintShown(Form1->RadioButton1),
                 QStringLiteral("Повторяющаяся картинка для создания цветного фона."));
        QCOMPARE(hintShown(Form1->ComboBox1),
                 QStringLiteral("Степень 3D-объема (1-самый выпуклый, 10-самый плоский)."));
        QCOMPARE(hintShown(Form1->CheckBox2), QString()); // it has none
        Form1->N6->trigger();
        QCOMPARE(hintShown(Form1->RadioButton1), QString());
    }

    void completedJobEndsWithThePictureAtTheTopLeft() {
        // Moves the main window away from the middle, so that the last check can tell that the job
        // brought it back.
        Form1->move(5, 5);
        const int beepsBefore = beeps;
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        // One beep for the whole job.
        QCOMPARE(beeps, beepsBefore + 1);
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Picture"));
        QVERIFY(Form2->isVisible());
        QVERIFY(!Form2->isMaximized());
        QVERIFY(!Form2->alwaysOnTop());
        // The mask's 200 columns and the tile's 60, less one, make 259; the mask's 100 rows less
        // one make 99.
        QCOMPARE(Form2->size(), QSize(259, 99)); // the window follows the picture
        QVERIFY(Form2->ProgressBar1->isHidden());
        // Set back to the start, so the next job does not begin with a full bar.
        QCOMPARE(Form2->ProgressBar1->value(), 0);
        QVERIFY(Form2->Image3->isVisible());
        QCOMPARE(Form2->Image3->pos(), QPoint(0, 0));
        QCOMPARE(Form2->Image3->picture().size(), QSize(259, 99));
        QCOMPARE(Form2->Image3->size(), QSize(259, 99));
        QVERIFY(Form1->Button2->isEnabled());
        QVERIFY(Form1->N2->isEnabled());
        QVERIFY(Form1->pos() != QPoint(5, 5)); // back in the middle
    }

    // Draws the same job in the window and in the separate command line renderer and compares
    // every pixel. The --marks option stands for the ticked CheckBox1.
    void jobPixelsEqualTheBatchRenderer() {
        Form1->CheckBox1->setChecked(true);
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        Form1->CheckBox1->setChecked(false);
        const QImage shown = Form2->Image3->picture();
        const ProcessResult render = runProcess(
            VOXAREL_RENDER_PATH, {"--marks", path("tile.bmp").toStdString(),
                                  path("mask.bmp").toStdString(), path("batch.out").toStdString()});
        QCOMPARE(render.exitCode, 0);
        QCOMPARE(readBmp(path("batch.out")), shown);
        // The same job again gives the same picture.
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        // Without this the comparisons would also hold if the check box had no effect at all.
        QVERIFY(Form2->Image3->picture() != shown); // no marks this time
        Form1->CheckBox1->setChecked(true);
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        Form1->CheckBox1->setChecked(false);
        // Nothing of the job without marks may remain in the next one.
        QCOMPARE(Form2->Image3->picture(), shown);
    }

    void captionCarriesTheSuffixOnlyWhileDrawing() {
        // Higher than the screen, so that the ticked CheckBox2 has something to reduce.
        writeBmp(grayMask(500, 2000, [](int, int y) { return y % 256; }), path("tall.bmp"));
        writeBmp(namedTile(100, 10), path("tile100.bmp"));
        QStringList captions;
        // Notes the caption at every step of the bar. The first step falls in the reduction, which
        // is when the longer caption has to be there.
        auto watch = connect(Form2->ProgressBar1, &QProgressBar::valueChanged,
                             [&] { captions << Form2->windowTitle(); });
        QStringList states;
        // Looks at the window halfway through: "1 1" means maximized and on top. As the list must
        // hold just one entry, the bar has to pass 50 exactly once.
        auto on = connect(Form2->ProgressBar1, &QProgressBar::valueChanged, [&] {
            if (Form2->ProgressBar1->value() == 50)
                states
                    << QStringLiteral("%1 %2").arg(Form2->isMaximized()).arg(Form2->alwaysOnTop());
        });
        Form1->CheckBox2->setChecked(true);
        draw(QStringLiteral("tile100.bmp"), QStringLiteral("tall.bmp"));
        Form1->CheckBox2->setChecked(false);
        // Both connections refer to variables of this function, while Form2 lives on until
        // cleanup(), so they must not outlast the function.
        disconnect(watch);
        disconnect(on);
        QVERIFY(!captions.isEmpty());
        QCOMPARE(captions.first(), PictureCaption + ReductionSuffix);
        QCOMPARE(states, QStringList{QStringLiteral("1 1")});
        QCOMPARE(Form2->windowTitle(), QStringLiteral("Picture"));
        // The mask is reduced to the height of 768 rows, and so to 500 x 768 / 2000 = 192 columns.
        // The tile adds 100 - 1 = 99 columns, and one row is lost.
        QCOMPARE(Form2->Image3->picture().size(), QSize(192 + 99, 767));
    }

    void refusedTileShowsTheErrorDialogOnly() {
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        const QImage previous = Form2->Image3->picture();
        const QPoint mainAt(7, 9);
        Form1->move(mainAt);
        const int beepsBefore = beeps;
        bool dialogShown = false;
        bool escapeClosed = true;
        // Has to exist before the draw below, which waits inside the dialog. Escape must leave the
        // dialog open, and only then does the click on its button close it.
        WhenModal modal([&] {
            dialogShown = QApplication::activeModalWidget() == Form4;
            QCOMPARE(Form4->Label2->text(), QStringLiteral("(от 30 до 256 пикселей в ширину)"));
            QTest::keyClick(Form4, Qt::Key_Escape); // only OK closes it
            escapeClosed = !Form4->isVisible();
            QTest::mouseClick(Form4->Button1, Qt::LeftButton);
        });
        // narrow.bmp has 29 columns where the dialog asks for 30 at least.
        draw(QStringLiteral("narrow.bmp"), QStringLiteral("mask.bmp"));
        QVERIFY(modal.ran());
        QVERIFY(dialogShown);
        QVERIFY(!escapeClosed);
        QVERIFY(!Form4->isVisible());
        // The dialog beeps once and takes the place of the error box, so no message is collected.
        QCOMPARE(beeps, beepsBefore + 1);
        QVERIFY(errors.isEmpty());
        QVERIFY(Form1->Button2->isEnabled()); // saving stays as it was
        QVERIFY(Form2->Image3->isHidden());   // the previous result is hidden
        // The old picture is hidden but kept, which is why saving may stay switched on.
        QCOMPARE(Form2->Image3->picture(), previous);
        QCOMPARE(Form1->pos(), mainAt);
    }

    void unreadableMaskStopsTheJobWithItsName() {
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        const int beepsBefore = beeps;
        refreshFiles();
        choose(QStringLiteral("tile.bmp"), true);
        // A mask that turns bad between its choice and the draw.
        writeBmp(grayMask(20, 20, [](int, int) { return 0; }), path("fading.bmp"));
        refreshFiles();
        // The file is sound at this moment, so the preview raises no error and the choice stands.
        choose(QStringLiteral("fading.bmp"), false);
        QFile::remove(path("fading.bmp"));
        // Not through draw(), which would read the list again and no longer find the file. The job
        // has to go to the disk for the mask and may not make do with the preview.
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("fading.bmp")));
        QCOMPARE(beeps, beepsBefore);
        QVERIFY(!Form2->isMaximized());
        QVERIFY(Form1->Button2->isEnabled());
    }

    void degenerateMaskIsRefusedBeforeTheWindowCoversTheScreen() {
        // The picture has one row less than the mask, so a mask of one row would leave none. The
        // preview still accepts it: the only message comes from the draw.
        writeBmp(grayMask(40, 1, [](int, int) { return 0; }), path("onerow.bmp"));
        draw(QStringLiteral("tile.bmp"), QStringLiteral("onerow.bmp"));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(QStringLiteral("at least 1 x 2 pixels")));
        // The check has to come before the window is enlarged and put on top, or the user would be
        // left with an empty window over the whole screen.
        QVERIFY(!Form2->isMaximized());
        QVERIFY(!Form2->alwaysOnTop());
    }

    void typingANameAndEnterSavesTheResult() {
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        const int beepsBefore = beeps;
        // The save button is off while the name is empty and goes on with the first characters;
        // Enter in the text box then saves.
        WhenModal modal([] {
            QVERIFY(!Form3->Button1->isEnabled());
            QTest::keyClicks(Form3->Edit1, QStringLiteral("abc"));
            QVERIFY(Form3->Button1->isEnabled());
            QTest::keyClick(Form3->Edit1, Qt::Key_Return);
        });
        // F2 opens the dialog and does not return until the action above has closed it.
        pressF2();
        QVERIFY(modal.ran());
        QVERIFY(!Form3->isVisible());
        QCOMPARE(beeps, beepsBefore + 1);
        // The name is used as typed, with no extension added.
        QVERIFY(QFile::exists(path("abc")));
        QCOMPARE(readBmp(path("abc")), Form2->Image3->picture());
        // The dialog is emptied after a save, so that the next showing starts without the old name
        // and with its button off.
        QVERIFY(Form3->Edit1->text().isEmpty());
        QVERIFY(!Form3->Button1->isEnabled());
    }

    void emptyNameEscapeAndCancelKeepTheDialogHonest() {
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        const int beepsBefore = beeps;
        bool stillOpen = false;
        // Tries the ways of leaving that must not work: Enter with an empty name, and Escape both
        // in the text box and in the dialog. Only then is a name typed and Cancel clicked, which
        // must throw the name away.
        WhenModal modal([&] {
            QTest::keyClick(Form3->Edit1, Qt::Key_Return); // empty: nothing
            QTest::keyClick(Form3->Edit1, Qt::Key_Escape); // no cancel button
            QTest::keyClick(Form3, Qt::Key_Escape);
            stillOpen = Form3->isVisible();
            QTest::keyClicks(Form3->Edit1, QStringLiteral("never"));
            QTest::mouseClick(Form3->Button2, Qt::LeftButton);
        });
        // Blocks until Cancel has been clicked by the action.
        Form1->Button2Click();
        QVERIFY(modal.ran());
        QVERIFY(stillOpen);
        QVERIFY(!QFile::exists(path("never")));
        QCOMPARE(beeps, beepsBefore);
        QVERIFY(Form3->Edit1->text().isEmpty()); // the next showing starts empty
    }

    /// The save goes through the file written all or nothing, whose rules output_test.cpp
    /// tries through the renderer: a failed write keeps the old file, and the dialog.
    void failedWriteKeepsTheOldFileAndTheDialog() {
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        // A plain file that the typed name below treats as a folder. Such a write fails for every
        // user, whatever rights the test runs with.
        QFile old(path("keep"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        const int beepsBefore = beeps;
        bool openAfterFailure = false;
        QString nameAfterFailure;
        WhenModal modal([&] {
            QTest::keyClicks(Form3->Edit1, QStringLiteral("keep/inside.bmp"));
            QTest::mouseClick(Form3->Button1, Qt::LeftButton);
            // Read inside the action, since after it the dialog is closed and its text is gone.
            openAfterFailure = Form3->isVisible();
            nameAfterFailure = Form3->Edit1->text();
            QTest::mouseClick(Form3->Button2, Qt::LeftButton);
        });
        Form1->Button2Click();
        QVERIFY(modal.ran());
        QVERIFY(openAfterFailure);
        QCOMPARE(nameAfterFailure, QStringLiteral("keep/inside.bmp"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(beeps, beepsBefore);
        // Reads the file that stood in the way, which must still hold its three letters.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    void savingOverAnInputOfThePictureIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("input"); // the file that name leads to
        QTest::addColumn<int>("link");      // 0: none; 1: a hard link, 2: a symbolic link
        QTest::newRow("the mask") << "mask.bmp"
                                  << "mask.bmp" << 0;
        QTest::newRow("the tile") << "tile.bmp"
                                  << "tile.bmp" << 0;
        QTest::newRow("the mask by another way") << "./sub/../mask.bmp"
                                                 << "mask.bmp" << 0;
        // The full path cannot stand in the table, because the folder is made only in init(),
        // after the rows are built. The empty text is replaced by it in the test.
        QTest::newRow("the tile by its full path") << ""
                                                   << "tile.bmp" << 0;
        QTest::newRow("the mask in other letters") << "MASK.BMP"
                                                   << "mask.bmp" << 0;
        QTest::newRow("a hard link to the mask") << "hard.bmp"
                                                 << "mask.bmp" << 1;
        QTest::newRow("a symbolic link to the tile") << "soft.bmp"
                                                     << "tile.bmp" << 2;
    }
    /// The save refuses to replace the tile or the mask the picture was drawn from, under any
    /// name that leads to it, as a failed write is refused: the error box, the dialog open with
    /// the name as typed, no beep, and the file as it was.
    void savingOverAnInputOfThePictureIsRefused() {
        // Each row makes its second name for the input first, then draws, tries to save under that
        // name and compares the input's bytes with those before the attempt.
        QFETCH(QString, typed);
        QFETCH(QString, input);
        QFETCH(int, link);
        if (typed.isEmpty())
            typed = path(input);
        std::error_code ec;
        // A hard link is a second name for the same file and a symbolic link is a file that points
        // to it. A comparison of path texts would miss both.
        if (link == 1)
            std::filesystem::create_hard_link(toPath(path(input)), toPath(path(typed)), ec);
        else if (link == 2)
            std::filesystem::create_symlink(toPath(input), toPath(path(typed)), ec);
        if (ec)
            QSKIP("This file system makes no links.");
        // Applies to the row in capitals only. Where no file answers to MASK.BMP, it is a new name
        // and saving to it would be quite right, so there is nothing to refuse.
        if (typed != input && typed.compare(input, Qt::CaseInsensitive) == 0 &&
            !QFileInfo::exists(path(typed)))
            QSKIP("This file system tells names apart by case: that is another file.");
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        // Read after the draw and before the save, so it is the state that the refusal has to
        // preserve.
        const Bytes before = readFile(toPath(path(input)));
        const int beepsBefore = beeps;
        bool openAfterRefusal = false;
        QString nameAfterRefusal;
        WhenModal modal([&] {
            QTest::keyClicks(Form3->Edit1, typed);
            // The save fails, so the dialog stays open and its state can be read on the next
            // lines; Cancel then lets Button2Click() return.
            QTest::keyClick(Form3->Edit1, Qt::Key_Return);
            openAfterRefusal = Form3->isVisible();
            nameAfterRefusal = Form3->Edit1->text();
            QTest::mouseClick(Form3->Button2, Qt::LeftButton);
        });
        Form1->Button2Click();
        QVERIFY(modal.ran());
        QVERIFY(openAfterRefusal);
        QCOMPARE(nameAfterRefusal, typed);
        QCOMPARE(beeps, beepsBefore);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("that the picture was drawn from")),
                 qPrintable(errors.first()));
        // The message names the input itself, which tells the user what is at stake when the typed
        // name looked unrelated.
        QVERIFY2(errors.first().contains(path(input)), qPrintable(errors.first()));
        QCOMPARE(readFile(toPath(path(input))), before);
    }

    void savingOverAnInputMovedSinceTheDrawingIsRefused_data() {
        QTest::addColumn<QString>("input"); // the file drawn from, in the folder "pictures"
        QTest::addColumn<bool>("folder");   // the folder moved, rather than the file renamed
        QTest::newRow("the mask renamed") << "mask.bmp" << false;
        QTest::newRow("the tile renamed") << "tile.bmp" << false;
        QTest::newRow("their folder moved") << "mask.bmp" << true;
    }
    /// The tile and the mask are kept under whatever names they have taken since the drawing:
    /// a file renamed, or the folder moved with the current directory in it, so that the
    /// input's own name now leads to it from there.
    void savingOverAnInputMovedSinceTheDrawingIsRefused() {
        QFETCH(QString, input);
        QFETCH(bool, folder);
        // A folder below the test's own, so that it can be moved while the test's folder stays
        // where cleanup() expects it.
        const QString pictures = path(QStringLiteral("pictures"));
        QVERIFY(QDir().mkdir(pictures));
        for (const char* name : {"tile.bmp", "mask.bmp"})
            QVERIFY(QFile::copy(path(QLatin1String(name)), pictures + '/' + QLatin1String(name)));
        // Makes the new folder the current directory as well, which the row with the moved folder
        // depends on.
        QVERIFY(Form1->DirectoryListBox1->openDirectory(pictures));
        choose(QStringLiteral("tile.bmp"), true);
        choose(QStringLiteral("mask.bmp"), false);
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QVERIFY(Form1->Button2->isEnabled());

        QString typed, moved;
        if (folder) {
            // The current directory moves along with the folder, so the plain name still leads to
            // the mask, although the full path it was drawn from no longer exists.
            typed = input;
            moved = path(QStringLiteral("moved/")) + input;
            if (!QDir().rename(pictures, path(QStringLiteral("moved"))))
                QSKIP("This system does not move the current directory.");
        } else {
            typed = QStringLiteral("renamed.bmp");
            // Here the path drawn from no longer exists either, and the typed name is one the
            // program has never seen. The file has to be recognised by what it is and not by its
            // path.
            moved = pictures + QStringLiteral("/renamed.bmp");
            QVERIFY(QFile::rename(pictures + '/' + input, moved));
        }
        // Read from the new place, where the same file now lies.
        const Bytes before = readFile(toPath(moved));
        const int beepsBefore = beeps;
        Form3->Edit1->setText(typed);
        Form3->Button1Click();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("that the picture was drawn from")),
                 qPrintable(errors.first()));
        QCOMPARE(beeps, beepsBefore);
        QCOMPARE(readFile(toPath(moved)), before);
    }

    /// Only the files the shown picture was drawn from are kept: a tile chosen for a job that
    /// was refused is replaced like any other file, and so are earlier inputs once another
    /// picture is drawn.
    void onlyTheInputsOfTheShownPictureAreKept() {
        writeBmp(namedTile(40, 20), path("tile2.bmp"));
        // Its 100 columns give the levels 0 to 99.
        writeBmp(grayMask(100, 50, [](int x, int) { return x; }), path("mask2.bmp"));
        // Saves as the dialog's button does, without opening the dialog. The outcome is read from
        // the errors and the files.
        const auto save = [](const QString& name) {
            Form3->Edit1->setText(name);
            Form3->Button1Click();
        };
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        const QImage first = Form2->Image3->picture();
        // Refused for its tile: the first picture is still the one shown and saved.
        WhenModal refusal([] { QTest::mouseClick(Form4->Button1, Qt::LeftButton); });
        draw(QStringLiteral("narrow.bmp"), QStringLiteral("mask2.bmp"));
        QVERIFY(refusal.ran());
        // Both files were chosen for the refused job but no picture was drawn from them, so they
        // are replaced without a message.
        save(QStringLiteral("narrow.bmp"));
        save(QStringLiteral("mask2.bmp"));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(readBmp(path("narrow.bmp")), first);
        QCOMPARE(readBmp(path("mask2.bmp")), first);
        // The shown picture still comes from this mask, so this save is the one refused and makes
        // the first error.
        save(QStringLiteral("mask.bmp"));
        QCOMPARE(errors.size(), 1);

        // Drawn from other files, the picture may replace the first ones.
        writeBmp(grayMask(100, 50, [](int x, int) { return x; }), path("mask2.bmp"));
        draw(QStringLiteral("tile2.bmp"), QStringLiteral("mask2.bmp"));
        const QImage second = Form2->Image3->picture();
        save(QStringLiteral("tile.bmp"));
        save(QStringLiteral("mask.bmp"));
        // Still the one error from before: the first inputs were given up when the second picture
        // was drawn.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(readBmp(path("tile.bmp")), second);
        QCOMPARE(readBmp(path("mask.bmp")), second);
        // The protection has moved on to the new inputs.
        save(QStringLiteral("tile2.bmp"));
        QCOMPARE(errors.size(), 2);
    }

    void closingThePictureWindowSwitchesSavingOff() {
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        QVERIFY(Form1->Button2->isEnabled());
        Form2->close();
        QVERIFY(!Form2->isVisible());
        QVERIFY(!Form1->Button2->isEnabled());
        QVERIFY(!Form1->N2->isEnabled());
        bool dialogOpened = false;
        // A plain timer serves here instead of a WhenModal, because the dialog is expected not to
        // come. If it does come, it is closed, so that the test fails and does not hang.
        QTimer::singleShot(50, [&] {
            dialogOpened = Form3->isVisible();
            if (dialogOpened)
                Form3->Button2Click();
        });
        pressF2();
        // Leaves the timer time to fire, so the last check is made after it has looked.
        QTest::qWait(100);
        QVERIFY(!dialogOpened);
    }

    /// Nothing can be saved once the picture window is closed, so its pictures go with it and
    /// their memory back to the system; the next job draws and saves as the first did.
    void closingThePictureWindowGivesBackItsPictures() {
        int returns = 0;
        bool emptiedFirst = false;
        // Looks at the pictures at the moment the memory is given back. They have to be empty by
        // then, as memory still held by them could not be returned.
        seams().returnFreedMemory = [&] {
            ++returns;
            emptiedFirst = Form2->Image1->isEmpty() && Form2->Image2->isEmpty() &&
                           Form2->Image3->isEmpty() && Form2->Image5->isEmpty();
        };
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        QVERIFY(!Form2->Image3->isEmpty());
        // A job alone gives nothing back; only closing the window does.
        QCOMPARE(returns, 0);
        Form2->close();
        QCOMPARE(returns, 1);
        QVERIFY(emptiedFirst);
        // The mask kept with the result has to go too, not only the pictures shown in the window.
        QVERIFY(Form2->resultMask().empty());

        // A job refused for its tile leaves saving off, with nothing to save.
        WhenModal refusal([] { QTest::mouseClick(Form4->Button1, Qt::LeftButton); });
        draw(QStringLiteral("narrow.bmp"), QStringLiteral("mask.bmp"));
        QVERIFY(refusal.ran());
        QVERIFY(!Form1->Button2->isEnabled());
        // The refused job must not bring the emptied window back on the screen.
        QVERIFY(Form2->isHidden());

        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        QVERIFY(Form2->isVisible());
        QCOMPARE(Form2->Image3->picture().size(), QSize(259, 99));
        QVERIFY(Form1->Button2->isEnabled());
        Form3->Edit1->setText(QStringLiteral("again.bmp"));
        Form3->Button1Click();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(readBmp(path("again.bmp")), Form2->Image3->picture());
    }

    void exitEndsTheProgramEvenWithThePictureOpen() {
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        QVERIFY(Form2->isVisible());
        // Runs as soon as the event loop below has started, because a loop that is not running yet
        // cannot be ended.
        QTimer::singleShot(0, [] { Form1->N3->trigger(); });
        QTimer failsafe;
        failsafe.setSingleShot(true);
        bool timedOut = false;
        // If the loop does not end by itself, this ends it after 5 seconds with the code 1, which
        // fails the comparison instead of hanging the run.
        connect(&failsafe, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        failsafe.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0); // the event loop ends
        QVERIFY(!timedOut);
        QVERIFY(!Form1->isVisible());
    }

    void closeRequestsDuringTheJobWaitForItsEnd() {
        // A larger mask than usual, so that the job has many steps at which waiting events can be
        // served.
        writeBmp(grayMask(900, 700, [](int x, int y) { return (x * y) % 256; }), path("big.bmp"));
        int progressSeen = 0;
        bool stillOpenDuringJob = true;
        auto watch = connect(Form2->ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
            if (value == 10) {
                // Close requests as the window manager would send them, mid-job.
                QCoreApplication::postEvent(Form2, new QCloseEvent);
                QCoreApplication::postEvent(Form1, new QCloseEvent);
                // Tries to start a job inside the running one, which must have no effect.
                QTimer::singleShot(0, [] { Form1->Button1Click(); }); // no second job
            }
            if (value == 50)
                stillOpenDuringJob = Form2->isVisible() && Form1->isVisible();
            ++progressSeen;
        });
        QSize completed;
        // Notes the size as soon as saving becomes available. Afterwards the waiting close request
        // empties the pictures, so the size could no longer be read at the end of the test.
        auto end = connect(Form2, &TForm2::savingAvailable, [&](bool on) {
            if (on)
                completed = Form2->Image3->picture().size();
        });
        draw(QStringLiteral("tile.bmp"), QStringLiteral("big.bmp"));
        disconnect(watch);
        disconnect(end);
        QVERIFY(progressSeen > 50);
        QVERIFY(stillOpenDuringJob);
        // 900 + 60 - 1 by 700 - 1: the picture is whole and was not cut short by the requests.
        QCOMPARE(completed, QSize(959, 699)); // the job completed
        QVERIFY(!Form2->isVisible());         // then the waiting requests were served
        QVERIFY(!Form1->isVisible());
        QVERIFY(!Form1->Button2->isEnabled());
    }

    void captionsFitTheirControls() {
        // Every caption of the four windows, in the font the program carries, whatever fonts
        // the desktop has (the test runs with DejaVu alone).
        QStringList tooSmall;
        for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2),
                                static_cast<QWidget*>(Form3), static_cast<QWidget*>(Form4)}) {
            for (QWidget* w : window->findChildren<QWidget*>()) {
                QString text;
                int needed = 0;
                // A push button is tested for before the general button type, which it is derived
                // from; in the other order it would be measured like a check box.
                if (auto* label = qobject_cast<QLabel*>(w)) {
                    text = label->text();
                    needed = label->sizeHint().width();
                } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                    text = button->text();
                    // The 8 pixels are room for the button's edges beside the caption.
                    needed = w->fontMetrics().horizontalAdvance(text) + 8;
                } else if (auto* box = qobject_cast<QAbstractButton*>(w)) {
                    // The indicator, the space after it and the caption.
                    const bool radio = qobject_cast<QRadioButton*>(w);
                    text = box->text();
                    needed = w->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth
                                                           : QStyle::PM_IndicatorWidth) +
                             w->style()->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                           : QStyle::PM_CheckBoxLabelSpacing) +
                             w->fontMetrics().horizontalAdvance(text);
                }
                // Skips the widgets that are none of these kinds and those without a caption.
                if (text.isEmpty())
                    continue;
                // The height counts as well as the width. Misfits are collected, so that one run
                // names them all.
                if (needed > w->width() || w->fontMetrics().height() > w->height())
                    tooSmall << QStringLiteral("%1 \"%2\": needs %3 x %4, has %5 x %6")
                                    .arg(w->objectName(), text)
                                    .arg(needed)
                                    .arg(w->fontMetrics().height())
                                    .arg(w->width())
                                    .arg(w->height());
            }
        }
        QVERIFY2(tooSmall.isEmpty(), qPrintable(tooSmall.join(QLatin1Char('\n'))));
        // QFontInfo tells the font really in use and not the one asked for. With a substitute font
        // the measurements above would say nothing about the program's own.
        QCOMPARE(QFontInfo(Form1->Button1->font()).family(), QStringLiteral("Liberation Sans"));
    }

    void dialogsBelongToTheMainWindow() {
        for (QDialog* dialog : {static_cast<QDialog*>(Form3), static_cast<QDialog*>(Form4)}) {
            QCOMPARE(dialog->parentWidget(), Form1);
            QVERIFY(dialog->isWindow());
            // Asks for the native window, without which windowHandle() would be null for a dialog
            // that has not been shown yet. The parent set there is what makes the window manager
            // keep the dialog above the main window.
            dialog->winId();
            QCOMPARE(dialog->windowHandle()->transientParent(), Form1->windowHandle());
        }
    }

    void listRowsAre16PixelsHigh() {
        // There is a first row in both lists: init() has written files, and the tree holds at
        // least the open folder.
        QCOMPARE(Form1->FileListBox1->visualItemRect(Form1->FileListBox1->item(0)).height(), 16);
        QCOMPARE(
            Form1->DirectoryListBox1->visualItemRect(Form1->DirectoryListBox1->item(0)).height(),
            16);
    }

    void tabFollowsTheWindowsOrder() {
        QApplication::setActiveWindow(Form1);
        QTRY_VERIFY(Form1->isActiveWindow());
        Form1->FileListBox1->setFocus();
        // The order starting after the file list and ending on it again, so the walk below is one
        // full round through all eleven controls.
        const QList<QWidget*> expected{
            Form1->RadioButton2, Form1->RadioButton1, Form1->Button1,
            Form1->Edit1,        Form1->Edit2,        Form1->Button2,
            Form1->ComboBox1,    Form1->CheckBox1,    Form1->DirectoryListBox1,
            Form1->CheckBox2,    Form1->FileListBox1};
        // The draw and save buttons take focus only when enabled.
        choose(QStringLiteral("tile.bmp"), true);
        choose(QStringLiteral("mask.bmp"), false);
        // Finishing a job is what enables the save button, and choosing both pictures enables the
        // draw button.
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        QApplication::setActiveWindow(Form1);
        // The draw has brought up the picture window, and Tab moves the focus only in the active
        // one.
        QTRY_VERIFY(Form1->isActiveWindow());
        Form1->FileListBox1->setFocus();
        for (QWidget* next : expected) {
            // The key goes to whichever widget has the focus now, so each step starts from where
            // the last one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // The level box's line edit stands for the box.
            if (focus && focus->parentWidget() == Form1->ComboBox1)
                focus = Form1->ComboBox1;
            QCOMPARE(focus, next);
        }
    }

    void enterPressesTheFocusedButton() {
        choose(QStringLiteral("tile.bmp"), true);
        choose(QStringLiteral("mask.bmp"), false);
        QApplication::setActiveWindow(Form1);
        QTRY_VERIFY(Form1->isActiveWindow());
        Form1->Button1->setFocus();
        QTest::keyClick(Form1->Button1, Qt::Key_Return);
        // The size shows that Enter ran the whole job.
        QCOMPARE(Form2->Image3->picture().size(), QSize(259, 99));
        // In the save dialog too: Cancel with the focus and Enter closes it.
        WhenModal modal([] {
            Form3->Button2->setFocus();
            QTest::keyClick(Form3->Button2, Qt::Key_Return);
        });
        Form1->Button2Click();
        QVERIFY(modal.ran());
        QVERIFY(!Form3->isVisible());
    }

    void longNamesShowTheirStart() {
        const QString name = QStringLiteral("a very long name for a background tile picture.bmp");
        writeBmp(namedTile(40, 10), path(name));
        refreshFiles();
        choose(name, true);
        QCOMPARE(Form1->Edit1->text(), name);
        // With the cursor at the start the box shows the beginning of a name that is too long for
        // it, where a new text would otherwise show its end.
        QCOMPARE(Form1->Edit1->cursorPosition(), 0);
    }

    void previewOfExtremeProportionsStaysInItsBox() {
        // 64 bytes of run-length data for a picture 1 pixel wide and 20,000,000 high.
        writeFile(toPath(path("needle.bmp")), runLengthStub(1, 20000000));
        refreshFiles();
        choose(QStringLiteral("needle.bmp"), true);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        // The reduced width is far below half a pixel and becomes 0, the same place as for the
        // thin column in previewGeometry_data(). The height still fills the box and does not
        // overflow it.
        QCOMPARE(Form1->Image4->geometry(), QRect(88, 16, 0, 113));
    }

    void windowsStandWhereTheyBelongJobAfterJob() {
        // The picture window's frame at the screen's top-left corner and the main window's
        // frame in the middle, the same after every job, also after the picture window was
        // closed and the main window moved.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QList<QRect> mainFrames;
        for (int round = 0; round < 3; ++round) {
            // A different place in each round, so that equal frames afterwards cannot come from
            // the window having stayed where it was.
            Form1->move(7 * round, 5);
            draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
            // Lets the window system's answers to the moves come in before the frames are read.
            QCoreApplication::processEvents();
            QCOMPARE(Form2->frameGeometry().topLeft(), screen.topLeft());
            mainFrames << Form1->frameGeometry();
            // Each later round has to show the window again, and still at the corner.
            Form2->close();
        }
        QCOMPARE(mainFrames.at(1), mainFrames.at(0));
        QCOMPARE(mainFrames.at(2), mainFrames.at(0));
        const QPoint centre = screen.center();
        // One pixel of play in each direction, because the middle of an even length falls between
        // two pixels.
        QVERIFY2(qAbs(mainFrames.at(0).center().x() - centre.x()) <= 1 &&
                     qAbs(mainFrames.at(0).center().y() - centre.y()) <= 1,
                 qPrintable(QStringLiteral("main window frame at %1,%2 %3x%4")
                                .arg(mainFrames.at(0).x())
                                .arg(mainFrames.at(0).y())
                                .arg(mainFrames.at(0).width())
                                .arg(mainFrames.at(0).height())));
    }

    void pictureWindowIsFixedInSizeOutsideTheJob() {
        // The window manager offers neither resizing nor maximizing a window of fixed size;
        // the job still maximizes it while it draws.
        bool maximizedWhileDrawing = false;
        auto watch = connect(Form2->ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
            // Looked at halfway through the job, when the fixed size must be lifted:
            // QWIDGETSIZE_MAX is Qt's value for no upper limit.
            if (value == 50)
                maximizedWhileDrawing =
                    Form2->isMaximized() &&
                    Form2->maximumSize() == QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        });
        writeBmp(grayMask(400, 300, [](int x, int y) { return (x * y) % 256; }), path("big.bmp"));
        draw(QStringLiteral("tile.bmp"), QStringLiteral("big.bmp"));
        disconnect(watch);
        QVERIFY(maximizedWhileDrawing);
        // Least and greatest size are the same, 400 + 60 - 1 by 300 - 1, so the window can no
        // longer be resized once the job is over.
        QCOMPARE(Form2->minimumSize(), QSize(459, 299));
        QCOMPARE(Form2->maximumSize(), QSize(459, 299));
    }

    void windowButtons_data() {
        // A number and not a pointer, because the rows are built before init() creates the
        // windows.
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("minimize");
        QTest::addColumn<bool>("close");
        QTest::newRow("main window") << 1 << true << true;
        QTest::newRow("picture window") << 2 << false << true;
        QTest::newRow("save dialog") << 3 << false << false;
        QTest::newRow("error dialog") << 4 << false << false;
    }
    void windowButtons() {
        QFETCH(int, window);
        QFETCH(bool, minimize);
        QFETCH(bool, close);
        // Turns the numbers 1 to 4 into the windows of this row, hence the index less one.
        const QWidget* forms[] = {Form1, Form2, Form3, Form4};
        const Qt::WindowFlags flags = forms[window - 1]->windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint)); // only the buttons asked for
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), minimize);
        QCOMPARE(flags.testFlag(Qt::WindowCloseButtonHint), close);
    }

    void pictureRoomScrollsOnlyWhatTheScreenCannotShow_data() {
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("tall");
        // A 1024 x 768 screen, a frame of 1 pixel with a 20-pixel title bar, 14-pixel bars.
        QTest::newRow("fits") << QSize(259, 99) << QSize(259, 99) << false << false;
        // The left border leaves 1024 - 1 = 1023 columns, and the right border may stand off the
        // screen. No bar is needed up to that width.
        QTest::newRow("right border past the edge")
            << QSize(1023, 300) << QSize(1023, 300) << false << false;
        // Below the title bar 768 - 20 = 748 rows are left, too few for 767. The vertical bar adds
        // 14 columns, 291 + 14 = 305, and the height becomes 768 - 20 - 1 = 747, with the whole
        // frame on the screen.
        QTest::newRow("reduced tall mask: title bar pushes it off")
            << QSize(291, 767) << QSize(305, 747) << false << true;
        QTest::newRow("just fits below the title bar")
            << QSize(291, 748) << QSize(291, 748) << false << false;
        // The smallest height that needs a bar, against the row before, which is the largest that
        // needs none.
        QTest::newRow("one row more") << QSize(291, 749) << QSize(305, 747) << false << true;
        // The width is cut to 1024 - 2 = 1022, and the horizontal bar adds its 14 pixels to the
        // height: 300 + 14 = 314.
        QTest::newRow("too wide") << QSize(1900, 300) << QSize(1022, 314) << true << false;
        // 1015 columns would fit alone, but 800 rows need a vertical bar, and 1015 + 14 = 1029 is
        // more than 1023. One bar so brings on the other, and the rule has to look at the width
        // again after adding the first.
        QTest::newRow("vertical bar makes it too wide")
            << QSize(1015, 800) << QSize(1022, 747) << true << true;
        QTest::newRow("both ways") << QSize(2000, 2000) << QSize(1022, 747) << true << true;
    }
    void pictureRoomScrollsOnlyWhatTheScreenCannotShow() {
        QFETCH(QSize, content);
        QFETCH(QSize, size);
        QFETCH(bool, wide);
        QFETCH(bool, tall);
        // A calculation on sizes alone, so frames and bars of any size can be tried without a
        // window. The margins are in the order left, top, right, bottom.
        const PictureRoom room = pictureRoom(content, QSize(1024, 768), QMargins(1, 20, 1, 1), 14);
        QCOMPARE(room.size, size);
        QCOMPARE(room.wide, wide);
        QCOMPARE(room.tall, tall);
    }

    void reducedTallPictureScrollsInTheWindow() {
        // 500 x 2000 reduced to the screen's height: on a 1024 x 768 screen 291 x 767 pixels,
        // unchanged, which the title bar would push past the screen's bottom edge.
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        // Here the real screen counts and not the fixed 1024 x 768, because the window's real
        // frame is compared with it below.
        seams().screenSize = [free] { return free.size(); };
        writeBmp(grayMask(500, 2000, [](int, int y) { return y % 256; }), path("tall.bmp"));
        writeBmp(namedTile(100, 10), path("tile100.bmp"));
        Form1->CheckBox2->setChecked(true);
        draw(QStringLiteral("tile100.bmp"), QStringLiteral("tall.bmp"));
        Form1->CheckBox2->setChecked(false);
        // The mask is reduced to the free height, and the picture has one row less.
        QCOMPARE(Form2->Image3->picture().height(), free.height() - 1);
        QVERIFY(free.contains(Form2->frameGeometry()));
        const auto* area = Form2->findChild<QScrollArea*>();
        QVERIFY(area->verticalScrollBar()->isVisible());
        // The bar reaches exactly the rows that do not fit. A larger range would scroll into empty
        // space, and a smaller one would hide the last rows.
        QCOMPARE(area->verticalScrollBar()->maximum(),
                 free.height() - 1 - area->viewport()->height());
        QVERIFY(!area->horizontalScrollBar()->isVisible());
    }

    void newlyOpenedFolderListStartsAtTheTop() {
        QDir top(dir->path());
        // Two folders with as many files each, so the second list is long enough to be shown
        // scrolled if the position were kept.
        for (const char* folder : {"many", "more"}) {
            QVERIFY(top.mkdir(QString::fromLatin1(folder)));
            for (int i = 1; i <= 18; ++i) {
                // The number is padded to two digits, f01 to f18, so the order by name is also the
                // order by number.
                QFile f(path(QStringLiteral("%1/f%2.bmp")
                                 .arg(QLatin1String(folder))
                                 .arg(i, 2, 10, QLatin1Char('0'))));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        FileListBox* list = Form1->FileListBox1;
        QVERIFY(Form1->DirectoryListBox1->openDirectory(path("many")));
        list->scrollToBottom();
        // Makes sure that there was a scroll position to lose; with a list that fits its box the
        // test would prove nothing.
        QVERIFY(list->verticalScrollBar()->value() > 0);
        QVERIFY(Form1->DirectoryListBox1->openDirectory(path("more")));
        QCoreApplication::processEvents();
        QCOMPARE(list->verticalScrollBar()->value(), 0);
        QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(0))));
    }

    void errorBoxForALongNameFitsTheScreen() {
        // A path without a single blank, which a text box could not break into lines by itself.
        const QString name = QStringLiteral("/tmp/") + QString(150, QLatin1Char('n')) +
                             QStringLiteral("/a_very_long_file_name_without_any_blank_in_it.bmp");
        const QString message = QStringLiteral("The file \"%1\" could not be read.").arg(name);
        // The box also has Form1 as its parent. The pointer deletes it at the end of the test,
        // before cleanup() destroys Form1, so it is deleted once.
        std::unique_ptr<QMessageBox> box = makeErrorBox(message, Form1);
        // Shown without waiting for an answer, so that the test can go on and measure it.
        box->show();
        QCoreApplication::processEvents();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(box->frameGeometry().width() <= screen.width(),
                 qPrintable(QString::number(box->frameGeometry().width())));
        // It reads the same: only invisible break points were added.
        QCOMPARE(box->text().remove(QChar(0x200B)), message);
        box->close();
    }

    void minimizedModalDialogComesBackWithItsParent_data() {
        QTest::addColumn<bool>("parentMinimizedToo");
        QTest::addColumn<bool>("pictureOnScreen");
        QTest::newRow("alone, parent still shown") << false << false;
        QTest::newRow("with its parent, nothing else on the screen") << true << false;
        QTest::newRow("with its parent, the picture still shown") << true << true;
    }
    // A minimized modal dialog still blocks its parent, so the program would seem dead if it could
    // not be brought back. The rows differ in whether anything is left on the screen for the user
    // to click.
    void minimizedModalDialogComesBackWithItsParent() {
        QFETCH(bool, parentMinimizedToo);
        QFETCH(bool, pictureOnScreen);
        draw(QStringLiteral("tile.bmp"), QStringLiteral("mask.bmp"));
        // Hidden and not closed: closing would drop the picture and switch saving off, and the
        // dialog could not be opened.
        if (!pictureOnScreen)
            Form2->hide();
        bool back = false;
        bool stayedDown = false;
        WhenModal modal([&] {
            Form3->showMinimized();
            if (parentMinimizedToo)
                Form1->showMinimized();
            if (pictureOnScreen || !parentMinimizedToo) {
                // Something is left to click: the dialog waits until the user turns to its
                // parent.
                QTest::qWait(300);
                // Read after the wait, to show that the dialog does not jump back up while the
                // user can still reach another window.
                stayedDown = Form3->isMinimized();
                Form1->showNormal();
                QApplication::setActiveWindow(Form1);
            }
            // In the row where nothing is left on the screen, no step of the user comes before
            // this: the dialog and its parent have to return by themselves within two seconds.
            back = QTest::qWaitFor([] { return !Form3->isMinimized() && !Form1->isMinimized(); },
                                   2000);
            // Closes the dialog whatever was found, or Button2Click() below would not return.
            Form3->Button2Click();
        });
        Form1->Button2Click();
        QVERIFY(modal.ran());
        QVERIFY(back);
        // stayedDown is set only in these rows; in the other one it keeps its first value and says
        // nothing.
        if (pictureOnScreen || !parentMinimizedToo)
            QVERIFY(stayedDown);
    }

    void aPictureThatFitsTheScreenHasNoScrollBar() {
        // As wide as the screen holds right of the frame's left border (1023 columns on a
        // 1024-pixel screen with a 1-pixel border): the right border may stand past the edge.
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        // The width of the frame's left border: the distance from the frame's edge to the area
        // inside it.
        const int left = Form1->geometry().x() - Form1->frameGeometry().x();
        writeBmp(namedTile(100, 10), path("tile100.bmp"));
        // The width is chosen so that the picture comes out at screen.width() - left. With 1024
        // columns and a border of 1 the mask has 924, and 924 + 100 - 1 = 1023.
        writeBmp(grayMask(screen.width() - left - 99, 300, [](int, int) { return 0; }),
                 path("screenwide.bmp"));
        draw(QStringLiteral("tile100.bmp"), QStringLiteral("screenwide.bmp"));
        QCOMPARE(Form2->Image3->width(), screen.width() - left);
        const auto* area = Form2->findChild<QScrollArea*>();
        QVERIFY(area);
        QVERIFY(!area->horizontalScrollBar()->isVisible());
        QVERIFY(!area->verticalScrollBar()->isVisible());
        QCOMPARE(Form2->size(), QSize(screen.width() - left, 299));
        // A picture only a few rows high gets a window as low.
        writeBmp(grayMask(200, 5, [](int, int) { return 0; }), path("strip.bmp"));
        draw(QStringLiteral("tile100.bmp"), QStringLiteral("strip.bmp"));
        // 200 + 100 - 1 by 5 - 1. No least height of the window or of its scroll area may make it
        // higher than the picture.
        QCOMPARE(Form2->size(), QSize(299, 4));
    }
};

// The tests need a QApplication for their widgets, which this makes before running them.
QTEST_MAIN(UiTest)
#include "ui_test.moc"
