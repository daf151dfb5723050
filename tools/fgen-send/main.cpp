// fgen-send: sends frequency commands to a generator from the command line,
// through the panel's serial component with the panel's settings, so that a
// script sees on the line exactly what the panel would send.
//
// The frequencies come from the arguments, from a stepped sweep (--sweep) or
// from standard input ("-"), one a line, so that a pipeline can drive the
// generator. With --interval, command k goes out at the start plus k times the
// interval, from a monotonic clock, so that the time each write takes on the
// line does not add up.
#include "core/FrequencyCommand.h"
#include "core/MessageText.h"
#include "serial/ComPort.h"
#include "serial/EComPort.h"
#include "Pacing.h"
#include "Version.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
// Lean: the full header defines SetPort (the printer spooler's) as a macro.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

constexpr const char* kUsage = R"(usage: fgen-send PORT FREQ... [--interval MS]
       fgen-send PORT --sweep START STOP --points N [--log] [--interval MS]
       fgen-send PORT - [--interval MS]

Sends each FREQ (in hertz) to the generator on PORT as the panel does: the
value is clamped to 1..8000000 and written as decimal digits followed by a
carriage return, at 9600 baud, 8 data bits, no parity, 1 stop bit. )"
#ifdef _WIN32
    R"(PORT is a
COM port's name (COM3), or a serial server on the network: rfc2217://HOST:PORT
(RFC 2217: the line is set as above) or socket://HOST:PORT (raw TCP: the
line's settings are the server's).
)"
#else
    R"(PORT is a
device path (/dev/ttyUSBn), a name under /dev (ttyUSBn), or a serial server
on the network: rfc2217://HOST:PORT (RFC 2217: the line is set as above) or
socket://HOST:PORT (raw TCP: the line's settings are the server's). HOST is a
name, an IPv4 address or an IPv6 address in brackets ([::1]).
)"
#endif
    R"(
FREQ is a whole decimal number, optionally signed; 0 and negative values send
1, values above 8000000 send 8000000. Anything else is refused before the port
is opened.

With --sweep it sends N frequencies from START to STOP (both in 1..8000000,
STOP may be below START), equally spaced, or equally spaced in their logarithm
with --log, each rounded to the nearest hertz. With "-" it reads frequencies
from standard input, one a line, until its end; a line that is no number stops
it with status 2 (what came before is sent).

options:
  --sweep START STOP  a stepped sweep instead of FREQ...
  --points N          its steps, 2..10000, START and STOP included
  --log               logarithmic spacing
  --interval MS       command k is sent MS x k milliseconds after the first
                      (default 0: one after the other)
  --help              show this text
  --version           show the version

Ctrl-C (SIGINT), SIGTERM or SIGHUP end it between two commands; the port is
closed as at a normal end.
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
    bool FromInput = false; // "-": the frequencies come from standard input
    int IntervalMs = 0;
};

// The value of an option that takes one: "--name VALUE" or "--name=VALUE".
std::optional<std::string> OptionValue(const std::string& arg, const std::string& name, int& i, int argc,
                                       char** argv) {
    if (arg == name) {
        if (i + 1 >= argc) UsageError(name + " needs a value");
        return std::string(argv[++i]);
    }
    if (arg.starts_with(name + "=")) return arg.substr(name.size() + 1);
    return std::nullopt;
}

// N steps from `start` to `stop`, rounded to the nearest hertz (a half to
// the even neighbour).
std::vector<std::int64_t> SweepSteps(std::int64_t start, std::int64_t stop, int points, bool logarithmic) {
    std::vector<std::int64_t> steps;
    for (int k = 0; k < points; ++k) {
        const double t = static_cast<double>(k) / (points - 1);
        const double f = logarithmic ? start * std::pow(static_cast<double>(stop) / start, t)
                                     : start + t * static_cast<double>(stop - start);
        steps.push_back(static_cast<std::int64_t>(std::nearbyint(f)));
    }
    return steps;
}

TRequest ParseArguments(int argc, char** argv) {
    TRequest request;
    std::vector<std::string> positional;
    std::optional<std::pair<std::int64_t, std::int64_t>> sweep;
    std::optional<int> points;
    bool logarithmic = false;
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
        if (const auto text = OptionValue(arg, "--interval", i, argc, argv)) {
            const auto ms = ParseWhole(*text);
            if (!ms || *ms < 0 || *ms > 24 * 3600 * 1000)
                UsageError("--interval needs a number of milliseconds, not \"" + *text + "\"");
            request.IntervalMs = static_cast<int>(*ms);
            continue;
        }
        if (const auto text = OptionValue(arg, "--points", i, argc, argv)) {
            const auto n = ParseWhole(*text);
            if (!n || *n < 2 || *n > 10000) UsageError("--points needs a number of steps 2..10000, not \"" + *text + "\"");
            points = static_cast<int>(*n);
            continue;
        }
        if (arg == "--log") {
            logarithmic = true;
            continue;
        }
        if (arg == "--sweep") {
            if (i + 2 >= argc) UsageError("--sweep needs START and STOP in hertz");
            const std::string a = argv[++i], b = argv[++i];
            const auto start = ParseWhole(a), stop = ParseWhole(b);
            for (const auto& [text, value] : {std::pair{a, start}, std::pair{b, stop}})
                if (!value || *value < kMinFrequency || *value > kMaxFrequency)
                    UsageError("--sweep needs START and STOP in 1..8000000 hertz, not \"" + text + "\"");
            sweep = {*start, *stop};
            continue;
        }
        if (arg.size() > 1 && arg.starts_with("--")) UsageError("unknown option \"" + arg + "\"");
        positional.push_back(arg);
    }
    if (positional.empty()) UsageError("no port given");
    request.Port = positional.front();
    positional.erase(positional.begin());
    if (sweep) {
        if (!positional.empty()) UsageError("--sweep takes no other frequencies");
        if (!points) UsageError("--sweep needs --points N");
        for (std::int64_t f : SweepSteps(sweep->first, sweep->second, *points, logarithmic))
            request.Frequencies.emplace_back(std::to_string(f), f);
        return request;
    }
    if (points || logarithmic) UsageError("--points and --log go with --sweep");
    if (positional.size() == 1 && positional.front() == "-") {
        request.FromInput = true;
        return request;
    }
    if (positional.empty()) UsageError("no frequency given");
    for (const std::string& text : positional) {
        const auto value = ParseWhole(text);
        if (!value) UsageError("\"" + text + "\" is not a number of hertz");
        request.Frequencies.emplace_back(text, *value);
    }
    return request;
}

// Sends the frequencies one after the other, command k not before the start
// plus k x the interval.
class TSender {
public:
    TSender(TBComPort& port, TPacing& pacing, int intervalMs) : fPort(port), fPacing(pacing), fInterval(intervalMs) {}
    // False, and nothing sent, when a stop signal came first.
    bool Send(const std::string& typed, std::int64_t value) {
        if (fCount == 0) fStart = Clock::now();
        else if (fInterval.count() > 0 && !fPacing.WaitUntil(fStart + fCount * fInterval)) return false;
        if (fPacing.Stopped()) return false;
        ++fCount;
        fPort.WriteStr(FrequencyCommand(value));
        const std::int32_t hertz = ClampFrequency(value);
        if (typed == std::to_string(hertz))
            std::printf("sent %d\n", hertz);
        else
            std::printf("sent %d (clamped from %s)\n", hertz, typed.c_str());
        std::fflush(stdout);
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    TBComPort& fPort;
    TPacing& fPacing;
    std::chrono::milliseconds fInterval;
    Clock::time_point fStart;
    long fCount = 0;
};

} // namespace

#ifdef _WIN32
// The messages are UTF-8: a Windows console shows them as such while the
// program runs, and gets its own code page back when it ends.
UINT gConsoleCodePage = 0;
void RestoreConsoleCodePage() { ::SetConsoleOutputCP(gConsoleCodePage); }
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    if ((gConsoleCodePage = ::GetConsoleOutputCP()) != 0 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
#endif
    // The system's words for a failure in the user's language, as other
    // programs of the system give them.
    std::setlocale(LC_ALL, "");
    const TRequest request = ParseArguments(argc, argv);

    TPacing pacing;
    TBComPort port;
    int status = 0;
    try {
        port.SetPort(request.Port);
        port.Open();
        TSender sender(port, pacing, request.IntervalMs);
        for (const auto& [typed, value] : request.Frequencies)
            if (!sender.Send(typed, value)) break;
        if (request.FromInput && !pacing.Stopped()) {
            long number = 0;
            while (const std::optional<std::string> next = pacing.NextLine()) {
                const std::string& line = *next;
                ++number;
                // Blanks around the number and a CR before the LF are let pass.
                const std::size_t first = line.find_first_not_of(" \t\r");
                if (first == std::string::npos) continue; // an empty line
                const std::string text = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
                const auto value = ParseWhole(text);
                if (!value) {
                    std::fprintf(stderr, "fgen-send: line %ld: \"%s\" is not a number of hertz\n", number, text.c_str());
                    status = 2;
                    break;
                }
                if (!sender.Send(text, *value)) break;
            }
        }
        port.Close();
        if (pacing.Stopped()) pacing.EndBySignal();
    } catch (const EComPort& e) {
        std::fprintf(stderr, "%s\n", FailureLine("fgen-send", e).c_str());
        return 1;
    }
    return status;
}
