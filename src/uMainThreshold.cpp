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
    contrast = 0;
    brightness = 0;
    edtcontraste->setText(QStringLiteral("0"));
    edtBrilho->setText(QStringLiteral("0"));
    // Each assignment that moves a slider runs the tone pipeline at once,
    // already from the restored picture without the negative.
    tbContraste->setValue(0);
    tbBriho->setValue(0);
    tbGrama->setValue(100);
    btNegativo->setEnabled(true);
    image->Repaint();
}
