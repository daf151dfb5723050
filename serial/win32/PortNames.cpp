// The list of serial ports on Windows, from the registry's device map.
#include "serial/SerialSystem.h"

#include "serial/win32/Errors.h"

#include <windows.h>

#include <algorithm>

namespace SerialSystem {

std::vector<std::string> SerialPortNames() {
    const std::string keyName = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
    HKEY key = nullptr;
    const LSTATUS opened = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS) WinSerial::RaiseError(TComPortFailure::PortListUnreadable, keyName, opened);
    struct TKey {
        HKEY h;
        ~TKey() { ::RegCloseKey(h); }
    } owner{key};

    // Every value, in the registry's order: its data is a port's name (COM3).
    std::vector<std::string> names;
    std::wstring valueName(256, L'\0');
    std::wstring data(64, L'\0');
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        const LSTATUS status = ::RegEnumValueW(key, index, valueName.data(), &nameLength, nullptr, nullptr,
                                               reinterpret_cast<BYTE*>(data.data()), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_MORE_DATA) {
            // Room for the longest name a value may have, and for its data.
            valueName.resize(16384);
            data.resize(std::max<std::size_t>(data.size() * 2, dataBytes / sizeof(wchar_t) + 1));
            continue;
        }
        if (status != ERROR_SUCCESS) WinSerial::RaiseError(TComPortFailure::PortListUnreadable, keyName, status);
        // As text, NULs and all: the caller removes them.
        names.push_back(Narrow(data.substr(0, dataBytes / sizeof(wchar_t))));
        ++index;
    }
    return names;
}

} // namespace SerialSystem
