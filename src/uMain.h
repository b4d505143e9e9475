#pragma once
// The main window: the whole user interface of the relief maker, its controls,
// its working state and the handlers bound to them.

#include "ui_uMain.h"

#include "bitmap/Bitmap32.h"
#include "bitmap/Filters.h"
#include "lang/Lexicon.h"
#include "widgets/FileDialog.h"

#include <QMainWindow>
#include <QString>

#include <vtkSmartPointer.h>

#include <memory>

class QLabel;
class QTimer;
class vtkPolyData;

namespace plat {
class TLangManEngine;
class TLangManClient;
} // namespace plat

class TfrmMain : public QMainWindow, public Ui::TfrmMain {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Components that are not widgets of the layout.
    QTimer* tmStatus = nullptr;
    plat::TFileDialog opImagem{plat::TFileDialog::Kind::Open};
    plat::TFileDialog sd{plat::TFileDialog::Kind::Save};
    plat::TDesignedLexicon DesignedLexicon1;
    std::unique_ptr<plat::TLangManEngine> LangManEngine1;
    // Translates this window and fills Idioma1; owned by the window.
    plat::TLangManClient* LangManClient1 = nullptr;

    // The status bar's one text panel.
    QString StatusText() const;
    void SetStatusText(const QString& text);
    QLabel* StatusPanel = nullptr;

    // Event handlers, named after the control and the event.
    void FormCreate();
    void FormClose();
    void Fechar1Click();
    void Sobre1Click();
    void btAbrirImagemClick();
    void rgProporcaoClick();
    void btnGerarClick();
    void btnSalvarClick();
    void edtLarguraKeyPress(QChar& key);
    void edtAlturaKeyPress(QChar& key);
    void edtZKeyPress(QChar& key);
    void edtEspessuraKeyPress(QChar& key);
    void edtBordaKeyPress(QChar& key);
    void edtLarguraExit();
    void edtAlturaExit();
    void tbContrasteChange();
    void tbBinaryChange();
    void btNegativoClick();
    void btnRestaurarClick();
    void tmStatusTimer();

    // The status line's steps around a long operation (lexicon item n).
    void StatusBegin(int item);
    void StatusEndGeneration();
    void StatusEndSave();
    // Ends an operation that found nothing to do: timer off, text empty.
    void StatusEndNothingDone();

    // Working state, read by the tests as by the handlers.
    vtkSmartPointer<vtkPolyData> polydata;
    double contrast = 0;
    double brightness = 0;
    // Starts at the slider's own position so that the first change is never lost.
    double gamma = 100;
    // The working pictures: made by FormCreate, released by FormClose, only copied into between.
    // Base of the tones and threshold. Written by btAbrirImagemClick, AjustaImagem, "Restaurar".
    std::unique_ptr<plat::TBitmap32> src;
    // The picture shown once opened; "Restaurar" brings it back. Written by btAbrirImagemClick.
    std::unique_ptr<plat::TBitmap32> src_or;
    // Scratch result, copied to the view. Written wherever src is, and by the tones and threshold.
    std::unique_ptr<plat::TBitmap32> dst;
    // The picture fitted to the size choice. Written by AjustaImagem only.
    std::unique_ptr<plat::TBitmap32> srcOr;
    // The picture exactly as read from its file, refitted from. Written by btAbrirImagemClick.
    std::unique_ptr<plat::TBitmap32> srcInicia;
    bool bNegativo = false;
    QString stBar;

    // Longest status text the dots may grow to.
    static constexpr int MaxStatusLength = 512;

    // Supporting methods of the handlers.
    void AjustaImagem(const plat::TBitmap32& srcAjuste);
    void Resample(const plat::TBitmap32& Src, plat::TBitmap32& Dst, float res);
    void ApplyUpdateImage();
    void updateimage(plat::TBitmap32& tempbitmap);
    // Contrast and brightness back to 0, then the three sliders to their rest
    // positions (gamma keeps its stored value until its handler runs).
    void ResetTones();
    void Invert(plat::TBitmap32& Dsta, const plat::TBitmap32& Srca,
                plat::TColor32Components Components);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wireEvents();
};

extern TfrmMain* frmMain;
