#include "widgets/Application.h"

#include <QMessageBox>

#include <exception>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace plat {

namespace {
TApplication* theApplication = nullptr;

QString CurrentMessage() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// One arena for every thread, so that trimming reaches all that is freed.
void ShareOneArena() {
#if defined(__GLIBC__)
    // glibc gives threads arenas of their own, up to eight per core, and never
    // gives back the free top of one: the blocks of each short-lived worker (a
    // save formats on up to 16) stayed resident in an arena of its own, more of
    // them with every round of work. The workers allocate little and seldom.
    mallopt(M_ARENA_MAX, 1);
#endif
}

// Before Qt starts the threads of its own.
int& BeforeQt(int& argc) {
    ShareOneArena();
    return argc;
}
} // namespace

TApplication* Application() {
    return theApplication;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(BeforeQt(argc), argv) {
    theApplication = this;
}

void TApplication::ReturnFreedMemory() {
#if defined(__GLIBC__)
    // The heap keeps what is freed for the next allocation, the more the larger
    // the blocks freed before; between operations it is only held.
    malloc_trim(0);
#endif
}

void TApplication::ShowException(const QString& message) {
    if (OnException) {
        OnException(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, Title, message, QMessageBox::Ok, activeWindow());
    box.exec();
}

void ShowCurrentException() {
    const QString message = CurrentMessage();
    if (TApplication* app = Application())
        app->ShowException(message);
    else
        qCritical("%s", qUtf8Printable(message));
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

} // namespace plat
