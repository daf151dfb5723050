// fgen-panel.exe: the front panel of a square-wave generator on a serial
// port, as a native Windows program.
#include "panel/cli/PanelArguments.h"
#include "win32/Application.h"
#include "win32/PanelWindow.h"

#include "win32/Windows.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The arguments after the program's name, as Windows splits its command line.
std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments.push_back(Narrow(argv[i]));
        LocalFree(argv);
    }
    return arguments;
}

// The port box is the window's one combo box; its text is what Connect opens.
void PutIntoPortBox(HWND window, const std::string& port) {
    if (HWND box = FindWindowExW(window, nullptr, L"COMBOBOX", nullptr)) SetWindowTextW(box, Widen(port).c_str());
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    // --help, --version and mistakes are answered before any window opens.
    const TPanelArguments arguments = ParsePanelArguments(Arguments(), TPortNaming::ComName);
    if (arguments.Exit) {
        if (!arguments.Output.empty()) TellUser(arguments.Output, false);
        if (!arguments.Error.empty()) TellUser(arguments.Error, true);
        return arguments.Status;
    }
    // Only where someone reads it: a file dropped on the icon is no reason
    // for a box.
    if (!arguments.Warning.empty()) TellConsole(arguments.Warning, true);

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
    // After the creation handler has filled the port box; nothing connects
    // by itself.
    if (arguments.Port) PutIntoPortBox(window.Window(), *arguments.Port);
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
