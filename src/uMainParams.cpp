// The plate parameter edits: their key filter and the proportion rule.
#include "uMain.h"

#include "numbers/Numbers.h"

namespace {

// Only digits, the decimal comma and Backspace may be typed; everything else,
// the clipboard shortcuts' control characters included, is dropped.
void FilterParameterKey(QChar& key) {
    const char16_t c = key.unicode();
    if ((c >= u'0' && c <= u'9') || c == u',' || c == 8) return;
    key = QChar();
}

// side / from * to, in that order; the result becomes the partner's text.
QString ProportionalText(const QString& side, int from, int to) {
    const double value = plat::StrToFloat(side.toStdString());
    const double result = plat::FMul(plat::FDiv(value, from), to);
    return QString::fromStdString(plat::FloatToStr(result));
}

} // namespace

void TfrmMain::edtLarguraKeyPress(QChar& key) {
    FilterParameterKey(key);
}
void TfrmMain::edtAlturaKeyPress(QChar& key) {
    FilterParameterKey(key);
}
void TfrmMain::edtZKeyPress(QChar& key) {
    FilterParameterKey(key);
}
void TfrmMain::edtEspessuraKeyPress(QChar& key) {
    FilterParameterKey(key);
}
void TfrmMain::edtBordaKeyPress(QChar& key) {
    FilterParameterKey(key);
}

void TfrmMain::edtLarguraExit() {
    const plat::TBitmap32& picture = image->Bitmap();
    edtAltura->setText(ProportionalText(edtLargura->text(), picture.Width(), picture.Height()));
}

void TfrmMain::edtAlturaExit() {
    const plat::TBitmap32& picture = image->Bitmap();
    edtLargura->setText(ProportionalText(edtAltura->text(), picture.Height(), picture.Width()));
}
