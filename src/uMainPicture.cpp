// Opening and fitting a picture, the tone adjustments, the threshold, the
// negative and the restore.
#include "uMain.h"

void TfrmMain::btAbrirImagemClick() {}
void TfrmMain::rgProporcaoClick() {}
void TfrmMain::AjustaImagem(const plat::TBitmap32&) {}
void TfrmMain::Resample(const plat::TBitmap32&, plat::TBitmap32&, float) {}
void TfrmMain::tbContrasteChange() {}
void TfrmMain::ApplyUpdateImage() {}
void TfrmMain::updateimage(plat::TBitmap32&) {}
void TfrmMain::Invert(plat::TBitmap32&, const plat::TBitmap32&, plat::TColor32Components) {}
void TfrmMain::tbBinaryChange() {}
void TfrmMain::btNegativoClick() {}
void TfrmMain::btnRestaurarClick() {}
