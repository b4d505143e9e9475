/*
 * When AskYesNoHook is set, it answers instead of a box. Otherwise a modal question box opens,
 * titled with the application's Title, or untitled when no application exists.
 */
#include "widgets/Question.h"

#include "widgets/Application.h"

#include <QMessageBox>

namespace plat {

std::function<bool(const QString&)> AskYesNoHook;

bool AskYesNo(QWidget* parent, const QString& text) {
    if (AskYesNoHook) return AskYesNoHook(text);
    const QString title = Application() ? Application()->Title : QString();
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace plat
