// The error boundary of an event handler: what a handler of the program's
// own raises is handed to `show` (the front-end's message box), never let
// through the toolkit's or the system's code, which is not written for it.
#pragma once

#include <exception>
#include <stdexcept>

template <class Body, class Show>
void RunCatching(Body&& body, Show&& show) {
    try {
        body();
    } catch (const std::exception& e) {
        show(e);
    } catch (...) {
        show(std::runtime_error("Unknown error"));
    }
}
