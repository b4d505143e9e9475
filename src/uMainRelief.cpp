// Generating the relief and saving it as STL.
#include "uMain.h"

void TfrmMain::btnGerarClick() {}
void TfrmMain::btnSalvarClick() {}
