// The one exception class of the program: every failure of the serial link
// (and of reading the port list) is raised as an EComPort whose message is
// shown to the user as it stands.
#pragma once

#include <stdexcept>
#include <string>

class EComPort : public std::runtime_error {
public:
    // `message` is the user's text (UTF-8); `reason` is the operating
    // system's own explanation, shown only as detail.
    explicit EComPort(const std::string& message, std::string reason = {})
        : std::runtime_error(message), fReason(std::move(reason)) {}
    const std::string& Reason() const { return fReason; }

private:
    std::string fReason;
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
