// The one exception class of the program: every failure of the serial link
// (and of reading the port list) is raised as an EComPort whose message is
// shown to the user as it stands.
#pragma once

#include "core/MessageText.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

// What went wrong, by what it means to the user; each kind has one message.
enum class TComPortFailure {
    PortChangedWhileOpen, // the port name was set while the port was open
    NoSuchPort,           // the name leads to no device
    PortHeld,             // another program holds the port
    OpenFailed,           // the device could not be opened or is no terminal
    LineSettingsRefused,  // the driver did not take 9600 8N1, no flow control
    TimeoutsRefused,      // the driver did not take the write time-outs
    DiscardFailed,        // unread input could not be dropped on Close
    WriteFailed,          // a write was refused, failed or ran out of time
    PortListUnreadable,   // the system's list of serial ports cannot be read
};

// The messages, exactly as the user reads them (the message box adds the full stop).
namespace ComPortMessages {
inline constexpr const char* PortChangeWhileOpen = "Нельзя менять свойство, пока порт открыт";
inline constexpr const char* NoSuchPort = "Попытка открыть несуществующий COM-порт";
inline constexpr const char* PortBusy = "Порт занят другой программой";
inline constexpr const char* SetupCommFailed = "Ошибка функции SetupComm";
inline constexpr const char* SetCommStateFailed = "Ошибка функции SetCommState";
inline constexpr const char* SetCommTimeoutsFailed = "Ошибка функции SetCommTimeouts";
inline constexpr const char* PurgeCommFailed = "Ошибка функции PurgeComm";
inline constexpr const char* WriteFailed = "Ошибка записи в порт";
inline constexpr const char* PortListFailed = "Ошибка обращения к системному реестру";
} // namespace ComPortMessages

// The message the user reads for a kind of failure.
constexpr const char* ComPortMessage(TComPortFailure kind) {
    switch (kind) {
    case TComPortFailure::PortChangedWhileOpen: return ComPortMessages::PortChangeWhileOpen;
    case TComPortFailure::NoSuchPort: return ComPortMessages::NoSuchPort;
    case TComPortFailure::PortHeld: return ComPortMessages::PortBusy;
    case TComPortFailure::OpenFailed: return ComPortMessages::SetupCommFailed;
    case TComPortFailure::LineSettingsRefused: return ComPortMessages::SetCommStateFailed;
    case TComPortFailure::TimeoutsRefused: return ComPortMessages::SetCommTimeoutsFailed;
    case TComPortFailure::DiscardFailed: return ComPortMessages::PurgeCommFailed;
    case TComPortFailure::WriteFailed: return ComPortMessages::WriteFailed;
    case TComPortFailure::PortListUnreadable: return ComPortMessages::PortListFailed;
    }
    return ComPortMessages::SetupCommFailed;
}

class EComPort : public std::runtime_error {
public:
    // `message` is the user's text (UTF-8); `reason` is the operating
    // system's own explanation, shown only as detail.
    explicit EComPort(const std::string& message, std::string reason = {})
        : std::runtime_error(message), fReason(std::move(reason)) {}
    explicit EComPort(TComPortFailure kind, std::string reason = {})
        : EComPort(ComPortMessage(kind), std::move(reason)) {}
    const std::string& Reason() const { return fReason; }

private:
    std::string fReason;
};

// Raises the failure `kind` for `port`, with `why` as the reason.
[[noreturn]] inline void Raise(TComPortFailure kind, const std::string& port, const std::string& why) {
    throw EComPort(kind, port + ": " + why);
}

// The failure line (core/MessageText.h) of a failure: the reason is a serial
// failure's, if `e` is one.
inline std::string FailureLine(std::string_view program, const std::exception& e) {
    const auto* port = dynamic_cast<const EComPort*>(&e);
    return FailureLine(program, e.what(), port ? std::string_view(port->Reason()) : std::string_view());
}
