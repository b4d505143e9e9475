#include "uAbout.h"

#include "ui_uAbout.h"

#include "uMain.h"

#include "widgets/Application.h"
#include "widgets/TextFit.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    // The picture lives in the resources of a static library.
    Q_INIT_RESOURCE(soravel);

    Ui::TfrmAbout ui;
    ui.setupUi(this);
    Panel1 = ui.Panel1;
    ProgramIcon = ui.ProgramIcon;
    ProductName = ui.ProductName;
    Version = ui.Version;
    Copyright = ui.Copyright;
    OKButton = ui.OKButton;
    lbVesao = ui.lbVesao;
    Label1 = ui.Label1;
    licenca = ui.licenca;
    btDoacao = ui.btDoacao;

    // A fixed dialog frame: title, close box, no minimise, maximise or help box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(475, 199);

    // Labels fit their text and grow to the right from where they stand; the
    // donation button finds a font its text fits in.
    plat::FitTexts(*this);

    connect(OKButton, &QPushButton::clicked, this, plat::Guarded([this] { OKButtonClick(); }));
    connect(btDoacao, &QPushButton::clicked, this, plat::Guarded([this] { btDoacaoClick(); }));
    Label1->installEventFilter(this);
}

void TfrmAbout::OKButtonClick() {
    close();
}

void TfrmAbout::Label1Click() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(MakerPage)));
}

void TfrmAbout::btDoacaoClick() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(DonationPage)));
}

void TfrmAbout::FormShow() {
    const plat::TDesignedLexicon& lexicon = frmMain->DesignedLexicon1;
    Version->setText(QString::fromStdString(lexicon.GetItem(3)));
    plat::AutoSize(*Version);
    licenca->setText(QString::fromStdString(lexicon.GetItem(4)));
    plat::AutoSize(*licenca);
    btDoacao->setText(QString::fromStdString(lexicon.GetItem(5)));
    plat::FitFont(*btDoacao);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
        // Centred the first time only; afterwards it comes back where it was left.
        if (!testAttribute(Qt::WA_Moved)) {
            QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
            if (!screen) screen = QGuiApplication::primaryScreen();
            if (screen) {
                QRect frame = frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
        }
        // The first time, the first button of the tab order; afterwards the
        // window remembers the button that last had the focus.
        if (!focusWidget()) btDoacao->setFocus();
    }
    QDialog::showEvent(event);
}

void TfrmAbout::closeEvent(QCloseEvent* event) {
    // The close box closes the dialog as OK does.
    if (isVisible()) accept();
    event->accept();
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && Label1->rect().contains(mouse->pos()))
            Label1Click();
    }
    return QDialog::eventFilter(watched, event);
}
