// The program's side of Windows: texts between UTF-8 and UTF-16, the
// application's title, and the one place where a failure is shown.
#pragma once

#include "core/Handled.h"
#include "core/win32/Utf16.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// The program file's name by the shared title rule, in the user's case
// mapping. The message boxes' caption.
const std::wstring& ApplicationTitle();

// Says `text`, the answer to a command line (--help, --version, a mistake),
// where the user who started the program reads it: on the standard output
// (or error) the program was given, a pipe or a file; else in the console of
// the program that started it (attached to for the time of the write); else,
// with no console at all, in a box: an answer laid out as the console shows
// it (a fixed-pitch face, its lines as they are), a mistake in a message box
// with the error icon.
void TellUser(const std::string& text, bool mistake);

// The same without the message box: false when there is no output and no
// console to write to, and nothing is said.
bool TellConsole(const std::string& text, bool mistake);

// Shows `e`, a failure that escaped a handler, and lets the program go on:
// a message box with the message (full-stop rule), the error icon, one OK
// button and the title as caption. The message and the system's reason for a
// serial failure also go to standard error, as one line.
void ShowException(const std::exception& e);

// Runs `body`, one of the program's handlers, and shows whatever it raises.
// Every window procedure of ours runs its work through this, so that no
// exception ever unwinds into Windows's code.
template <class Body>
void RunHandled(Body&& body) noexcept {
    RunCatching(std::forward<Body>(body), ShowException);
}
