// The tone sliders: contrast, brightness and gamma rebuilt from the base picture.
#include "uMain.h"

#include "im_Basic.h"
#include "numbers/Numbers.h"

void TfrmMain::tbContrasteChange() {
    // A notification that moved nothing (the end of a drag) changes nothing.
    if (tbContraste->value() == contrast && tbBriho->value() == brightness &&
        tbGrama->value() == gamma)
        return;
    contrast = tbContraste->value();
    edtcontraste->setText(QString::fromStdString(plat::IntToStr(plat::Round(float(contrast)))));
    brightness = tbBriho->value();
    edtBrilho->setText(QString::fromStdString(plat::IntToStr(plat::Round(float(brightness)))));
    gamma = tbGrama->value();
    edtGama->setText(QString::fromStdString(plat::FloatToStr(gamma / 100)));
    ApplyUpdateImage();
}

void TfrmMain::ApplyUpdateImage() {
    dst->Assign(*src);
    if (bNegativo) Invert(*dst, *dst, plat::TColor32Components::All());
    updateimage(*dst);
    image->Bitmap().Assign(*dst);
    image->Repaint();
}

void TfrmMain::updateimage(plat::TBitmap32& tempbitmap) {
    contrast = tbContraste->value();
    brightness = tbBriho->value();
    im_Basic::contrast(tempbitmap, contrast / 100);
    im_Basic::brightness(tempbitmap, brightness / 100);
    im_Basic::gamma(tempbitmap, gamma / 100);
}

void TfrmMain::Invert(plat::TBitmap32& Dsta, const plat::TBitmap32& Srca,
                      plat::TColor32Components Components) {
    if (Components.Empty()) return;
    plat::ApplyBitmask(Dsta, Srca, plat::CreateBitmask(Components), plat::TLogicalOperator::loXOR);
}

void TfrmMain::ResetTones() {
    contrast = 0;
    brightness = 0;
    edtcontraste->setText(QStringLiteral("0"));
    edtBrilho->setText(QStringLiteral("0"));
    // Each position that changes runs the tone handler before the next one.
    tbContraste->setValue(0);
    tbBriho->setValue(0);
    tbGrama->setValue(100);
}
