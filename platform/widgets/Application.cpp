#include "widgets/Application.h"

#include <QMessageBox>

#include <exception>

namespace plat {

namespace {
TApplication* theApplication = nullptr;
}

TApplication* Application() { return theApplication; }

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

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        ShowException(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace plat
