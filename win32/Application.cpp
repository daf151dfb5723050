#include "win32/Application.h"

#include "core/MessageText.h"
#include "serial/EComPort.h"

#include "win32/Windows.h"

#include <cstdio>

namespace {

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
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
           written == text.size();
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
    MessageBoxW(nullptr, Widen(text).c_str(), ApplicationTitle().c_str(),
                MB_OK | (mistake ? MB_ICONERROR : MB_ICONINFORMATION));
}
