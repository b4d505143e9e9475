#include "widgets/Application.h"

#include <QMessageBox>

#include <exception>
#include <new>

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
} // namespace

TApplication* Application() {
    return theApplication;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    theApplication = this;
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
