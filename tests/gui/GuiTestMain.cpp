// Entry point of the window tests: one application object for the whole run.
#include "GuiFixture.h"

#include <gtest/gtest.h>

#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // As in the program: the 3D view's OpenGL needs this before the application object.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    // Listing the tests needs no display.
    if (!::testing::GTEST_FLAG(list_tests)) InitGuiTests(argc, argv);
    return RUN_ALL_TESTS();
}
