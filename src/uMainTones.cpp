// The tone sliders: contrast, brightness and gamma rebuilt from the base picture.
#include "uMain.h"

void TfrmMain::tbContrasteChange() {}
void TfrmMain::ApplyUpdateImage() {}
void TfrmMain::updateimage(plat::TBitmap32&) {}

void TfrmMain::Invert(plat::TBitmap32& Dsta, const plat::TBitmap32& Srca,
                      plat::TColor32Components Components) {
    if (Components.Empty()) return;
    plat::ApplyBitmask(Dsta, Srca, plat::CreateBitmask(Components), plat::TLogicalOperator::loXOR);
}
