// The directory tree and the file list against the folders a user really has: names that are
// not UTF-8, folders that cannot be entered, and a folder deleted while it is open.

#include "DirectoryListBox.h"
#include "EngineBridge.h"
#include "FileListBox.h"
#include "ImageControl.h"
#include "Program.h"
#include "ProgramFont.h"
#include "Seams.h"
#include "TestImages.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

/// A name as the system stores it, byte for byte.
fs::path bytes(const QByteArray& name) {
    // The length is passed along, so the bytes alone make the name. On a POSIX system fs::path
    // keeps a narrow string as it is: "\xF4\xEE\xED.bmp" becomes a name of seven bytes, with no
    // conversion to or from UTF-8.
    return fs::path(std::string(name.constData(), std::size_t(name.size())));
}

// A tile 60 pixels wide and 20 high. The width matters to the tests that draw: the finished
// picture is as wide as mask and tile together, less one.
void writeTile(const fs::path& path) {
    writeFile(path, bmp24(namedTile(60, 20).view()));
}

// With writeTile()'s 60 columns this mask of 200 x 100 gives a picture of 200 + 60 - 1 = 259 by
// 100 - 1 = 99 pixels, the size the tests expect. The remainder keeps the grey level within 0 to
// 255.
void writeMask(const fs::path& path) {
    writeFile(path,
              bmp24(greyPicture(200, 100, [](int x, int y) { return (x + 2 * y) % 256; }).view()));
}

// The rows' texts in order, without blanks at either end, so that rows of the tree and of the file
// list can both be compared with bare names. A name that itself begins or ends with a blank could
// not be told from one that does not.
QStringList rowsOf(const QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text().trimmed();
    return rows;
}

/// The system's words for an error, as the error box quotes them.
QString reasonFor(std::errc error) {
    // The words are asked of the standard library at run time, because they differ from system to
    // system and a literal would hold on one of them only.
    return QString::fromStdString(std::make_error_code(error).message());
}

/// What becomes of a listed folder before the user opens it.
enum Change { Deleted, FileInItsPlace, LoopOfLinks, NoLeaveToRead, NoLeaveToEnter };

} // namespace

// Qt Test runs init() before and cleanup() after every row of every test, so each row has its own
// folder and windows. A test first writes its files, then calls start(), then acts on the lists by
// the names they show and compares the results with the paths as stored.
class FilesTest : public QObject {
    Q_OBJECT

private:
    // The folder of the current row, made in init() and removed in cleanup() once no window or
    // current directory needs it.
    std::unique_ptr<TempDir> dir;
    // Where the test program itself was started; cleanup() goes back there before the row's folder
    // is removed.
    fs::path startDirectory;
    // The messages the program wanted to show, in order. The showError seam fills it, and tests
    // compare whole messages as well as their number.
    QStringList errors;

    fs::path top() const { return dir->path(); }
    QString shownTop() const { return fromPath(top()); }

    /// The program as it starts in the test's folder, once the folder holds what the test
    /// wrote.
    void start() {
        // The current directory is set before the windows are made, because they open on it. Files
        // written after this call are not in the lists until a folder is opened again, which the
        // tests of changed and deleted folders rely on.
        fs::current_path(top());
        createWindows();
        Form1->show();
    }

    /// Clicks the file list's row that shows this name.
    static void click(const QString& shown) {
        // Exactly one row must match: two stored names can look the same once their odd bytes are
        // shown as unknown characters, and the click would then be ambiguous. A failed check here
        // marks the test as failed but returns only from this helper.
        const auto items = Form1->FileListBox1->findItems(shown, Qt::MatchExactly);
        QVERIFY2(items.size() == 1, qPrintable(shown));
        const QRect r = Form1->FileListBox1->visualItemRect(items.first());
        // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and
        // not to the list widget around it.
        QTest::mouseClick(Form1->FileListBox1->viewport(), Qt::LeftButton, {}, r.center());
    }

    // The radio button is set first, since it decides whether the clicked file becomes the tile or
    // the mask.
    static void choose(const QString& shown, bool asTile) {
        (asTile ? Form1->RadioButton1 : Form1->RadioButton2)->setChecked(true);
        click(shown);
    }

    /// Highlights the tree's row that shows this name and presses Enter on it.
    static void enterInTree(const QString& shown) {
        DirectoryListBox* tree = Form1->DirectoryListBox1;
        // The first row with this name is taken. The tree shows the folders above the open one
        // too, so a test's folder should not share its name with one of those.
        const int row = int(rowsOf(tree).indexOf(shown));
        QVERIFY2(row >= 0, qPrintable(shown));
        tree->setFocus();
        // Moving the highlight opens nothing by itself; the Enter that follows does.
        tree->setCurrentRow(row);
        QTest::keyClick(tree, Qt::Key_Return);
    }

private slots:
    void initTestCase() {
        startDirectory = fs::current_path();
        applyProgramFont();
    }

    // No windows are made here, unlike in a test whose files are the same for every row: each test
    // has to fill its folder before start() reads it.
    void init() {
        errors.clear();
        // A fixed size keeps the results independent of the desktop the tests run on.
        seams().screenSize = [] { return QSize(1024, 768); };
        seams().beep = [] {};
        // The message is kept instead of shown, so no box waits for a click and the test can read
        // the text.
        seams().showError = [this](const QString& m) { errors << m; };
        dir = std::make_unique<TempDir>();
    }

    void cleanup() {
        // A row that is skipped before start() has made no windows.
        if (Form1)
            destroyWindows();
        // The folder is left before it is removed, since some systems refuse to delete a current
        // directory.
        fs::current_path(startDirectory);
        // Folders a test shut are opened again, so that they can be removed.
        std::error_code ec;
        // Only the entries directly in the folder are visited, which is where the tests shut
        // theirs. increment() sets ec afresh, so an entry whose type cannot be told, such as a
        // link to itself, does not end the walk.
        for (fs::directory_iterator it(top(), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        // This comes after the permissions are given back and the windows are gone, or the removal
        // could fail on a folder that cannot be read or entered.
        dir.reset();
        restoreDefaultSeams();
    }

    void namesThatAreNotTextAreListedDrawnAndSaved_data() {
        QTest::addColumn<QByteArray>("folder"); // empty: the folder the program starts in
        QTest::addColumn<QByteArray>("tile");
        QTest::addColumn<QByteArray>("mask");
        QTest::addColumn<QString>("shownFolder");
        QTest::addColumn<QString>("shownTile");
        QTest::addColumn<QString>("shownMask");
        const QString unknown(QChar(0xFFFD));
        // Builds an expected name from a number of unknown characters and a plain rest. Every byte
        // that is no text in these rows is 0xC0 or above, so none can continue the one before it
        // in UTF-8, and each shows as one unknown character: "\xF4\xEE\xED.bmp" is shown(3,
        // ".bmp").
        const auto shown = [&](int unknowns, const char* rest) {
            return unknown.repeated(unknowns) + QString::fromLatin1(rest);
        };
        // "фон.bmp" and "маска.bmp" as cp1251 and KOI8-R store them.
        QTest::newRow("cp1251 names") << QByteArray() << QByteArray("\xF4\xEE\xED.bmp")
                                      << QByteArray("\xEC\xE0\xF1\xEA\xE0.bmp") << QString()
                                      << shown(3, ".bmp") << shown(5, ".bmp");
        QTest::newRow("KOI8-R names") << QByteArray() << QByteArray("\xC6\xCF\xCE.bmp")
                                      << QByteArray("\xCD\xC1\xD3\xCB\xC1.bmp") << QString()
                                      << shown(3, ".bmp") << shown(5, ".bmp");
        QTest::newRow("bytes that are no text")
            << QByteArray() << QByteArray("bad\xFF\xFE.bmp") << QByteArray("mask\xFF.bmp")
            << QString() << QStringLiteral("bad") + shown(2, ".bmp")
            << QStringLiteral("mask") + shown(1, ".bmp");
        // "Архив" in cp1251 and in KOI8-R.
        QTest::newRow("cp1251 folder")
            << QByteArray("\xC0\xF0\xF5\xE8\xE2") << QByteArray("tile.bmp")
            << QByteArray("mask.bmp") << shown(5, "") << QStringLiteral("tile.bmp")
            << QStringLiteral("mask.bmp");
        // The hardest case: neither the folder nor the files in it have a name that can be turned
        // into text and back, so each part of the path has to be carried as bytes.
        QTest::newRow("KOI8-R folder and names")
            << QByteArray("\xE1\xD2\xC8\xC9\xD7") << QByteArray("\xC6\xCF\xCE.bmp")
            << QByteArray("\xCD\xC1\xD3\xCB\xC1.bmp") << shown(5, "") << shown(3, ".bmp")
            << shown(5, ".bmp");
    }
    // Follows such names through the whole program: listed, opened, chosen, previewed, drawn and
    // saved beside. The lists and boxes are checked against the shown text and the paths against
    // the stored bytes, because the shown text cannot be turned back into a path.
    void namesThatAreNotTextAreListedDrawnAndSaved() {
#if defined(Q_OS_WIN)
        QSKIP("Windows stores names as UTF-16: there are no bytes that are not text.");
#endif
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, tile);
        QFETCH(QByteArray, mask);
        QFETCH(QString, shownFolder);
        QFETCH(QString, shownTile);
        QFETCH(QString, shownMask);
        const fs::path place = folder.isEmpty() ? top() : top() / bytes(folder);
        // For the rows without a folder this names the existing top folder, which
        // create_directories() accepts without an error.
        fs::create_directories(place);
        writeTile(place / bytes(tile));
        writeMask(place / bytes(mask));
        start();
        // start() opened the top folder, so only the rows with a folder of their own have to go
        // down the tree.
        if (!folder.isEmpty()) {
            enterInTree(shownFolder);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            // The comparison is of stored bytes. A program that entered the folder by its shown
            // name, five unknown characters, would find no such folder.
            QCOMPARE(fs::current_path(), place);
            QCOMPARE(Form1->DirectoryListBox1->directoryPath(), place);
        }
        QStringList files = {shownTile, shownMask};
        // The list is in order of name and not of writing: mask.bmp stands before tile.bmp, though
        // the tile was written first.
        files.sort(Qt::CaseInsensitive);
        QCOMPARE(rowsOf(Form1->FileListBox1), files);

        choose(shownTile, true);
        choose(shownMask, false);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(Form1->Edit1->text(), shownTile);
        QCOMPARE(Form1->Edit2->text(), shownMask);
        QVERIFY(Form1->Label4->text().endsWith(QLatin1Char('/') + shownTile));
        // The paths kept for the draw hold the original bytes, while the text boxes above hold the
        // unknown characters.
        QCOMPARE(Form1->tilePath(), place / bytes(tile));
        QCOMPARE(Form1->maskPath(), place / bytes(mask));
        QVERIFY(Form1->Image4->isVisible());
        // The tile is smaller than the preview's box, so it is shown unscaled.
        QCOMPARE(Form1->Image4->picture().size(), QSize(60, 20));
        QVERIFY(Form1->Image5->isVisible());

        QVERIFY(Form1->Button1->isEnabled());
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        // The draw reads the files again through the kept paths, so an error here would mean that
        // a path was rebuilt from shown text.
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        const QImage drawn = Form2->Image3->picture();
        QCOMPARE(drawn.size(), QSize(259, 99)); // the mask's size, less a pixel each way

        // Saved under a typed name, beside the pictures.
        Form3->Edit1->setText(QStringLiteral("saved.bmp"));
        // The handler is called directly, without opening the dialog. The typed name is relative,
        // so the file is expected in the current directory, which is the folder opened above.
        Form3->Button1Click();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        const Bytes saved = readFile(place / "saved.bmp");
        const QByteArray file(reinterpret_cast<const char*>(saved.data()), qsizetype(saved.size()));
        // Qt's own BMP reader decodes the file, independently of the program's. Images of
        // different pixel formats count as unequal, hence the conversion.
        QCOMPARE(QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32), drawn);
    }

    void controlCharactersInNamesShowAsUnknown_data() {
        QTest::addColumn<QString>("name"); // as stored, in UTF-8
        QTest::addColumn<QString>("shown");
        const QString unknown(QChar(0xFFFD));
        QTest::newRow("a line break") << QStringLiteral("new\nline") << "new" + unknown + "line";
        // Only the control characters are replaced. The printable rest of an escape sequence, here
        // "[2J", stays as it is.
        QTest::newRow("a tab and an escape")
            << QStringLiteral("tab\there\x1B[2J") << "tab" + unknown + "here" + unknown + "[2J";
        QTest::newRow("a C1 control") << QStringLiteral("csi\u009B31m") << "csi" + unknown + "31m";
        // "rtl" U+202E "gnp.bmp" would read "rtlpmb.png".
        QTest::newRow("a right-to-left override")
            << QStringLiteral("rtl\u202Egnp") << "rtl" + unknown + "gnp";
        QTest::newRow("an isolate and a mark")
            << QStringLiteral("a\u2067b\u200Fc") << "a" + unknown + "b" + unknown + "c";
    }
    /// A name that holds a control character or a bidirectional control shows it as an
    /// unknown character, in the lists and the text boxes alike: a line break would hide the
    /// rest of the name, and U+202E would show what follows it backwards, so that a name could
    /// pass for another. The file is still the one stored under its own name.
    void controlCharactersInNamesShowAsUnknown() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
#if defined(Q_OS_WIN)
        // Only the rows with characters below 0x20 are skipped on Windows; the C1 and
        // bidirectional rows can be stored there and still run.
        for (const QChar c : name)
            if (c.unicode() < 0x20)
                QSKIP("Windows keeps C0 controls out of names.");
#endif
        const fs::path stored = toPath(name + QStringLiteral(".bmp"));
        writeTile(top() / stored);
        writeMask(top() / "mask.bmp");
        // The folder takes the bare name and the file the name with ".bmp", so both can stand side
        // by side and one row tests both lists.
        fs::create_directory(top() / toPath(name));
        start();

        const QString shownFile = shown + QStringLiteral(".bmp");
        QVERIFY2(rowsOf(Form1->FileListBox1).contains(shownFile),
                 qPrintable(rowsOf(Form1->FileListBox1).join('|')));
        QVERIFY2(rowsOf(Form1->DirectoryListBox1).contains(shown),
                 qPrintable(rowsOf(Form1->DirectoryListBox1).join('|')));
        choose(shownFile, true);
        choose(QStringLiteral("mask.bmp"), false);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(Form1->Edit1->text(), shownFile);
        // The path must lead to the name as stored. Had the unknown character got into it, the
        // preview and the draw below would find no file.
        QCOMPARE(Form1->tilePath(), top() / stored);
        QVERIFY(Form1->Image4->isVisible());
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(Form2->Image3->picture().size(), QSize(259, 99));

        // The folder of that name opens, and shows its name the same way in the tree.
        enterInTree(shown);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(fs::current_path(), top() / toPath(name));
        QCOMPARE(Form1->DirectoryListBox1->currentItem()->text().trimmed(), shown);
    }

    /// What each list shows, in order, and the path the system stores for each row.
    void bothListsKeepEveryNameAsStored() {
        // Written in the order the list must show them. The names double as the expected paths
        // further down.
        QByteArray listed[] = {"A.BMP", "b\xFF.bmp", "c.bmp"};
        for (const QByteArray& name : listed)
            writeTile(top() / bytes(name));
        // None of these may be listed: a hidden file, another extension, and another extension
        // after a byte that is no text.
        for (const char* other : {".hidden.bmp", "note.txt", "d\xFF.txt"})
            writeTile(top() / other);
        // In the expected order, which ignores case: by bytes alone "Zeta" would come first.
        // "dir.bmp" is a folder named like a picture, which belongs in the tree and not in the
        // file list.
        QByteArray folders[] = {"alpha", "dir.bmp", "sub\xFE", "Zeta"};
        for (const QByteArray& name : folders)
            fs::create_directory(top() / bytes(name));
        fs::create_directory(top() / ".hidden");
        std::error_code ec;
        fs::create_symlink("c.bmp", top() / "link.bmp", ec); // a link to a file is listed
        // Where links cannot be made, the expected rows simply lack "link.bmp" and the rest of the
        // test still runs.
        const bool links = !ec;
        // The outcome is not looked at: whether or not this link could be made, the list must not
        // show it.
        fs::create_symlink("nowhere.bmp", top() / "dangling.bmp", ec); // one to nothing is not
#if defined(Q_OS_UNIX)
        // Opening a pipe for reading waits for a writer, so a listed pipe could hang the program
        // on a click.
        QCOMPARE(mkfifo((top() / "pipe.bmp").c_str(), 0600), 0); // nor is a pipe
#endif
        start();

        FileListBox* list = Form1->FileListBox1;
        const QString unknown(QChar(0xFFFD));
        QStringList files = {QStringLiteral("A.BMP"), QStringLiteral("b") + unknown + ".bmp",
                             QStringLiteral("c.bmp")};
        // Runs parallel to files: the stored path for the text at the same index.
        std::vector<fs::path> paths;
        for (const QByteArray& name : listed)
            paths.push_back(top() / bytes(name));
        if (links) {
            files << QStringLiteral("link.bmp");
            paths.push_back(top() / "link.bmp");
        }
        QCOMPARE(rowsOf(list), files);
        for (int row = 0; row < list->count(); ++row) {
            list->setCurrentRow(row);
            // The rows were just found equal to files, so every row has its entry in paths. For
            // row 1 the path ends in the byte 0xFF and ".bmp", while fileName() below ends in the
            // unknown character and ".bmp".
            QCOMPARE(list->filePath(), paths[std::size_t(row)]);
            QCOMPARE(list->fileName(), shownTop() + QLatin1Char('/') + files[row]);
        }

        // The tree: the open folder, then its subfolders, as the system stores them.
        DirectoryListBox* tree = Form1->DirectoryListBox1;
        const QStringList rows = rowsOf(tree);
        // The rows before this one are the folders above the open one.
        const int open = int(rows.indexOf(fromPath(top().filename())));
        QVERIFY(open >= 0);
        // Everything after the open folder is compared, so a hidden folder or a file in the tree
        // would fail here as well.
        QCOMPARE(rows.mid(open + 1),
                 QStringList({QStringLiteral("alpha"), QStringLiteral("dir.bmp"),
                              QStringLiteral("sub") + unknown, QStringLiteral("Zeta")}));
        enterInTree(QStringLiteral("sub") + unknown);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(fs::current_path(), top() / bytes("sub\xFE"));
        QCOMPARE(list->directoryPath(), top() / bytes("sub\xFE"));
        QCOMPARE(list->count(), 0);
    }

    void refusedFolderSaysWhyAndTheTreeStaysOnTheOpenOne_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("reason");
        // The first two reasons are the program's own words; the others are the system's, taken
        // through reasonFor().
        QTest::newRow("deleted since listed")
            << int(Deleted) << QStringLiteral("the folder does not exist");
        QTest::newRow("a file in its place")
            << int(FileInItsPlace) << QStringLiteral("it is not a folder");
        QTest::newRow("a loop of links")
            << int(LoopOfLinks) << reasonFor(std::errc::too_many_symbolic_link_levels);
        QTest::newRow("no leave to read")
            << int(NoLeaveToRead) << reasonFor(std::errc::permission_denied);
        QTest::newRow("no leave to enter")
            << int(NoLeaveToEnter) << reasonFor(std::errc::permission_denied);
    }
    // Opens a folder that changed after the tree was filled. One message with the reason is
    // expected, and otherwise nothing may move: no signal, the same current directory, highlight
    // and file list.
    void refusedFolderSaysWhyAndTheTreeStaysOnTheOpenOne() {
        QFETCH(int, change);
        QFETCH(QString, reason);
        const fs::path sub = top() / "sub";
        fs::create_directory(sub);
        writeTile(top() / "tile.bmp");
        start();
        // The tree lists the folder as it was; it changes before the user opens it.
        switch (Change(change)) {
        case Deleted:
            fs::remove(sub);
            break;
        case FileInItsPlace:
            fs::remove(sub);
            // A file named "sub", without an extension, now stands where the folder was.
            writeTile(sub);
            break;
        case LoopOfLinks: {
            fs::remove(sub);
            std::error_code ec;
            // The target is resolved from the link's own folder, so "sub" leads to itself and
            // following it never ends.
            fs::create_directory_symlink("sub", sub, ec);
            if (ec)
                QSKIP("This system makes no symbolic links for this user.");
            break;
        }
        case NoLeaveToRead:
        case NoLeaveToEnter: {
            const bool read = change == NoLeaveToRead;
            // On a folder, leave to execute without leave to read lets one enter but not list, and
            // leave to read alone lets one list but not enter. The two rows so fail at different
            // steps of opening.
            fs::permissions(sub, read ? fs::perms::owner_exec : fs::perms::owner_read);
            std::error_code ec;
            if (read) {
                const fs::directory_iterator probe(sub, ec);
            } else {
                // Tries the very step that should be refused. If it succeeds, the next line goes
                // back, so that the refused open is not tested from inside the folder.
                fs::current_path(sub, ec);
                fs::current_path(top());
            }
            if (!ec)
                QSKIP("The system refuses this user nothing (the superuser).");
            break;
        }
        }
        // Made after start(), so that it counts only what the Enter below sets off.
        QSignalSpy changes(Form1->DirectoryListBox1, &DirectoryListBox::changed);
        const QStringList filesBefore = rowsOf(Form1->FileListBox1);
        enterInTree(QStringLiteral("sub"));
        // Both placeholders are filled in one pass, so a percent sign in the folder's path could
        // not be taken for one. Comparing the whole list also shows that the message came once.
        QCOMPARE(
            errors,
            QStringList(
                QStringLiteral("Cannot open the folder \"%1/sub\": %2.").arg(shownTop(), reason)));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(fs::current_path(), top());
        QCOMPARE(Form1->DirectoryListBox1->directoryPath(), top());
        // The highlight had been moved to "sub" to press Enter on it; after the refusal it has to
        // be back on the folder that is still open.
        QCOMPARE(Form1->DirectoryListBox1->currentItem()->text().trimmed(),
                 fromPath(top().filename()));
        QCOMPARE(rowsOf(Form1->FileListBox1), filesBefore);
    }

    void folderDeletedWhileOpenIsNoticedOnTheNextUse_data() {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("fileInItsPlace");
        QTest::addColumn<QString>("why");
        const QString deleted = QStringLiteral("it has been deleted, moved or renamed");
        QTest::newRow("deleted, then a click") << false << false << deleted;
        QTest::newRow("deleted, then a key") << true << false << deleted;
        QTest::newRow("a file in its place, then a click")
            << false << true << QStringLiteral("its name now belongs to a file");
    }
    // The folder is removed behind the program's back while it is the current directory. The first
    // click or key in the file list must notice, say so once and empty the list.
    void folderDeletedWhileOpenIsNoticedOnTheNextUse() {
        QFETCH(bool, byKey);
        QFETCH(bool, fileInItsPlace);
        QFETCH(QString, why);
        const fs::path gone = top() / "gone";
        fs::create_directory(gone);
        writeTile(gone / "a.bmp");
        writeMask(gone / "b.bmp");
        writeTile(top() / "tile.bmp");
        start();
        QVERIFY(Form1->DirectoryListBox1->openDirectory(fromPath(gone)));
        FileListBox* list = Form1->FileListBox1;
        QCOMPARE(list->count(), 2);
        // Taken while the row still exists, since the list is empty after the first use. The same
        // point then serves for the click on the empty list.
        const QPoint secondRow = list->visualItemRect(list->item(1)).center();
        std::error_code ec;
        fs::remove_all(gone, ec);
        if (ec)
            QSKIP("This system keeps the current directory from being deleted.");
        if (fileInItsPlace)
            writeTile(gone);

        const auto use = [&] {
            if (byKey) {
                list->setFocus();
                QTest::keyClick(list, Qt::Key_Down);
            } else {
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, secondRow);
            }
        };
        use();
        const QString said =
            QStringLiteral("The folder \"%1/gone\" is gone: %2.").arg(shownTop(), why);
        QCOMPARE(errors, QStringList(said));
        QCOMPARE(list->count(), 0);
        QVERIFY(list->filePath().empty());
        QVERIFY(Form1->Edit1->text().isEmpty()); // nothing was chosen, nothing was read
        // Said once: using the empty list again says nothing more.
        use();
        QCOMPARE(errors, QStringList(said));
        // The tree still leads back out.
        QVERIFY(Form1->DirectoryListBox1->openDirectory(shownTop()));
        // In the row with a file in the folder's place, "gone" lies here as well, but without
        // ".bmp" it is not listed.
        QCOMPARE(rowsOf(list), QStringList(QStringLiteral("tile.bmp")));
        QCOMPARE(errors.size(), 1);
    }
};

// Makes the application object and runs the tests. The .moc file is included after it because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(FilesTest)
#include "files_test.moc"
