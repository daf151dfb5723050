// TSpinEdit: the numeric edit as Windows's EDIT control with an up-down
// control beside it. Every rule (reading, typed characters, clamping,
// stepping, the focus-out write) is spinedit/'s; this only adapts.
#pragma once

#include "core/Classes.h"
#include "spinedit/SpinEditRules.h"

#include "win32/Windows.h"

#include <cstdint>
#include <string>

class TSpinEdit {
public:
    // Makes the edit and its arrows in `bounds` (device pixels) of `parent`;
    // the arrows take their width from the right of it.
    void Create(HWND parent, std::int32_t controlId, const RECT& bounds, DWORD extraStyle);
    void Place(const RECT& bounds);
    HWND Edit() const { return fEdit; }
    HWND Arrows() const { return fArrows; }

    TSpinEditRules& Rules() { return fRules; }

    std::int32_t Value() const { return fRules.Value(TextU16()); }
    // Clamps and shows the number; OnChange fires when the text changes.
    void SetValue(std::int32_t value);
    std::wstring Text() const;
    // Replaces the text as a paste would: no filtering.
    void SetText(const std::wstring& text);

    // Reads the user's decimal separator again.
    void ReadDecimalSeparator();

    // Fired on every change of the text (the parent passes EN_CHANGE on).
    TNotifyEvent OnChange;

private:
    static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    LRESULT HandleEdit(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ArrowsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
    LRESULT HandleArrows(UINT message, WPARAM wParam, LPARAM lParam);
    // +1 or -1: the arrow under the point (client coordinates of the arrows).
    int ArrowAt(POINT p) const;
    // Value + direction (+1 or -1), clamped, shown.
    void Step(int direction);
    void StopHolding();
    std::u16string TextU16() const;
    // Lets the typed characters pass that the rules accept.
    bool TakesTyped(WPARAM ch);

    HWND fEdit = nullptr;
    HWND fArrows = nullptr;
    int fHeldArrow = 0; // the arrow button held down: +1, -1, or 0
    TSpinEditRules fRules;
};
