// The serial device on Windows: the communications API on a handle opened
// for overlapped I/O, its queue sizes, line settings and time-outs, and
// synchronous writes.
#include "serial/SerialSystem.h"

#include "serial/win32/Errors.h"

#include <windows.h>

#include <string>

namespace {

using namespace WinSerial;

// The driver's queues, in bytes, for input and output.
constexpr DWORD kQueueSize = 2048;

// A stored time-out as the system takes it: negative means all ones.
DWORD Applied(std::int32_t stored) { return stored < 0 ? MAXDWORD : static_cast<DWORD>(stored); }

class TWinDevice final : public SerialSystem::TDevice {
public:
    TWinDevice(std::string port, HANDLE handle) : fPort(std::move(port)), fHandle(handle) {}
    ~TWinDevice() override { ::CloseHandle(fHandle); }
    TWinDevice(const TWinDevice&) = delete;
    TWinDevice& operator=(const TWinDevice&) = delete;

    void Apply(const SerialSystem::TLineSettings& settings);
    void Write(std::string_view data, std::int64_t timeoutMs) override;
    void DiscardInput() override;

private:
    [[noreturn]] void FailWrite(const std::string& why);

    std::string fPort; // as the user named it, for the reasons
    HANDLE fHandle;
};

void TWinDevice::Apply(const SerialSystem::TLineSettings& settings) {
    if (!::SetupComm(fHandle, kQueueSize, kQueueSize))
        RaiseError(TComPortFailure::OpenFailed, fPort, ::GetLastError());

    // 8N1, binary, no flow control of any kind, DTR and RTS held inactive,
    // no character replaced, stripped or acted on.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = static_cast<DWORD>(settings.BaudRate);
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    dcb.XonLim = 0;
    dcb.XoffLim = 0;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = 0;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
    if (!::SetCommState(fHandle, &dcb))
        RaiseError(TComPortFailure::LineSettingsRefused, fPort, ::GetLastError());

    // A read returns at once with what has arrived (nothing is ever read);
    // a write of n bytes ends within constant + multiplier x n ms.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = Applied(settings.WriteTotalMultiplier);
    timeouts.WriteTotalTimeoutConstant = Applied(settings.WriteTotalConstant);
    if (!::SetCommTimeouts(fHandle, &timeouts))
        RaiseError(TComPortFailure::TimeoutsRefused, fPort, ::GetLastError());
}

void TWinDevice::FailWrite(const std::string& why) {
    // Drop what did not go out, so that a stale command never arrives late.
    ::PurgeComm(fHandle, PURGE_TXABORT | PURGE_TXCLEAR);
    Raise(TComPortFailure::WriteFailed, fPort, why);
}

// The bound is the port's own: the write time-outs that Open applied.
void TWinDevice::Write(std::string_view data, std::int64_t) {
    if (data.empty()) return;
    OVERLAPPED overlapped{};
    overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!overlapped.hEvent) FailWrite(SystemWords(::GetLastError()));
    struct TEvent {
        HANDLE h;
        ~TEvent() { ::CloseHandle(h); }
    } event{overlapped.hEvent};

    const DWORD size = static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(fHandle, data.data(), size, &written, &overlapped)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING) FailWrite(SystemWords(error));
        // No limit of our own: the port's write time-outs end the write.
        if (!::GetOverlappedResult(fHandle, &overlapped, &written, TRUE)) FailWrite(SystemWords(::GetLastError()));
    }
    // A write the time-outs ended reports success with fewer bytes.
    if (written < size)
        FailWrite("write time-out (" + std::to_string(written) + " of " + std::to_string(size) + " bytes sent)");
}

void TWinDevice::DiscardInput() {
    // Abort a pending read and drop what arrived unread. Output is left
    // alone: no write is pending once WriteStr has returned, and an abort of
    // output can drop bytes the far end has not taken yet (Wine flushes a
    // terminal's output queue for it), so a command reported as written could
    // be lost.
    if (!::PurgeComm(fHandle, PURGE_RXABORT | PURGE_RXCLEAR))
        RaiseError(TComPortFailure::DiscardFailed, fPort, ::GetLastError());
}

} // namespace

namespace SerialSystem {

std::string DevicePath(const std::string& port) { return "\\\\.\\" + port; }

std::unique_ptr<TDevice> Open(const std::string& path, const TLineSettings& settings) {
    // Read and write, shared with no other handle, only if it exists, overlapped.
    const HANDLE handle = ::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        RaiseError(FailureOfOpen(error), path, error);
    }
    auto device = std::make_unique<TWinDevice>(path, handle);
    device->Apply(settings); // on failure the device closes as it goes
    return device;
}

} // namespace SerialSystem
