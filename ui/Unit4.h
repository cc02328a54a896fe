#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

/// The error dialog that refuses a tile of the wrong width.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;

    /// Shows the dialog modally, centred on the screen.
    int showModalCentred();

    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

extern TForm4* Form4;
