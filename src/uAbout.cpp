#include "uAbout.h"

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) { setWindowTitle(QStringLiteral("Sobre")); }
