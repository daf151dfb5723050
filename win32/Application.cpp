#include "win32/Application.h"

#include "core/MessageText.h"
#include "serial/EComPort.h"

#include "win32/Windows.h"

#include <cstdio>
#include <vector>

namespace {

// wchar_t has 16 bits on Windows, so both directions copy UTF-16 units one by one, surrogates
// included.
std::u16string ToU16(std::wstring_view text) { return {text.begin(), text.end()}; }
std::wstring FromU16(std::u16string_view text) { return {text.begin(), text.end()}; }

std::u16string LowerCase(std::u16string_view text) {
    std::wstring lower = FromU16(text);
    if (!lower.empty()) CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    return ToU16(lower);
}

std::wstring ReadTitle() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A full buffer means a cut-off path, so it is doubled and filled again: 260, 520, 1040. A
        // failure returns 0, which ends the loop with an empty path.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
    return FromU16(TitleFromFileName(ToU16(file), LowerCase));
}

} // namespace

const std::wstring& ApplicationTitle() {
    static const std::wstring title = ReadTitle();
    return title;
}

void ShowException(const std::exception& e) {
    // Nothing may escape from here either: the box is shown from inside
    // window procedures.
    try {
        const std::string text = WithFullStop(e.what());
        // Written before the box, which blocks until it is answered.
        std::fprintf(stderr, "%s\n", FailureLine(Narrow(ApplicationTitle()), e).c_str());
        std::fflush(stderr);
        // Owned by the active window of ours, if any, so that it is modal to it.
        MessageBoxW(GetActiveWindow(), Widen(text).c_str(), ApplicationTitle().c_str(), MB_ICONERROR | MB_OK);
    } catch (...) {
        MessageBeep(MB_ICONERROR);
    }
}

namespace {

bool WriteTo(HANDLE handle, const std::string& text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console takes UTF-16, whatever its code page.
        const std::wstring wide = Widen(text);
        DWORD written = 0;
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
    }
    DWORD written = 0;
    // A short write counts as a failure, and TellUser then tries its next way.
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
           written == text.size();
}

// A box that shows a text as a console shows it: in a fixed-pitch face, each
// line as it stands, the box as wide as its longest line. A message box
// would wrap lines already broken for an 80-column console a second time.
constexpr int kTextId = 100;

struct TTextBox {
    std::wstring Text;
    HFONT Font = nullptr;
};

INT_PTR CALLBACK TextBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* box = reinterpret_cast<TTextBox*>(lParam);
        SetWindowTextW(dialog, ApplicationTitle().c_str());
        HWND text = GetDlgItem(dialog, kTextId);
        HWND ok = GetDlgItem(dialog, IDOK);
        HDC dc = GetDC(dialog);
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        box->Font = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                                L"Consolas");
        const HGDIOBJ before = SelectObject(dc, box->Font);
        RECT extent{0, 0, 0, 0};
        DrawTextW(dc, box->Text.c_str(), -1, &extent, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_LEFT);
        SelectObject(dc, before);
        ReleaseDC(dialog, dc);
        SetWindowTextW(text, box->Text.c_str());
        SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(box->Font), FALSE);
        // Margins and the button as a message box has them, at this density.
        const int margin = MulDiv(11, dpi, 96), buttonWidth = MulDiv(75, dpi, 96), buttonHeight = MulDiv(23, dpi, 96);
        const int width = extent.right + 2 * margin, height = extent.bottom + 3 * margin + buttonHeight;
        MoveWindow(text, margin, margin, extent.right, extent.bottom, FALSE);
        MoveWindow(ok, width - margin - buttonWidth, extent.bottom + 2 * margin, buttonWidth, buttonHeight, FALSE);
        RECT frame{0, 0, width, height};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
        SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - outerWidth) / 2,
                     work.top + (work.bottom - work.top - outerHeight) / 2, outerWidth, outerHeight, SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        break;
    default: break;
    }
    return FALSE;
}

void Append(std::vector<WORD>& words, DWORD value) {
    words.push_back(LOWORD(value));
    words.push_back(HIWORD(value));
}
void Append(std::vector<WORD>& words, const wchar_t* text) {
    do words.push_back(static_cast<WORD>(*text));
    while (*text++);
}
// One control of a dialog template: style, extended style, place, id, the
// predefined class's atom, its text and no creation data.
void AppendItem(std::vector<WORD>& words, DWORD style, WORD id, WORD classAtom, const wchar_t* text) {
    if (words.size() % 2) words.push_back(0); // each item starts on a DWORD
    Append(words, style);
    Append(words, DWORD{0});
    for (int i = 0; i < 4; ++i) words.push_back(0); // placed in WM_INITDIALOG
    words.push_back(id);
    words.push_back(0xFFFF);
    words.push_back(classAtom);
    Append(words, text);
    words.push_back(0);
}

void ShowTextBox(const std::string& text) {
    TTextBox box;
    // Lines as a static control breaks them, without the last line's end.
    std::string lines;
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) lines.pop_back();
    box.Text = Widen(lines);

    std::vector<WORD> words;
    Append(words, DWORD{DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU});
    Append(words, DWORD{0});
    words.push_back(2);                             // controls
    for (int i = 0; i < 4; ++i) words.push_back(0); // sized in WM_INITDIALOG
    words.push_back(0);                             // no menu
    words.push_back(0);                             // the dialog class
    Append(words, L"");                             // the title, set in WM_INITDIALOG
    words.push_back(8);                             // the button's face, as a message box's
    Append(words, L"MS Shell Dlg");
    AppendItem(words, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kTextId, 0x0082, L"");
    AppendItem(words, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 0x0080, L"OK");
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()), nullptr,
                            TextBoxProc, reinterpret_cast<LPARAM>(&box));
    if (box.Font) DeleteObject(box.Font);
}

} // namespace

bool TellConsole(const std::string& text, bool mistake) {
    // A program of the Windows subsystem gets standard handles only when its
    // starter passes them (a redirection, a pipe).
    HANDLE given = GetStdHandle(mistake ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE && GetFileType(given) != FILE_TYPE_UNKNOWN &&
        WriteTo(given, text))
        return true;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        const bool written = WriteTo(console, "\n" + text);
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
        if (written) return true;
    }
    return false;
}

void TellUser(const std::string& text, bool mistake) {
    if (TellConsole(text, mistake)) return;
    if (!mistake) {
        ShowTextBox(text);
        return;
    }
    MessageBoxW(nullptr, Widen(text).c_str(), ApplicationTitle().c_str(),
                MB_OK | (mistake ? MB_ICONERROR : MB_ICONINFORMATION));
}
