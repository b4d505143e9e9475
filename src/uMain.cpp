/*
 * The main window. The constructor loads the form and fits its texts, then adds a status panel and
 * a dot timer, sets the file filters, wires the handlers, starts the language client and finally
 * calls FormCreate to allocate the bitmaps. Long tasks report through the status methods:
 * StatusBegin shows a lexicon text and starts the timer, which keeps appending dots, and one of
 * the StatusEnd methods stops it. Closing the window releases the mesh and the bitmaps.
 */
#include "uMain.h"

#include "uAbout.h"

#include "imageio/PictureLoader.h"
#include "lang/LangEngine.h"
#include "lang/qt/LangClient.h"
#include "widgets/Application.h"
#include "widgets/TextFit.h"

#include "numbers/Numbers.h"

#include <QCloseEvent>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>

#include <vtkPolyData.h>

TfrmMain* frmMain = nullptr;

namespace {

const char* const picturesFilter =
    "All (*.gif;*.jpg;*.jpeg;*.png;*.bmp)|*.gif;*.jpg;*.jpeg;*.png;*.bmp|GIF Image "
    "(*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Portable "
    "Network Graphics (*.png)|*.png|Bitmaps (*.bmp)|*.bmp";

// The order is the lexicon's index: StatusEndSave reads item 2, and the About dialog reads items 3
// to 5 for its version, licence and donation texts.
std::vector<std::string> lexiconDesignTexts() {
    return {"Gerando 3d", "Salvando arquivo STL",  "Arquivo salvo",
            "Versão",     "Software de uso livre", "Faça uma doação"};
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), DesignedLexicon1(lexiconDesignTexts()) {
    setupUi(this);
    // Labels take the size of their text in the fonts at hand; a language
    // change refits them through the language client.
    plat::FitTexts(*this);

    // The size choice's items come after "Negativo" in the keyboard order.
    QWidget* previous = btNegativo;
    // Chains the radio buttons from btNegativo in item order. With no items, btNegativo leads
    // straight to btnGerar.
    for (int i = 0; i < rgProporcao->Items().size(); ++i) {
        QWidget::setTabOrder(previous, rgProporcao->Button(i));
        previous = rgProporcao->Button(i);
    }
    QWidget::setTabOrder(previous, btnGerar);

    // Stretch 1 lets the panel take the whole width of the bar.
    StatusPanel = new QLabel(StatusBar1);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel0"));
    StatusBar1->addWidget(StatusPanel, 1);
    StatusBar1->setFixedHeight(19);

    tmStatus = new QTimer(this);
    tmStatus->setObjectName(QStringLiteral("tmStatus"));
    // Each 500 ms tick appends one more step of dots to the status text.
    tmStatus->setInterval(500);

    // The string alternates a description and its pattern list, separated by '|'.
    opImagem.Filter = QString::fromLatin1(picturesFilter);
    opImagem.PreviewLoader = plat::LoadFromFile;
    sd.Filter = QStringLiteral("STL|*.stl");

    // The client area (below the menu bar) is 800 x 600.
    resize(800, 600 + menuBar()->sizeHint().height());
    wireEvents();

    LangManEngine1 = std::make_unique<plat::TLangManEngine>();
    LangManEngine1->Attach(DesignedLexicon1);
    // Takes the built-in texts, then lists the languages, applies the default
    // one when present and fills Idioma1, all before FormCreate.
    LangManClient1 = new plat::TLangManClient(this, *LangManEngine1);
    LangManClient1->SetLanguageMenu(Idioma1);
    LangManClient1->Start();
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::wireEvents() {
    connect(AbrirImagem1, &QAction::triggered, this,
            plat::Guarded([this] { btAbrirImagemClick(); }));
    connect(btAbrirImagem, &QPushButton::clicked, this,
            plat::Guarded([this] { btAbrirImagemClick(); }));
    connect(SalvarSTL1, &QAction::triggered, this, plat::Guarded([this] { btnSalvarClick(); }));
    connect(btnSalvar, &QPushButton::clicked, this, plat::Guarded([this] { btnSalvarClick(); }));
    connect(btnGerar, &QPushButton::clicked, this, plat::Guarded([this] { btnGerarClick(); }));
    connect(Fechar1, &QAction::triggered, this, plat::Guarded([this] { Fechar1Click(); }));
    connect(Sobre1, &QAction::triggered, this, plat::Guarded([this] { Sobre1Click(); }));
    // As TRadioGroup documents, this runs only when the user picks an item; SetItemIndex called
    // from code does not run it.
    rgProporcao->OnClick = [this] { rgProporcaoClick(); };

    // A track bar's change runs for every scroll notification, once more at
    // the end of a drag, and at once when code moves it to a new position.
    for (QSlider* tb : {tbContraste, tbBriho, tbGrama}) {
        // All three sliders share one handler, which is not told which slider moved.
        connect(tb, &QSlider::valueChanged, this, plat::Guarded([this] { tbContrasteChange(); }));
        connect(tb, &QSlider::sliderReleased, this, plat::Guarded([this] { tbContrasteChange(); }));
    }
    connect(tbBinary, &QSlider::valueChanged, this, plat::Guarded([this] { tbBinaryChange(); }));
    connect(tbBinary, &QSlider::sliderReleased, this, plat::Guarded([this] { tbBinaryChange(); }));
    connect(btNegativo, &QPushButton::clicked, this, plat::Guarded([this] { btNegativoClick(); }));
    connect(btnRestaurar, &QPushButton::clicked, this,
            plat::Guarded([this] { btnRestaurarClick(); }));

    // The character is passed by reference, so the handler can change it.
    edtLargura->OnKeyPress = [this](QChar& k) { edtLarguraKeyPress(k); };
    edtAltura->OnKeyPress = [this](QChar& k) { edtAlturaKeyPress(k); };
    edtZ->OnKeyPress = [this](QChar& k) { edtZKeyPress(k); };
    edtEspessura->OnKeyPress = [this](QChar& k) { edtEspessuraKeyPress(k); };
    edtBorda->OnKeyPress = [this](QChar& k) { edtBordaKeyPress(k); };
    // Only the width and height edits react to losing the focus.
    edtLargura->OnExit = [this] { edtLarguraExit(); };
    edtAltura->OnExit = [this] { edtAlturaExit(); };

    connect(tmStatus, &QTimer::timeout, this, plat::Guarded([this] { tmStatusTimer(); }));
}

void TfrmMain::FormCreate() {
    // Sets the decimal separator for plat's formatting to a comma, so a value such as two and a
    // half reads "2,5".
    plat::FormatSettings.DecimalSeparator = ',';
    bNegativo = false;
    srcOr = std::make_unique<plat::TBitmap32>();
    dst = std::make_unique<plat::TBitmap32>();
    src = std::make_unique<plat::TBitmap32>();
    srcInicia = std::make_unique<plat::TBitmap32>();
    src_or = std::make_unique<plat::TBitmap32>();
}

// Leaves the mesh and all five bitmap pointers null; code that runs after the window closes must
// not use them.
void TfrmMain::FormClose() {
    polydata = nullptr;
    srcOr.reset();
    dst.reset();
    src.reset();
    srcInicia.reset();
    src_or.reset();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TfrmMain::Fechar1Click() {
    close();
}

void TfrmMain::Sobre1Click() {
    // Modal: the call returns only once the dialog closes. Because the dialog's reject does
    // nothing, only OK or the close box can end it.
    frmAbout->exec();
}

QString TfrmMain::StatusText() const {
    return StatusPanel->text();
}

void TfrmMain::SetStatusText(const QString& text) {
    StatusPanel->setText(text);
}

// A timer that is already running is not restarted. ProcessMessages lets the new text show before
// the caller's work begins.
void TfrmMain::StatusBegin(int item) {
    SetStatusText(QString::fromStdString(DesignedLexicon1.GetItem(item)));
    if (!tmStatus->isActive()) tmStatus->start();
    stBar.clear();
    plat::TApplication::ProcessMessages();
}

void TfrmMain::StatusEndGeneration() {
    SetStatusText(QString());
    tmStatus->stop();
}

// Has the same end result as StatusEndGeneration: the timer is stopped and the text cleared.
void TfrmMain::StatusEndNothingDone() {
    tmStatus->stop();
    SetStatusText(QString());
}

// The timer is stopped first, so no tick can append dots to the saved message.
void TfrmMain::StatusEndSave() {
    tmStatus->stop();
    SetStatusText(QString::fromStdString(DesignedLexicon1.GetItem(2)));
}

void TfrmMain::tmStatusTimer() {
    stBar += QLatin1Char('.');
    // Ticks append 1, 2, 3 and more dots, so after three ticks "Gerando 3d" carries six. The tick
    // after stBar reaches 11 dots appends none.
    if (stBar.size() > 10) stBar.clear();
    // The dots accumulate; past the bound the text stops growing.
    SetStatusText((StatusText() + stBar).left(MaxStatusLength));
    plat::TApplication::ProcessMessages();
}
