// Opening a picture and fitting it to the chosen size.
#include "uMain.h"

void TfrmMain::btAbrirImagemClick() {}
void TfrmMain::rgProporcaoClick() {}
void TfrmMain::AjustaImagem(const plat::TBitmap32&) {}
void TfrmMain::Resample(const plat::TBitmap32&, plat::TBitmap32&, float) {}
