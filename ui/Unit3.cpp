#include "Unit3.h"

#include "ButtonKeys.h"
#include "EngineBridge.h"
#include "FileSystem.h"
#include "ModalReach.h"
#include "OutOfMemory.h"
#include "Placement.h"
#include "Seams.h"
#include "Text.h"
#include "Unit2.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <optional>
#include <system_error>

TForm3* Form3 = nullptr;

namespace {

/// Why the shown picture must not be written to target: it is the tile or the mask that the
/// picture was drawn from, under whatever name (another path, a link, other letters where
/// the system ignores case, a name it took since). Empty when it may be written.
std::string drawnFromRefusal(const std::filesystem::path& target) {
    if (!Form2)
        return {};
    const struct {
        const std::filesystem::path& path;
        const std::optional<voxarel::filesystem::FileIdentity>& file;
        const char* role;
    } inputs[] = {{Form2->resultTile(), Form2->resultTileFile(), "tile"},
                  {Form2->resultMask(), Form2->resultMaskFile(), "mask"}};
    const std::optional<voxarel::filesystem::FileIdentity> targetFile =
        voxarel::filesystem::fileIdentity(target);
    for (const auto& input : inputs) {
        if (input.path.empty())
            continue;
        std::error_code ec;
        const bool samePath = std::filesystem::equivalent(target, input.path, ec) && !ec;
        const bool sameFile = targetFile && input.file && *targetFile == *input.file;
        if (samePath || sameFile)
            return "Cannot write " + voxarel::quoted(target) + ": it is the " + input.role + " " +
                   voxarel::quoted(input.path) + " that the picture was drawn from.";
    }
    return {};
}

} // namespace

TForm3::TForm3(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Save File"));
    setFixedSize(259, 109);
    setModal(true);
    new ModalReach(this);

    Label1 = new QLabel(QStringLiteral("Введите имя файла:"), this);
    Label1->move(69, 14);
    Label1->adjustSize();
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(21, 30, 217, 21);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(41, 70, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setGeometry(137, 70, 75, 25);
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);

    Edit1->installEventFilter(this);
    clickOnEnter(Button1);
    clickOnEnter(Button2);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm3::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
}

void TForm3::updateOk() {
    Button1->setEnabled(!Edit1->text().isEmpty());
}

void TForm3::FormActivate() {
    updateOk();
}
void TForm3::Edit1Change() {
    updateOk();
}
void TForm3::Edit1Click() {
    updateOk();
}

void TForm3::Edit1KeyDown(int key) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !Edit1->text().isEmpty())
        Button1Click();
}

void TForm3::Button1Click() {
    // The name is used exactly as typed, relative to the current directory.
    const std::filesystem::path target = toPath(Edit1->text());
    const QImage picture = Form2 ? Form2->Image3->picture() : QImage();
    std::string error = drawnFromRefusal(target);
    if (error.empty()) {
        // While the file is written, a signal that ends the program removes the temporary
        // file, and the file size limit is an error in the dialog rather than the end of the
        // program.
        const voxarel::filesystem::SignalCleanup removeTemporaryOnSignals;
        try {
            error = saveAsBmp(pixelView(picture), target);
        } catch (const std::bad_alloc& failure) {
            error = voxarel::notEnoughMemory(failure);
        }
    }
    if (!error.empty()) {
        seams().showError(fromEngine(error));
        return;
    }
    accept();
    seams().beep();
}

void TForm3::Button2Click() {
    reject();
}

void TForm3::showEvent(QShowEvent* event) {
    centreOnScreen(this);
    QDialog::showEvent(event);
    FormActivate();
    Edit1->setFocus();
}

void TForm3::keyPressEvent(QKeyEvent* event) {
    // No cancel button, no close box: Escape and Enter do not close the dialog.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm3::closeEvent(QCloseEvent* event) {
    event->ignore(); // only OK, Enter with a name, or Cancel close the dialog
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Edit1KeyDown(key);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            Edit1Click();
        }
    }
    return QDialog::eventFilter(watched, event);
}
