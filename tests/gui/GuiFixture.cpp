/*
 * Keeps the one application object of the run and gives each window test a fresh main form, with
 * the error box and the file dialogs routed to the test's own lists. InitGuiTests must run before
 * any test. SetUp installs both hooks before the forms are made and shown, and TearDown deletes
 * the forms and then removes the hooks.
 */
#include "GuiFixture.h"

#include "Startup.h"
#include "uAbout.h"

#include "widgets/Application.h"

#include <QTest>
#include <QTimer>

namespace {
plat::TApplication* app = nullptr;
}

void InitGuiTests(int& argc, char** argv) {
    static int storedArgc = argc;
    app = new plat::TApplication(storedArgc, argv);
}

plat::TApplication& TestApp() {
    return *app;
}

bool WaitForQueuedEvents() {
    // A zero timer fires once the events queued before it have been delivered.
    bool reached = false;
    QTimer marker;
    marker.setSingleShot(true);
    QObject::connect(&marker, &QTimer::timeout, [&reached] { reached = true; });
    marker.start(0);
    return QTest::qWaitFor([&reached] { return reached; });
}

void GuiTest::SetUp() {
    // Each error the application would show is recorded in the test's list.
    app->OnException = [this](const QString& message) { errors << message; };
    plat::TFileDialog::ExecuteHook = [this](plat::TFileDialog& dialog) {
        dialogFilters << dialog.Filter;
        // Each dialog takes the next answer. With none left, or an empty one, the dialog reports a
        // cancel.
        if (answers_.isEmpty()) return false;
        QString name = answers_.takeFirst();
        if (name.isEmpty()) return false;
        dialog.FileName = name;
        return true;
    };
    CreateForms(*app);
    form = frmMain;
    ShowMainForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
}

void GuiTest::TearDown() {
    form->close();
    delete frmMain; // owns the About dialog
    frmMain = nullptr;
    frmAbout = nullptr;
    form = nullptr;
    plat::TFileDialog::ExecuteHook = nullptr;
    app->OnException = nullptr;
}

void GuiTest::AnswerDialogs(QStringList answers) {
    answers_ = std::move(answers);
}
