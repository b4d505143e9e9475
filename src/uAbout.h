#pragma once
// The About dialog: the program's name and version, the free-use and
// authorship notices, a link to the maker's page and a donation button.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // The controls, made from the layout.
    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QPushButton* OKButton = nullptr;
    QLabel* lbVesao = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* licenca = nullptr;
    QPushButton* btDoacao = nullptr;

    // Event handlers.
    void OKButtonClick();
    void Label1Click();
    void FormShow();
    void btDoacaoClick();

    static constexpr char MakerPage[] = "https://www.soravel.example";
    static constexpr char DonationPage[] =
        "https://donate.soravel.example/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=SORAVEL3D";

    // The dialog has no cancel button: Escape does nothing.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TfrmAbout* frmAbout;
