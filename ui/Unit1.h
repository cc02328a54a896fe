#pragma once

#include <QMainWindow>

#include <filesystem>

class DirectoryListBox;
class FileListBox;
class ImageControl;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class TForm2;

/**
 * The main window: the choice of the tile and the mask with their previews, the level and the
 * two switches, and the draw and save commands.
 */
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    ImageControl* Image1;
    ImageControl* Image2;
    ImageControl* Image4;
    ImageControl* Image5;
    QLabel* Label2;
    DirectoryListBox* DirectoryListBox1;
    FileListBox* FileListBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QCheckBox* CheckBox2;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QCheckBox* CheckBox1;
    QPushButton* Button1;
    QPushButton* Button2;

    QMenu* N1;
    QAction* N2;
    QAction* N3;
    QMenu* N4;
    QAction* N5;
    QAction* N6;

    bool hintsOn() const { return hintsOn_; }

    /// Connects the picture window's end-of-job effects to this window, once.
    void attachPictureWindow(TForm2* pictureWindow);

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void N2Click();
    void N3Click();
    void N6Click();
    void FileListBox1Click();
    void DirectoryListBox1Change();
    void ComboBox1Change();

    /// Enables the draw button exactly when both pictures are chosen and the level is "1" to
    /// "10" as written.
    void updateDrawButton();

    /// The chosen tile's and mask's paths as the system stores them. Label4 and Label5 show
    /// them, but a name that is not UTF-8 cannot be read back from a label: while a label
    /// shows the file chosen in the list, its kept path is given, else the label's text.
    std::filesystem::path tilePath() const;
    std::filesystem::path maskPath() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    /// The save button and the save menu item go together.
    void setSavingEnabled(bool on);
    void loadPreview(ImageControl* preview, const std::filesystem::path& bareName, int offset);
    void keepRolesExclusive(QRadioButton* changed, QRadioButton* other, bool on);

    QWidget* client_;
    std::filesystem::path tilePath_; ///< the file the list gave for Label4
    std::filesystem::path maskPath_; ///< the file the list gave for Label5
    bool hintsOn_ = false;
    bool closeWanted_ = false; ///< a close request came while a job ran
};

extern TForm1* Form1;
