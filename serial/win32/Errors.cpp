/*
 * Puts a Windows error code into UTF-8 words and sorts the codes of a failed open into failure
 * kinds. RaiseError joins the two for a caller that has already chosen the kind, passing the words
 * to Raise as the reason.
 */
#include "serial/win32/Errors.h"

#include <windows.h>

namespace WinSerial {

std::string SystemWords(unsigned long error) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in buffer, hence the cast; LocalFree
    // must release it once the words are copied.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring words = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' '))
        words.pop_back();
    if (words.empty()) return "system error " + std::to_string(error);
    return Narrow(words);
}

TComPortFailure FailureOfOpen(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return TComPortFailure::NoSuchPort;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return TComPortFailure::PortHeld;
    default: return TComPortFailure::OpenFailed;
    }
}

void RaiseError(TComPortFailure kind, const std::string& port, unsigned long error) {
    Raise(kind, port, SystemWords(error));
}

} // namespace WinSerial
