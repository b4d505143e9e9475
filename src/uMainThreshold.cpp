// The threshold, the negative and the restore.
#include "uMain.h"

#include "Threshold.h"

#include "numbers/Numbers.h"

void TfrmMain::tbBinaryChange() {
    const int amount = tbBinary->value();
    dst->Assign(*src);
    edtBinary->setText(QString::fromStdString(plat::FloatToStr(amount)));
    if (bNegativo) Invert(*dst, *dst, plat::TColor32Components::All());
    Effect_ToBinary(*dst, amount);
    image->Bitmap().Assign(*dst);
    image->Repaint();
}

void TfrmMain::btNegativoClick() {
    // The view follows the bitmap's change signal; no repaint needed.
    Invert(image->Bitmap(), image->Bitmap(), plat::TColor32Components::All());
    bNegativo = true;
    btNegativo->setEnabled(false);
}

void TfrmMain::btnRestaurarClick() {
    if (src_or->Width() == 0) return;
    image->Bitmap().Assign(*src_or);
    src->Assign(*src_or);
    dst->Assign(*src_or);
    bNegativo = false;
    // The pipeline runs this causes start from the restored picture, without the negative.
    ResetTones();
    btNegativo->setEnabled(true);
    image->Repaint();
}
