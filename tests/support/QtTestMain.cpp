// main() for the tests that need a QApplication: the offscreen platform and
// a message box that records instead of waiting for the user.
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testing_support {
std::vector<TApplication::TMessageBox>& ShownBoxes() {
    static std::vector<TApplication::TMessageBox> boxes;
    return boxes;
}
void ClearBoxes() { ShownBoxes().clear(); }
} // namespace testing_support

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program file's name gives the title; use the panel's.
    static char name[] = "fgen-panel";
    int qtArgc = 1;
    char* qtArgv[] = {name, nullptr};
    TApplication app(qtArgc, qtArgv);
    app.SetMessageBoxShower([](const TApplication::TMessageBox& box) { testing_support::ShownBoxes().push_back(box); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
