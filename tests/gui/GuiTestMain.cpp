// Entry point of the window tests: one application object for the whole run.
#include "GuiFixture.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (!::testing::GTEST_FLAG(list_tests)) InitGuiTests(argc, argv);
    return RUN_ALL_TESTS();
}
