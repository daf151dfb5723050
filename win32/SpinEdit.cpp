#include "win32/SpinEdit.h"

#include "win32/Application.h"
#include "win32/WindowProc.h"

namespace {

// A held arrow button steps again after this delay, then at this interval.
constexpr UINT kRepeatDelayMs = 400;
constexpr UINT kRepeatIntervalMs = 100;
constexpr UINT_PTR kRepeatTimer = 0x4654;

std::u16string ToU16(std::wstring_view text) { return {text.begin(), text.end()}; }

} // namespace

void TSpinEdit::Create(HWND parent, std::int32_t controlId, const RECT& bounds, DWORD extraStyle) {
    fEdit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | extraStyle,
                            bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), GetModuleHandleW(nullptr),
                            nullptr);
    if (!fEdit) throw std::runtime_error("Cannot create the spin edit");
    SetWindowSubclass(fEdit, &TSpinEdit::EditProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // The arrows only draw the two buttons and their presses. Every step is
    // ours, by the rules: a press and its repeat in ArrowsProc, the Up and
    // Down keys in EditProc. The control's own steps, which it announces
    // (UDN_DELTAPOS) for a press, its repeat and the wheel, are all refused
    // by the parent; it has no buddy integer, keeps no position and is not
    // given the keys (no UDS_ARROWKEYS).
    fArrows = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS, 0, 0, 0, 0,
                              parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId + 1)),
                              GetModuleHandleW(nullptr), nullptr);
    if (!fArrows) throw std::runtime_error("Cannot create the spin edit's arrows");
    SendMessageW(fArrows, UDM_SETRANGE32, 0, 100); // up is a positive step
    SendMessageW(fArrows, UDM_SETPOS32, 0, 50);
    SendMessageW(fArrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(fEdit), 0);
    SetWindowSubclass(fArrows, &TSpinEdit::ArrowsProc, 1, reinterpret_cast<DWORD_PTR>(this));
    ReadDecimalSeparator();
}

void TSpinEdit::Place(const RECT& bounds) {
    SetWindowPos(fEdit, nullptr, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Docks the arrows at the edit's right again, taking their width from it.
    SendMessageW(fArrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(fEdit), 0);
    // The arrows overlap the edit's border: the pair ends short of the
    // bounds by that much, which the edit gets back.
    RECT edit, arrows;
    GetWindowRect(fEdit, &edit);
    GetWindowRect(fArrows, &arrows);
    const LONG shortBy = (bounds.right - bounds.left) - (arrows.right - edit.left);
    if (shortBy != 0) {
        MapWindowPoints(nullptr, GetParent(fEdit), reinterpret_cast<POINT*>(&edit), 2);
        MapWindowPoints(nullptr, GetParent(fEdit), reinterpret_cast<POINT*>(&arrows), 2);
        SetWindowPos(fEdit, nullptr, 0, 0, edit.right - edit.left + shortBy, edit.bottom - edit.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(fArrows, nullptr, arrows.left + shortBy, arrows.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TSpinEdit::ReadDecimalSeparator() {
    wchar_t buffer[8] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8);
    // The count includes the terminating null.
    fRules.DecimalSeparator =
        SpinEditDecimalSeparator(n > 1 ? std::u16string(buffer, buffer + n - 1) : std::u16string());
}

std::wstring TSpinEdit::Text() const {
    const int n = GetWindowTextLengthW(fEdit);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(fEdit, text.data(), n + 1)));
    return text;
}

std::u16string TSpinEdit::TextU16() const { return ToU16(Text()); }

void TSpinEdit::SetText(const std::wstring& text) { SetWindowTextW(fEdit, text.c_str()); }

void TSpinEdit::SetValue(std::int32_t value) {
    const std::u16string shown = fRules.ValueText(value);
    const std::wstring text(shown.begin(), shown.end());
    // The edit reports EN_CHANGE for every write: write only a changed text.
    if (text != Text()) SetText(text);
}

void TSpinEdit::Step(int direction) { SetValue(fRules.Stepped(Value(), direction)); }

int TSpinEdit::ArrowAt(POINT p) const {
    RECT r;
    GetClientRect(fArrows, &r);
    if (!PtInRect(&r, p)) return 0;
    return p.y < (r.top + r.bottom) / 2 ? 1 : -1;
}

void TSpinEdit::StopHolding() {
    if (fHeldArrow == 0) return;
    fHeldArrow = 0;
    KillTimer(fArrows, kRepeatTimer);
}

LRESULT CALLBACK TSpinEdit::ArrowsProc(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    return HandledResult([&] { return reinterpret_cast<TSpinEdit*>(self)->HandleArrows(message, wParam, lParam); });
}

LRESULT TSpinEdit::HandleArrows(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The control shows the button pressed; the steps are ours: one now,
        // then while it is held and the pointer on it, on our clock.
        const LRESULT result = DefSubclassProc(fArrows, message, wParam, lParam);
        const int arrow = ArrowAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (arrow != 0 && IsWindowEnabled(fEdit)) {
            Step(arrow);
            fHeldArrow = arrow;
            SetTimer(fArrows, kRepeatTimer, kRepeatDelayMs, nullptr);
        }
        return result;
    }
    case WM_TIMER:
        if (wParam != kRepeatTimer) break;
        if (fHeldArrow != 0) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(fArrows, &p);
            if (ArrowAt(p) == fHeldArrow) Step(fHeldArrow);
            SetTimer(fArrows, kRepeatTimer, kRepeatIntervalMs, nullptr);
        }
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel does not step; the window may use it.
        return SendMessageW(GetParent(fArrows), message, wParam, lParam);
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        StopHolding();
        break;
    case WM_NCDESTROY:
        StopHolding();
        RemoveWindowSubclass(fArrows, &TSpinEdit::ArrowsProc, 1);
        break;
    default:
        break;
    }
    return DefSubclassProc(fArrows, message, wParam, lParam);
}

bool TSpinEdit::TakesTyped(WPARAM ch) {
    if (fRules.AcceptsTyped(static_cast<char16_t>(ch))) return true;
    MessageBeep(MB_OK);
    return false;
}

LRESULT CALLBACK TSpinEdit::EditProc(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    return HandledResult([&] { return reinterpret_cast<TSpinEdit*>(self)->HandleEdit(message, wParam, lParam); });
}

LRESULT TSpinEdit::HandleEdit(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE:
        // Enter comes here, to be refused like any other character, rather
        // than to the window as a default button's key.
        if (lParam && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
            reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN)
            return DLGC_WANTALLKEYS | DefSubclassProc(fEdit, message, wParam, lParam);
        break;
    case WM_KEYDOWN:
        // Up and Down step, once a press and again with the key's repeat.
        if (wParam == VK_UP || wParam == VK_DOWN) {
            Step(wParam == VK_UP ? 1 : -1);
            return 0;
        }
        break;
    case WM_CHAR:
    case WM_IME_CHAR:
        // Typed text, also from an input method, passes the rules' filter.
        if (!TakesTyped(wParam)) return 0;
        break;
    case WM_KILLFOCUS: {
        // Leaving the control for another of the window clamps a number
        // outside the range; the window losing the focus is no exit.
        const HWND to = reinterpret_cast<HWND>(wParam);
        if (to && GetAncestor(to, GA_ROOT) == GetAncestor(fEdit, GA_ROOT))
            if (const auto value = fRules.FocusOutValue(TextU16())) SetValue(*value);
        break;
    }
    case WM_MOUSEWHEEL:
        // The wheel does not step; the window may use it.
        return SendMessageW(GetParent(fEdit), message, wParam, lParam);
    case WM_NCDESTROY:
        RemoveWindowSubclass(fEdit, &TSpinEdit::EditProc, 1);
        break;
    default:
        break;
    }
    return DefSubclassProc(fEdit, message, wParam, lParam);
}
