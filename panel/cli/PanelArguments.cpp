/*
 * Turns the argument list into a single result struct and does no output or exiting of its own.
 * Parsing makes two passes: the first looks for a request for help or the version, the second
 * takes the port and collects warnings. Either pass can return early through a helper that sets
 * Exit, so a caller has to check Exit before using Port. The naming passed in changes the wording
 * of the texts, not which options are accepted.
 */
#include "panel/cli/PanelArguments.h"

#include "Version.h"

namespace {

// The raw string opens with a line break, which leaves a blank line after the usage line; the
// option texts start without one, so they follow "options:" directly.
const char* const kAbout = R"(
The front panel of a square-wave generator on a serial port: pick the port,
press Connect, choose one of six ranges and set 1 Hz to 8 MHz with the knob or
the spin box.

options:
)";

const char* const kOptionsDevicePath =
    R"(  --port PATH  put PATH into the port box after start-up, in place of the
               first port of the list; press Connect to open it. A serial
               server on the network is a port too: rfc2217://HOST:PORT
               (RFC 2217, the panel sets the line) or socket://HOST:PORT
               (raw TCP, the line is the server's)
  --help       show this text
  --version    show the version

Qt's own options, such as -platform NAME or -style NAME, work as in any Qt
program. An unknown option or a missing value exits with status 2 before any
window opens, also without a display; an argument that is no option (a file,
a stray word) is ignored, with a warning.
)";

const char* const kOptionsComName =
    R"(  --port PORT  put PORT, a COM port's name such as COM7, into the port box
               after start-up, in place of the first port of the list;
               press Connect to open it. A serial server on the network is
               a port too: rfc2217://HOST:PORT (RFC 2217, the panel sets
               the line) or socket://HOST:PORT (raw TCP)
  --help       show this text
  --version    show the version

An unknown option or a missing value exits with status 2 before any window
opens; an argument that is no option (a file dropped on the program's icon, a
stray word) is ignored.
)";

// Status keeps its default of 0.
TPanelArguments Answer(std::string output) {
    TPanelArguments answer;
    answer.Exit = true;
    answer.Output = std::move(output);
    return answer;
}

// Starts from a fresh struct, so a port or warnings gathered before the mistake are dropped.
TPanelArguments Mistake(const std::string& message) {
    TPanelArguments mistake;
    mistake.Exit = true;
    mistake.Status = 2;
    mistake.Error = "fgen-panel: " + message + "\nTry 'fgen-panel --help'.\n";
    return mistake;
}

} // namespace

std::string PanelUsage(TPortNaming naming) {
    const bool com = naming == TPortNaming::ComName;
    // The std::string wrapper is needed: two plain char pointers cannot be joined with +.
    return std::string(com ? "usage: fgen-panel [--port PORT]\n" : "usage: fgen-panel [--port PATH] [Qt options]\n") +
           kAbout + (com ? kOptionsComName : kOptionsDevicePath);
}

TPanelArguments ParsePanelArguments(const std::vector<std::string>& arguments, TPortNaming naming) {
    // A separate pass, so that "--bogus --help" still prints the help. It also means "--port
    // --help" shows the help and does not take "--help" as the port.
    for (const std::string& arg : arguments) {
        if (arg == "--help" || arg == "-h") return Answer(PanelUsage(naming));
        if (arg == "--version") return Answer(std::string("fgen-panel ") + kFgenVersion + "\n");
    }
    const std::string option = "--port";
    const std::string missing = naming == TPortNaming::ComName ? "--port needs a port" : "--port needs a path";
    TPanelArguments result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Comparing with the "=" included keeps a longer word such as "--ports" out; it ends up as
        // an unknown option.
        if (arg == option || arg.starts_with(option + "=")) {
            std::string port;
            if (arg == option) {
                if (i + 1 >= arguments.size()) return Mistake(missing);
                // Advancing i consumes the value, so the loop does not judge it as an argument;
                // even one starting with "-" is taken as the port.
                port = arguments[++i];
            } else {
                // For "--port=COM7" this skips 6 + 1 characters and leaves "COM7".
                port = arg.substr(option.size() + 1);
            }
            // Catches "--port=" as well as an empty separate argument.
            if (port.empty()) return Mistake(missing);
            // When the option is repeated, the last port wins.
            result.Port = port;
        } else if (arg.starts_with("-")) {
            return Mistake("unknown option \"" + arg + "\"");
        } else {
            // The panel opens no file: what a desktop hands over with a file
            // dropped on its icon is no reason to keep the window shut.
            result.Warning += "fgen-panel: ignored \"" + arg + "\" (the panel takes options only)\n";
        }
    }
    return result;
}
