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
