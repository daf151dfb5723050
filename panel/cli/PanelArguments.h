// The panel's command line as rules, with no toolkit: which options there
// are, what is a mistake, and the texts of --help, --version and the
// mistakes. A front-end hands over what is left of its arguments once its
// toolkit has taken its own, and prints, shows or applies the result.
#pragma once

#include <optional>
#include <string>
#include <vector>

// How the user names a port on the system the panel runs on: the help text
// says so.
enum class TPortNaming {
    DevicePath, // /dev/ttyUSB0
    ComName,    // COM7
};

struct TPanelArguments {
    // Answer and stop, with Status, before any window opens.
    bool Exit = false;
    int Status = 0;
    std::string Output; // --help or --version, for the user to read
    std::string Error;  // a mistake, for the user to read
    // Said on standard error (where there is one) as the window opens all
    // the same: the arguments that are no option (a file dropped on the
    // program's icon, a stray word), which are ignored.
    std::string Warning;
    // Put into the port box after start-up.
    std::optional<std::string> Port;
};

// `arguments` without the program's own name. --help (or -h) and --version
// anywhere win over everything else and exit 0; then --port PORT or
// --port=PORT; an unknown option or --port without a port exits 2; an
// argument that is no option is ignored, with a warning.
TPanelArguments ParsePanelArguments(const std::vector<std::string>& arguments, TPortNaming naming);

// The --help text.
std::string PanelUsage(TPortNaming naming);
