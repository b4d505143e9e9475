#pragma once
// A one-line edit with the two events the program hooks: each typed character
// before the edit acts on it, and the focus leaving for another control.

#include <QLineEdit>

#include <functional>

namespace plat {

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    // Sees each typed character; setting it to the null character drops it.
    std::function<void(QChar& key)> OnKeyPress;
    // Runs when the focus moves to another control of the window (not when the
    // whole window loses the focus).
    std::function<void()> OnExit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Characters committed by an input method are typed characters too.
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace plat
