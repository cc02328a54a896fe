#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The save dialog: the user types a file name and the picture window's result is written
 * under it. Neither button is the default or the cancel button: Escape does nothing and Enter
 * in the name saves.
 */
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;

    void FormActivate();
    void Edit1Change();
    void Edit1Click();
    void Edit1KeyDown(int key);
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateOk();
};

extern TForm3* Form3;
