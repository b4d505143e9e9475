#include "widgets/Edit.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace plat {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

namespace {
// Keys that edit without typing a character.
bool typesNoCharacter(int key) {
    switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Insert:
        return true;
    default:
        return false;
    }
}

// Control with a letter types that letter's control character (Ctrl+V is 22),
// whatever text the platform attached to the event.
QString typedText(const QKeyEvent& event) {
    const auto modifiers = event.modifiers();
    const int key = event.key();
    if ((modifiers & Qt::ControlModifier) && !(modifiers & (Qt::AltModifier | Qt::MetaModifier)) &&
        key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(char16_t(key - Qt::Key_A + 1)));
    return event.text();
}

// The characters the handler lets through, one at a time, in their order.
QString filtered(const std::function<void(QChar&)>& onKeyPress, const QString& typed) {
    QString kept;
    for (QChar c : typed) {
        QChar key = c;
        onKeyPress(key);
        if (!key.isNull()) kept += key;
    }
    return kept;
}
} // namespace

void TEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = typedText(*event);
    if (!OnKeyPress || typed.isEmpty() || typesNoCharacter(event->key())) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString kept = filtered(OnKeyPress, typed);
    if (kept == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (kept.isEmpty()) return;
    // The handler put other characters in place of the typed ones.
    QKeyEvent replaced(event->type(), Qt::Key_unknown, Qt::NoModifier, kept);
    QLineEdit::keyPressEvent(&replaced);
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString typed = event->commitString();
    if (!OnKeyPress || typed.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    const QString kept = filtered(OnKeyPress, typed);
    if (kept == typed) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->accept();
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const auto reason = event->reason();
    // A popup, the menu bar or another window taking the focus does not leave
    // the edit for another control of this window.
    if (OnExit && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::MenuBarFocusReason)
        OnExit();
}

} // namespace plat
