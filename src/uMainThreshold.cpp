// The threshold, the negative and the restore.
#include "uMain.h"

void TfrmMain::tbBinaryChange() {}
void TfrmMain::btNegativoClick() {}
void TfrmMain::btnRestaurarClick() {}
