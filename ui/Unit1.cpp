/*
 * Builds the main window in code and gathers what a drawing job needs: a tile, a mask, a level and
 * two switches. A click in the file list goes to the role whose radio button is on, fills that
 * role's name field, hidden path label and kept path, and then loads its preview. The draw
 * button's state is worked out afresh from the name fields and the level text. Drawing runs inside
 * Form2->runJob(), which handles window events while it works, so closing is put off until it
 * returns. Signals from the picture window switch saving on and off and bring this window back to
 * the front.
 */
#include "Unit1.h"

#include "ButtonKeys.h"
#include "DirectoryListBox.h"
#include "DrawSettings.h"
#include "EngineBridge.h"
#include "FileListBox.h"
#include "ImageControl.h"
#include "OutOfMemory.h"
#include "Placement.h"
#include "ProgramIcon.h"
#include "Rounding.h"
#include "Seams.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdint>
#include <optional>

TForm1* Form1 = nullptr;

namespace {

// The preview box. These values repeat the starting geometry of Image4 and Image5 in the
// constructor (145 by 113, top 16, left 16 and 360), so a change to one needs the same change to
// the other.
constexpr int PreviewWidth = 145;
constexpr int PreviewHeight = 113;
constexpr int PreviewTop = 16;
constexpr int TileOffset = 16;
constexpr int MaskOffset = 360;

const QString LevelHint = QStringLiteral("Степень 3D-объема (1-самый выпуклый, 10-самый плоский).");

/// The level for a level text "1" to "10", exactly as written (no blank, no leading zero);
/// nothing otherwise.
std::optional<int> levelNamed(const QString& text) {
    // Comparing text instead of parsing a number is what keeps the match exact: "3" gives 3, while
    // "03", " 3" and "3x" match no level and fall through to nothing.
    for (int level = voxarel::MinLevel; level <= voxarel::MaxLevel; ++level)
        if (text == QString::number(level))
            return level;
    return std::nullopt;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Voxarel (for big images)"));
    setWindowIcon(programIcon());
    client_ = new QWidget(this);
    // The fixed client size feeds the size hint that fixes the whole window at the end of the
    // constructor; the child positions below are absolute within it.
    client_->setFixedSize(525, 377);
    client_->setAutoFillBackground(true);
    client_->setBackgroundRole(QPalette::Button);
    setCentralWidget(client_);

    const auto image = [this](const char* name, QRect at) {
        auto* control = new ImageControl(client_);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(at);
        return control;
    };
    // The frames are 155 by 123 and the previews 145 by 113, set 5 pixels further in, which leaves
    // an even 5-pixel border on all four sides.
    Image1 = image("Image1", {11, 11, 155, 123});
    Image2 = image("Image2", {355, 11, 155, 123});
    Image4 = image("Image4", {16, 16, 145, 113});
    Image4->setCenter(true);
    Image5 = image("Image5", {360, 16, 145, 113});
    Image5->setCenter(true);

    Label2 = new QLabel(QStringLiteral("Выбор картинок:"), client_);
    Label2->setGeometry(209, 8, 109, 16);
    QFont bigger = Label2->font();
    bigger.setPixelSize(13);
    Label2->setFont(bigger);

    DirectoryListBox1 = new DirectoryListBox(client_);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(188, 32, 145, 85);
    FileListBox1 = new FileListBox(client_);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setGeometry(188, 120, 145, 100);
    FileListBox1->setMask(QStringLiteral("*.bmp"));

    RadioButton1 = new QRadioButton(QStringLiteral("Фоновый рисунок"), client_);
    RadioButton1->setGeometry(32, 160, 113, 17);
    RadioButton2 = new QRadioButton(QStringLiteral("Маска"), client_);
    RadioButton2->setGeometry(404, 160, 57, 17);
    // Each radio button is a tab stop of its own; the two stay exclusive by hand, since Qt's
    // automatic groups let Tab stop on one button of the group only.
    for (QRadioButton* b : {RadioButton1, RadioButton2})
        b->setAutoExclusive(false);
    // Checked before the signals are connected, so exactly one role is on from the start and no
    // handler runs during construction.
    RadioButton1->setChecked(true);
    connect(RadioButton1, &QRadioButton::toggled, this,
            [this](bool on) { keepRolesExclusive(RadioButton1, RadioButton2, on); });
    connect(RadioButton2, &QRadioButton::toggled, this,
            [this](bool on) { keepRolesExclusive(RadioButton2, RadioButton1, on); });

    // Label4 and Label5 stay hidden but are not decoration: they hold the full paths that
    // tilePath() and maskPath() read back, while the edits show only the file names.
    Label4 = new QLabel(client_);
    Label4->setGeometry(56, 184, 50, 13);
    Label4->hide();
    Label5 = new QLabel(client_);
    Label5->setGeometry(400, 184, 50, 13);
    Label5->hide();

    Edit1 = new QLineEdit(client_);
    Edit1->setGeometry(28, 199, 121, 21);
    // Read-only because updateDrawButton() takes any text here as a chosen picture; typed text
    // would count as one.
    Edit1->setReadOnly(true);
    Edit2 = new QLineEdit(client_);
    Edit2->setGeometry(372, 199, 121, 21);
    Edit2->setReadOnly(true);
    Edit2->setLayoutDirection(Qt::LeftToRight);

    CheckBox2 = new QCheckBox(QStringLiteral("Уменьшение при большом размере:"), client_);
    CheckBox2->setGeometry(158, 238, 209, 17);
    CheckBox2->setLayoutDirection(Qt::RightToLeft); // caption left of the box

    Label1 = new QLabel(QStringLiteral("Коэффициент 3D-объема:"), client_);
    Label1->setGeometry(168, 272, 193, 13);
    ComboBox1 = new QComboBox(client_);
    ComboBox1->setGeometry(308, 267, 45, 21);
    ComboBox1->setEditable(true);
    // Without this, pressing Enter in the editable box would add the typed text to the list of
    // levels.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(10);
    for (int level = 1; level <= 10; ++level)
        ComboBox1->addItem(QString::number(level));

    CheckBox1 = new QCheckBox(QStringLiteral("Сведение:"), client_);
    CheckBox1->setGeometry(226, 302, 73, 17);
    CheckBox1->setLayoutDirection(Qt::RightToLeft);

    Button1 = new QPushButton(QStringLiteral("Рисование объёмного изображения"), client_);
    Button1->setGeometry(24, 332, 227, 25);
    Button1->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("Сохранить изображение"), client_);
    Button2->setGeometry(274, 332, 227, 25);
    for (QPushButton* b : {Button1, Button2})
        clickOnEnter(b);

    // Previews lie above their frames.
    Image4->raise();
    Image5->raise();

    // Tab order: the file list first, the tree near the end.
    QWidget* order[] = {FileListBox1, RadioButton2, RadioButton1, Button1,   Edit1,
                        Edit2,        Button2,      ComboBox1,    CheckBox1, DirectoryListBox1,
                        CheckBox2};
    // Each call links one neighbouring pair, so the 11 widgets need 10 links; the calls must run
    // in list order for the chain to hold.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    N1 = menuBar()->addMenu(QStringLiteral("Файл"));
    N2 = N1->addAction(QStringLiteral("Сохранить"));
    N2->setShortcut(Qt::Key_F2);
    // A disabled action ignores its shortcut too, so F2 does nothing until setSavingEnabled()
    // turns it on.
    N2->setEnabled(false);
    N3 = N1->addAction(QStringLiteral("Выход"));
    N3->setShortcut(Qt::Key_F10);
    N4 = menuBar()->addMenu(QStringLiteral("Помощь"));
    N5 = N4->addAction(QStringLiteral("О программе"));
    N5->setShortcut(Qt::Key_F1);
    N5->setEnabled(false);
    N6 = N4->addAction(QStringLiteral("Подсказки (вкл/выкл)"));
    N6->setCheckable(true);
    N6->setChecked(false);

    Label1->setToolTip(LevelHint);
    ComboBox1->setToolTip(LevelHint);
    RadioButton1->setToolTip(QStringLiteral("Повторяющаяся картинка для создания цветного фона."));
    RadioButton2->setToolTip(QStringLiteral(
        "Черно-белая картинка (Черный цвет-самая дальняя точка, белый-самая ближняя). "));
    CheckBox1->setToolTip(
        QStringLiteral("Рисование двух точек внизу, чтобы легче увидить 3D картинку."));

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    connect(N3, &QAction::triggered, this, &TForm1::N3Click);
    connect(N6, &QAction::triggered, this, &TForm1::N6Click);
    connect(FileListBox1, &FileListBox::fileClicked, this, &TForm1::FileListBox1Click);
    connect(DirectoryListBox1, &DirectoryListBox::changed, this, &TForm1::DirectoryListBox1Change);
    connect(ComboBox1, &QComboBox::editTextChanged, this, &TForm1::ComboBox1Change);

    // Runs after every child exists, since it walks the children of client_, and after the
    // connections, so setting the first level already passes through ComboBox1Change(). Centring
    // comes last because it needs the final size.
    FormCreate();
    adjustSize();
    setFixedSize(sizeHint());
    centreOnScreen(this);
}

void TForm1::FormCreate() {
    // The same palette role as the client area's background, so the inside of each frame blends in
    // with the window.
    const voxarel::Colour face = voxarel::fromPixel(palette().color(QPalette::Button).rgb());
    for (ImageControl* frame : {Image1, Image2}) {
        voxarel::Surface& s = frame->surface();
        s.setPen(voxarel::Black, 4);
        s.setBrush(face);
        s.rectangle({0, 0, 156, 124});
        frame->update();
    }
    Button2->setEnabled(false);
    ComboBox1->setEditText(QString::number(3));
    // The search is recursive, so it also reaches inner widgets such as the combo box's line edit.
    // It covers only widgets that exist now: one added to client_ later would show its hint even
    // with hints switched off. The duration is in milliseconds, so a hint stays for 10 seconds.
    for (QWidget* w : client_->findChildren<QWidget*>()) {
        w->setToolTipDuration(10000);
        w->installEventFilter(this);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Hints show only while they are switched on.
    if (event->type() == QEvent::ToolTip && !hintsOn_)
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::N6Click() {
    // A checkable action changes its state before it emits triggered, so this reads the new state.
    hintsOn_ = N6->isChecked();
}

// Both buttons' toggled signals lead here, and setChecked() re-enters it. Clicking the mask button
// while the tile button is on gives on = true, which unchecks the tile button; that nested call
// finds the mask button checked and stops. Clicking the button that is already on gives on = false
// with the other one off, so it is checked again.
void TForm1::keepRolesExclusive(QRadioButton* changed, QRadioButton* other, bool on) {
    if (on)
        other->setChecked(false);
    else if (!other->isChecked())
        changed->setChecked(true); // a click on the checked button leaves it checked
}

// Call it once per picture window: a second call would connect everything twice.
void TForm1::attachPictureWindow(TForm2* pictureWindow) {
    connect(pictureWindow, &TForm2::recentreMainWindowRequested, this, [this] {
        centreOnScreen(this);
        show();
        raise();
        activateWindow();
    });
    connect(pictureWindow, &TForm2::savingAvailable, this, &TForm1::setSavingEnabled);
}

void TForm1::N3Click() {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close request during a job waits until the job is over; then the program ends,
    // whatever other windows are open.
    if (Form2 && Form2->jobRunning()) {
        // The request is only remembered here; Button1Click() acts on it once runJob() has
        // returned.
        closeWanted_ = true;
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

void TForm1::Button1Click() {
    if (!Form2 || Form2->jobRunning())
        return;
    // The draw button is enabled only for a level "1" to "10".
    const std::optional<int> level = levelNamed(ComboBox1->currentText());
    // The level is checked again here because this method is public and can be called without the
    // button.
    if (!level)
        return;
    PictureJobRequest request;
    request.tilePath = tilePath();
    request.maskPath = maskPath();
    request.settings.level = *level;
    request.settings.marks = CheckBox1->isChecked();
    request.reduce = CheckBox2->isChecked();
    // Cleared just before the job, so that only a close request made during this job counts
    // afterwards.
    closeWanted_ = false;
    Form2->runJob(request);
    // The job is no longer marked as running at this point, so closeEvent() accepts this second
    // request and the program ends.
    if (closeWanted_)
        close();
}

void TForm1::setSavingEnabled(bool on) {
    Button2->setEnabled(on);
    N2->setEnabled(on);
}

void TForm1::Button2Click() {
    if (!Form3)
        return;
    // exec() blocks until the dialog is closed. The two lines after it reset the dialog however it
    // ended, so it opens next time with an empty field and its button disabled.
    Form3->exec();
    Form3->Button1->setEnabled(false);
    Form3->Edit1->clear();
}

void TForm1::N2Click() {
    Button2Click();
}

void TForm1::DirectoryListBox1Change() {
    FileListBox1->setDirectoryPath(DirectoryListBox1->directoryPath());
}

void TForm1::ComboBox1Change() {
    updateDrawButton();
}

void TForm1::FileListBox1Click() {
    // An empty path means there is no file to take; the earlier choice and its preview stay as
    // they are.
    const std::filesystem::path path = FileListBox1->filePath();
    if (path.empty())
        return;
    const bool tile = RadioButton1->isChecked();
    QLineEdit* name = tile ? Edit1 : Edit2;
    QLabel* full = tile ? Label4 : Label5;
    name->setText(shownName(path.filename()));
    name->setCursorPosition(0); // a long name shows its start
    full->setText(fromPath(path));
    (tile ? tilePath_ : maskPath_) = path;
    // Comes after the name is set, because a successful load ends in updateDrawButton(), which
    // reads the name fields.
    loadPreview(tile ? Image4 : Image5, path.filename(), tile ? TileOffset : MaskOffset);
}

std::filesystem::path TForm1::tilePath() const {
    // Both sides of the comparison go through fromPath(), so a name that loses something in
    // conversion still compares equal, and the exact stored path is used.
    return Label4->text() == fromPath(tilePath_) ? tilePath_ : toPath(Label4->text());
}

std::filesystem::path TForm1::maskPath() const {
    return Label5->text() == fromPath(maskPath_) ? maskPath_ : toPath(Label5->text());
}

void TForm1::loadPreview(ImageControl* preview, const std::filesystem::path& bareName, int offset) {
    // Undoes the settings an earlier, shrunk picture may have left on this control.
    preview->setAutoSize(true);
    preview->setStretch(false);
    preview->hide();
    // Outside the 525 by 377 client area. Both error returns below leave the control hidden here,
    // so a failed load never shows the previous picture as if it were the new one.
    preview->move(1000, 1000);
    // The bare name resolves against the current directory, which the file list shows.
    voxarel::Result<voxarel::PictureReaderPtr> reader = openBmpPicture(bareName);
    if (!reader) {
        seams().showError(fromEngine(reader.error()));
        return; // the draw button keeps its state until the next choice
    }
    // With auto-size on, the control takes the picture's size, which the header gives.
    const voxarel::Size size = (*reader)->size();
    // 64-bit: a picture of extreme proportions scales past the range of int before the
    // second step brings it back into the box.
    std::int64_t w = size.width, h = size.height;
    // One side over the limit is enough; a picture that fits the box keeps its own size and is
    // never enlarged.
    const bool shrink = h > PreviewHeight || w > PreviewWidth;
    if (shrink) {
        preview->setAutoSize(false);
        preview->setStretch(true);
        w = PreviewWidth;
        // Fits the width first, then the height if it is still too large. A 290 by 1130 picture
        // first becomes 145 by 565; as 565 exceeds 113, the height becomes 113 and the width 113 /
        // 565 * 145 = 29.
        h = voxarel::roundQuotientProduct(PreviewWidth, size.width, size.height);
        if (h > PreviewHeight) {
            const std::int64_t a = h;
            h = PreviewHeight;
            w = voxarel::roundQuotientProduct(PreviewHeight, a, PreviewWidth);
        }
        // A very flat or very narrow picture can round down to 0 on one side: 100000 by 10 gives a
        // height of about 0.01. The bounds also keep the casts to int below exact.
        w = std::clamp<std::int64_t>(w, 0, PreviewWidth);
        h = std::clamp<std::int64_t>(h, 0, PreviewHeight);
    }
    // A stretched preview is decoded straight to the size it shows: a huge picture never
    // takes more memory than its preview.
    voxarel::Result<voxarel::Surface> pixels = voxarel::guardMemory([&] {
        return shrink ? (*reader)->readReduced(int(w), int(h)) : (*reader)->readPixels(int(h));
    });
    if (!pixels) {
        seams().showError(fromEngine(pixels.error()));
        return;
    }
    preview->setPicture(toQImage(std::move(*pixels)));
    preview->resize(int(w), int(h));
    // Centres the picture in the box; an odd pixel left over goes to the right or bottom. A tile
    // 100 wide lands at (145 - 100) / 2 + 16 = 38, with 22 pixels free on its left and 23 on its
    // right.
    preview->move(int((PreviewWidth - w) / 2 + offset), int((PreviewHeight - h) / 2 + PreviewTop));
    preview->show();
    updateDrawButton();
}

void TForm1::updateDrawButton() {
    // Worked out from the current fields each time, so it does not matter whether the tile, the
    // mask or the level was chosen last.
    Button1->setEnabled(!Edit1->text().isEmpty() && !Edit2->text().isEmpty() &&
                        levelNamed(ComboBox1->currentText()).has_value());
}
