/*
 * Sets the application's title, resources and icon, then creates the main window and the About
 * dialog it owns. ShowMainForm uses frmMain, so CreateForms must run first.
 */
#include "Startup.h"

#include "uAbout.h"
#include "uMain.h"

#include "widgets/Application.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

void CreateForms(plat::TApplication& app) {
    app.Title = QStringLiteral("Saorvels");
    Q_INIT_RESOURCE(soravel);
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/soravel-%1.png").arg(size), QSize(size, size));
    app.setWindowIcon(icon);
    frmMain = new TfrmMain();
    frmAbout = new TfrmAbout(frmMain);
}

void ShowMainForm() {
    frmMain->pw->setCurrentIndex(0);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frmMain->frameGeometry();
        // Centres the whole frame, title bar included, in the screen area left free by task bars.
        frame.moveCenter(screen->availableGeometry().center());
        frmMain->move(frame.topLeft());
    }
    frmMain->show();
}
