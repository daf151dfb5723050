// fgen-e2e-probe: what fgen-panel.exe shows, as Windows itself reports it to
// any program (window texts, rectangles, states), for the end-to-end test
// that drives the panel with real input. Runs beside the panel under Wine.
//
//   fgen-e2e-probe window TITLE   the window's client area on the screen, then
//                                 each control: class, id, enabled, its
//                                 rectangle in the client area, its text
//                                 (and a combo box's entries)
//   fgen-e2e-probe boxes          each message box shown: caption, texts and
//                                 the screen rectangle of its OK button
//   fgen-e2e-probe close TITLE    asks the window to close, as its system
//                                 menu's Close does
//   fgen-e2e-probe focus TITLE    the control that has the keyboard focus in
//                                 the window's thread: its rectangle in the
//                                 client area (none: the window itself)
//   fgen-e2e-probe intl           tells every window that the regional
//                                 settings changed, as Control Panel does
//   fgen-e2e-probe redraw TITLE   has the window and all its controls
//                                 painted again from scratch, as when it
//                                 comes back from behind another window
//
// One record a line, fields separated by tabs, UTF-8.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Text(HWND w) {
    wchar_t buffer[1024] = {};
    DWORD_PTR n = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &n);
    return std::wstring(buffer, n);
}

std::wstring ClassOf(HWND w) {
    wchar_t name[256] = {};
    GetClassNameW(w, name, 256);
    return name;
}

struct TFound {
    std::wstring Title;
    std::wstring Class;
    std::vector<HWND> Windows;
};

BOOL CALLBACK CollectTop(HWND w, LPARAM p) {
    auto* found = reinterpret_cast<TFound*>(p);
    if (!IsWindowVisible(w)) return TRUE;
    if ((!found->Title.empty() && Text(w) == found->Title) || (!found->Class.empty() && ClassOf(w) == found->Class))
        found->Windows.push_back(w);
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND w, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
}

std::vector<HWND> Children(HWND w) {
    std::vector<HWND> children;
    EnumChildWindows(w, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

int Window(const std::wstring& title) {
    TFound found{title, L"", {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&found));
    if (found.Windows.empty()) {
        std::fprintf(stderr, "fgen-e2e-probe: no window \"%s\"\n", Utf8(title).c_str());
        return 1;
    }
    const HWND top = found.Windows.front();
    RECT client;
    GetClientRect(top, &client);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    std::printf("client\t%ld\t%ld\t%ld\t%ld\n", origin.x, origin.y, client.right, client.bottom);
    for (HWND w : Children(top)) {
        RECT r;
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
        std::printf("control\t%s\t%d\t%d\t%ld\t%ld\t%ld\t%ld\t%s\n", Utf8(ClassOf(w)).c_str(), GetDlgCtrlID(w),
                    IsWindowEnabled(w) ? 1 : 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    Utf8(Text(w)).c_str());
        if (ClassOf(w) == L"ComboBox") {
            DWORD_PTR count = 0;
            SendMessageTimeoutW(w, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count);
            for (DWORD_PTR i = 0; i < count && i < 64; ++i) {
                wchar_t item[256] = {};
                DWORD_PTR n = 0;
                SendMessageTimeoutW(w, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG, 2000, &n);
                std::printf("item\t%s\n", Utf8(item).c_str());
            }
        }
    }
    return 0;
}

int Close(const std::wstring& title) {
    TFound found{title, L"", {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&found));
    for (HWND w : found.Windows) PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    return found.Windows.empty() ? 1 : 0;
}

int Focus(const std::wstring& title) {
    TFound found{title, L"", {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&found));
    if (found.Windows.empty()) return 1;
    const HWND top = found.Windows.front();
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &info)) return 1;
    if (!info.hwndFocus || info.hwndFocus == top) {
        std::printf("focus\twindow\n");
        return 0;
    }
    RECT r;
    GetWindowRect(info.hwndFocus, &r);
    MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
    std::printf("focus\t%s\t%ld\t%ld\t%ld\t%ld\n", Utf8(ClassOf(info.hwndFocus)).c_str(), r.left, r.top,
                r.right - r.left, r.bottom - r.top);
    return 0;
}

int Redraw(const std::wstring& title) {
    TFound found{title, L"", {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&found));
    for (HWND w : found.Windows)
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return found.Windows.empty() ? 1 : 0;
}

int Intl() {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"), SMTO_ABORTIFHUNG,
                        5000, &result);
    return 0;
}

int Boxes() {
    TFound found{L"", L"#32770", {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&found));
    for (HWND box : found.Windows) {
        std::printf("box\t%s\n", Utf8(Text(box)).c_str());
        for (HWND w : Children(box)) {
            const std::wstring cls = ClassOf(w);
            const std::wstring text = Text(w);
            if (cls == L"Button") {
                RECT r;
                GetWindowRect(w, &r);
                std::printf("button\t%s\t%ld\t%ld\t%ld\t%ld\n", Utf8(text).c_str(), r.left, r.top, r.right - r.left,
                            r.bottom - r.top);
            } else if (cls == L"Static" && !text.empty()) {
                std::printf("text\t%s\n", Utf8(text).c_str());
            }
        }
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    int rc = 2;
    if (command == L"window" && argc == 3)
        rc = Window(argv[2]);
    else if (command == L"close" && argc == 3)
        rc = Close(argv[2]);
    else if (command == L"focus" && argc == 3)
        rc = Focus(argv[2]);
    else if (command == L"redraw" && argc == 3)
        rc = Redraw(argv[2]);
    else if (command == L"intl" && argc == 2)
        rc = Intl();
    else if (command == L"boxes" && argc == 2)
        rc = Boxes();
    else
        std::fprintf(stderr, "usage: fgen-e2e-probe window TITLE | boxes | close TITLE | focus TITLE | redraw TITLE | intl\n");
    std::fflush(stdout);
    return rc;
}
