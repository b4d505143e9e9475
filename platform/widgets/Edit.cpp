#include "widgets/Edit.h"

#include <QFocusEvent>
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
} // namespace

void TEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (OnKeyPress && !text.isEmpty() && !typesNoCharacter(event->key())) {
        for (QChar c : text) {
            QChar key = c;
            OnKeyPress(key);
            if (key.isNull()) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const auto reason = event->reason();
    if (OnExit && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        OnExit();
}

} // namespace plat
