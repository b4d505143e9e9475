#pragma once
// A fresh main window and About dialog for each window test, with the error
// box and the file dialogs answered by the test.

#include "uMain.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace plat {
class TApplication;
}

void InitGuiTests(int& argc, char** argv);
plat::TApplication& TestApp();

// Waits until every event queued so far has been handled, so that a check that
// nothing happened sees what the steps before it caused. False if it never was.
bool WaitForQueuedEvents();

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers the next file dialogs: the name to return, or empty to cancel.
    void AnswerDialogs(QStringList answers);

    TfrmMain* form = nullptr;
    // Messages the default error box would have shown.
    QStringList errors;
    // File dialogs that were shown, with their filters.
    QStringList dialogFilters;

private:
    QStringList answers_;
};
