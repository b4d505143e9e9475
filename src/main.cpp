// Soravel: turns a picture into a relief plate for 3D printing.
#include "Startup.h"

#include "widgets/Application.h"

int main(int argc, char** argv) {
    plat::TApplication app(argc, argv);
    CreateForms(app);
    ShowMainForm();
    return app.exec();
}
