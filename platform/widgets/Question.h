#pragma once
// A yes/no question in a message box captioned with the application title.

#include <QString>

#include <functional>

class QWidget;

namespace plat {

// True when the user answers yes; the box's default answer is no.
bool AskYesNo(QWidget* parent, const QString& text);

// Replaces the box for every question (tests answer it here).
extern std::function<bool(const QString& text)> AskYesNoHook;

} // namespace plat
