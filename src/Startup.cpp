#include "Startup.h"

#include "uAbout.h"
#include "uMain.h"

#include "widgets/Application.h"

#include <QGuiApplication>
#include <QScreen>

void CreateForms(plat::TApplication& app) {
    app.Title = QStringLiteral("Saorvels");
    frmMain = new TfrmMain();
    frmAbout = new TfrmAbout(frmMain);
}

void ShowMainForm() {
    frmMain->pw->setCurrentIndex(0);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frmMain->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        frmMain->move(frame.topLeft());
    }
    frmMain->show();
}
