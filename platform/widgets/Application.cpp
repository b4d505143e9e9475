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

// Large blocks get mappings of their own, returned to the system when freed.
void KeepLargeBlocksOffTheHeap() {
#if defined(__GLIBC__)
    // glibc raises its mmap threshold to the size of every large block freed, up
    // to 32 MB, and its trim threshold to twice that. Pictures, meshes and the
    // save's buffers then land in the heaps, the save's threads each in an arena
    // of its own, and what is freed stays resident, more with every round of
    // work. Set once, the threshold stays at glibc's own default: a block of
    // 128 KB or more has its own mapping and goes back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}
} // namespace

TApplication* Application() {
    return theApplication;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    theApplication = this;
    KeepLargeBlocksOffTheHeap();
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
