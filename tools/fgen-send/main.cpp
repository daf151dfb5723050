// fgen-send: sends frequency commands to a generator from the command line,
// through the panel's serial component with the panel's settings, so that a
// script sees on the line exactly what the panel would send.
#include "core/FrequencyCommand.h"
#include "core/MessageText.h"
#include "serial/ComPort.h"
#include "serial/EComPort.h"
#include "Version.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUsage = R"(usage: fgen-send PORT FREQ... [--interval MS]

Sends each FREQ (in hertz) to the generator on PORT as the panel does: the
value is clamped to 1..8000000 and written as decimal digits followed by a
carriage return, at 9600 baud, 8 data bits, no parity, 1 stop bit. PORT is a
device path (/dev/ttyUSBn) or a name under /dev (ttyUSBn).

FREQ is a whole decimal number, optionally signed; 0 and negative values send
1, values above 8000000 send 8000000. Anything else is refused before the port
is opened.

options:
  --interval MS  wait MS milliseconds between two commands (default 0)
  --help         show this text
  --version      show the version

On failure it prints the message the panel would show, for example
"Порт занят другой программой.", and exits with status 1; a mistake in the
arguments exits with status 2.
)";

[[noreturn]] void UsageError(const std::string& message) {
    std::fprintf(stderr, "fgen-send: %s\nTry 'fgen-send --help'.\n", message.c_str());
    std::exit(2);
}

// A whole decimal number with an optional sign. Values beyond the 32-bit
// range saturate: they clamp to the ends of 1..8000000 all the same.
std::optional<std::int64_t> ParseWhole(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t(1) << 40);
    }
    return negative ? -value : value;
}

struct TRequest {
    std::string Port;
    std::vector<std::pair<std::string, std::int64_t>> Frequencies; // as typed, as read
    int IntervalMs = 0;
};

TRequest ParseArguments(int argc, char** argv) {
    TRequest request;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--version") {
            std::printf("fgen-send %s\n", kFgenVersion);
            std::exit(0);
        }
        if (arg == "--interval" || arg.starts_with("--interval=")) {
            std::string text;
            if (arg == "--interval") {
                if (i + 1 >= argc) UsageError("--interval needs a number of milliseconds");
                text = argv[++i];
            } else {
                text = arg.substr(std::string("--interval=").size());
            }
            const auto ms = ParseWhole(text);
            if (!ms || *ms < 0 || *ms > 24 * 3600 * 1000)
                UsageError("--interval needs a number of milliseconds, not \"" + text + "\"");
            request.IntervalMs = static_cast<int>(*ms);
            continue;
        }
        positional.push_back(arg);
    }
    if (positional.empty()) UsageError("no port given");
    if (positional.size() < 2) UsageError("no frequency given");
    request.Port = positional.front();
    for (std::size_t k = 1; k < positional.size(); ++k) {
        const std::string& text = positional[k];
        const auto value = ParseWhole(text);
        if (!value) UsageError("\"" + text + "\" is not a number of hertz");
        request.Frequencies.emplace_back(text, *value);
    }
    return request;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const TRequest request = ParseArguments(argc, argv);

    TBComPort port;
    try {
        port.SetPort(QString::fromLocal8Bit(request.Port.c_str()));
        port.Open();
        bool first = true;
        for (const auto& [typed, value] : request.Frequencies) {
            if (!first && request.IntervalMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(request.IntervalMs));
            first = false;
            port.WriteStr(FrequencyCommand(value));
            const std::int32_t hertz = ClampFrequency(value);
            if (typed == std::to_string(hertz))
                std::printf("sent %d\n", hertz);
            else
                std::printf("sent %d (clamped from %s)\n", hertz, typed.c_str());
            std::fflush(stdout);
        }
        port.Close();
    } catch (const EComPort& e) {
        std::fprintf(stderr, "%s\n", WithFullStop(e.what()).c_str());
        if (!e.Reason().empty()) std::fprintf(stderr, "  (%s)\n", e.Reason().c_str());
        return 1;
    }
    return 0;
}
