// fgen-panel.exe: the front panel of a square-wave generator on a serial
// port, as a native Windows program.
#include "win32/Application.h"
#include "win32/PanelWindow.h"

#include "win32/Windows.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&icc);

    TPanelWindow window;
    try {
        window.Show(showCommand);
    } catch (const std::exception& e) {
        // The window could not be made: say so, and stop.
        ShowException(e);
        return 1;
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab, the arrow keys in the range group and Enter on a button, as in
        // a dialog.
        if (window.Window() && IsDialogMessageW(window.Window(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
