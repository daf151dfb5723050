// <windows.h> as the front-end uses it. Included after the project's own
// headers: the key-code constants of core/Classes.h share their names with
// Windows's macros, which must not reach those declarations.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>
