// Opening a picture and fitting it to the chosen size.
#include "uMain.h"

#include "bitmap/Resampler.h"
#include "imageio/PictureLoader.h"
#include "numbers/Numbers.h"
#include "widgets/Application.h"
#include "widgets/LocalPath.h"

#include <algorithm>

void TfrmMain::btAbrirImagemClick() {
    if (!opImagem.Execute(this)) return;
    // The reader leaves srcInicia as it was when the file cannot be read.
    plat::LoadFromFile(*srcInicia, plat::LocalPath(opImagem.FileName));
    AjustaImagem(*srcInicia);

    const plat::TBitmap32& shown = image->Bitmap();
    src->Assign(shown);
    dst->Assign(shown);
    src_or->Assign(shown);

    // The height follows the width by the proportion rule of the width edit; a
    // picture fitted to no width raises the division error here, before any
    // control is enabled.
    edtLarguraExit();

    edtLargura->setEnabled(true);
    edtAltura->setEnabled(true);
    edtZ->setEnabled(true);
    edtEspessura->setEnabled(true);
    btnGerar->setEnabled(true);
    edtBorda->setEnabled(true);
    rgProporcao->setEnabled(true);
    gbAjustes->setEnabled(true);

    btnSalvar->setEnabled(false);
    SalvarSTL1->setEnabled(false);
    // The decoded file and the fitting's copies are gone.
    plat::TApplication::ReturnFreedMemory();
}

void TfrmMain::rgProporcaoClick() {
    if (srcInicia->Width() > 0) AjustaImagem(*srcInicia);
}

void TfrmMain::AjustaImagem(const plat::TBitmap32& srcAjuste) {
    srcOr->Clear();
    image->Bitmap().Clear();
    dst->Clear();

    plat::TBitmap32 srcTemp;
    srcTemp.Assign(srcAjuste);

    const int maxSize =
        plat::StrToInt(rgProporcao->Items().value(rgProporcao->ItemIndex()).toStdString());
    const int w = srcTemp.Width(), h = srcTemp.Height();
    if (maxSize >= w && maxSize >= h) {
        srcOr->Assign(srcTemp);
    } else {
        const double relacao = w > h ? double(maxSize) / w : double(maxSize) / h;
        Resample(srcTemp, *srcOr, float(relacao));
    }

    src->Assign(*srcOr);
    dst->Assign(*srcOr);
    image->Bitmap().Assign(*srcOr);
    image->Repaint();

    ResetTones();
}

void TfrmMain::Resample(const plat::TBitmap32& Src, plat::TBitmap32& Dst, float res) {
    const plat::TKernelResampler resampler{plat::TLanczosKernel{}};
    const plat::TPictureSize size = plat::FittedSize(Src.Width(), Src.Height(), res);
    // Only a size choice below 0 (from a language file) could give a negative
    // side; it leaves no pixels, as a side of 0 does.
    Dst.SetSize(std::max(size.Width, 0), std::max(size.Height, 0));
    resampler.Draw(Dst, Src);
}
