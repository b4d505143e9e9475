#pragma once
// The program's start-up, shared by main() and the window tests.

namespace plat {
class TApplication;
}

// Sets the application up and creates both windows, the About dialog hidden.
void CreateForms(plat::TApplication& app);
// Shows the main window centred on the screen, page "Imagem" in front.
void ShowMainForm();
