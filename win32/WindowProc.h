// The one guard around the work of every window procedure of ours: nothing
// it raises unwinds into Windows's code (RunHandled shows it), and a message
// whose work raised answers 0.
#pragma once

#include "win32/Application.h"
#include "win32/Windows.h"

// Runs `work` (which returns the message's result) through RunHandled.
template <class Work>
LRESULT HandledResult(Work&& work) noexcept {
    LRESULT result = 0;
    RunHandled([&] { result = work(); });
    return result;
}

// The window procedure of a window class of ours whose every window is an
// object of `T`, given as the creation parameter: `bind(self, hwnd)` ties the
// object to its window on WM_NCCREATE; from then on `handle(self, message,
// wParam, lParam)` gets the messages. Messages before it (and after the
// object let go) get the default handling.
template <class T, class Bind, class Handle>
LRESULT ObjectWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Bind bind, Handle handle) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        bind(*self, hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return HandledResult([&] { return handle(*self, message, wParam, lParam); });
}
