#pragma once
// The application object: its title captions message boxes, and every error
// that leaves an event handler ends in one place, the default error box.

#include <QApplication>

#include <functional>
#include <string>

namespace plat {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    // Captions the message boxes; the main window keeps its own caption.
    QString Title;

    // Replaces the default error box (tests record the messages here).
    std::function<void(const QString& message)> OnException;

    // Shows the error the way the default handler does.
    void ShowException(const QString& message);

    // Lets pending window messages run once.
    static void ProcessMessages();

    bool notify(QObject* receiver, QEvent* event) override;
};

// The one application object, once made.
TApplication* Application();

} // namespace plat
