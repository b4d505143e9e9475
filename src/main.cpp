// Soravel: turns a picture into a relief plate for 3D printing.
#include "Startup.h"

#include "widgets/Application.h"

#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

int main(int argc, char** argv) {
    // The 3D view's OpenGL needs this before the application object exists.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    plat::TApplication app(argc, argv);
    CreateForms(app);
    ShowMainForm();
    return app.exec();
}
