#pragma once
// The application object: its title captions message boxes, and every error
// that leaves an event handler ends in one place, the default error box.

#include <QApplication>

#include <concepts>
#include <functional>
#include <string>
#include <utility>

namespace plat {

class TApplication : public QApplication {
public:
    // Also makes every thread allocate from one heap, which ReturnFreedMemory
    // then reaches whole.
    TApplication(int& argc, char** argv);

    // Captions the message boxes; the main window keeps its own caption.
    QString Title;

    // Replaces the default error box (tests record the messages here).
    std::function<void(const QString& message)> OnException;

    // Shows the error the way the default handler does.
    void ShowException(const QString& message);

    // Lets pending window messages run once.
    static void ProcessMessages();

    // Gives the memory freed so far back to the system; for the end of an
    // operation that made and dropped large blocks.
    static void ReturnFreedMemory();

    // The backstop for errors that leave an event handler.
    bool notify(QObject* receiver, QEvent* event) override;
};

// The one application object, once made.
TApplication* Application();

// Shows the error being handled in the default error box; call it only inside a
// catch block.
void ShowCurrentException();

// A slot that runs fn and hands any error it raises to the default error box.
// Qt cannot carry an exception through a signal's emission: it would skip the
// signal's later slots and leave the emitter half done. Every handler connected
// to a signal goes through this.
template <typename F> auto Guarded(F fn) {
    return [fn = std::move(fn)]<typename... Args>(
               Args && ... args) -> void requires std::invocable<const F&, Args...> {
        try {
            fn(std::forward<Args>(args)...);
        } catch (...) {
            ShowCurrentException();
        }
    };
}

} // namespace plat
