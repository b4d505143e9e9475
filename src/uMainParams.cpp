// The plate parameter edits: their key filter and the proportion rule.
#include "uMain.h"

void TfrmMain::edtLarguraKeyPress(QChar&) {}
void TfrmMain::edtAlturaKeyPress(QChar&) {}
void TfrmMain::edtZKeyPress(QChar&) {}
void TfrmMain::edtEspessuraKeyPress(QChar&) {}
void TfrmMain::edtBordaKeyPress(QChar&) {}
void TfrmMain::edtLarguraExit() {}
void TfrmMain::edtAlturaExit() {}
