// Soravel: turns a picture into a relief plate for 3D printing.
#include "Startup.h"

#include "widgets/Application.h"

#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <csignal>

int main(int argc, char** argv) {
    // The metafile player's exit status tells whether its picture is whole; a
    // launcher that ignores SIGCHLD would pass that on, and the kernel would
    // then reap the player before its status could be read.
    std::signal(SIGCHLD, SIG_DFL);
    // The 3D view's OpenGL needs this before the application object exists.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    plat::TApplication app(argc, argv);
    CreateForms(app);
    ShowMainForm();
    return app.exec();
}
