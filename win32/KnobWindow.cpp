/*
 * Hosts a knob object in a child window: Handle turns window messages into calls on the knob, and
 * the knob draws into a raster that Paint copies to the screen. Settings made before Create are
 * kept in fields and go into the new window; later ones change the window too. The knob works in
 * unscaled units, the window and the raster in device pixels. A redraw takes one of two ways:
 * Invalidate has the knob paint everything again, while Flush only has the changed part of the
 * raster copied.
 */
#include "win32/KnobWindow.h"

#include "win32/Application.h"
#include "win32/WindowProc.h"

#include "win32/Windows.h"

#include <cmath>

namespace {

constexpr wchar_t kClassName[] = L"FgenPanelKnob";

// Mouse messages carry Shift, Ctrl and the buttons in wParam but not Alt, which is taken from the
// keyboard state; a negative GetKeyState means the key is down.
TShiftState ShiftOf(WPARAM keys) {
    TShiftState s = 0;
    if (keys & MK_SHIFT) s |= ssShift;
    if (keys & MK_CONTROL) s |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    if (keys & MK_LBUTTON) s |= ssLeft;
    if (keys & MK_RBUTTON) s |= ssRight;
    if (keys & MK_MBUTTON) s |= ssMiddle;
    return s;
}

TShiftState KeyShift() {
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

// The range is 0x21 to 0x28: Page Up, Page Down, End, Home and the four arrows.
bool IsKnobKey(std::uint16_t key) { return key >= VK_PRIOR && key <= VK_DOWN; }

// Whether the focus, moving to `to`, stays within the window `from` is in:
// otherwise the window was deactivated, which leaves the knob entered.
bool StaysInWindow(HWND from, HWND to) { return to && GetAncestor(to, GA_ROOT) == GetAncestor(from, GA_ROOT); }

} // namespace

// The class is registered on the first call only. A failed registration is not reported here: the
// window cannot be created then, and Create throws.
const wchar_t* TKnobWindow::ClassName() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // Double clicks arrive as such: the second press is a press, but its
        // release is no click.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &TKnobWindow::WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return kClassName;
}

TKnobWindow::TKnobWindow() { fKnob = std::make_unique<TPelkKnob>(*this); }

TKnobWindow::~TKnobWindow() {
    if (fHandle) {
        SetWindowLongPtrW(fHandle, GWLP_USERDATA, 0);
        DestroyWindow(fHandle);
    }
}

void TKnobWindow::Create(HWND parent, std::int32_t controlId, double scale) {
    fScale = scale;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    if (fVisible) style |= WS_VISIBLE;
    if (fTabStop) style |= WS_TABSTOP;
    if (!fEnabled) style |= WS_DISABLED;
    const RECT r = DeviceBounds();
    // The last argument hands this object to WindowProc, whose first lambda stores fHandle while
    // this call is still running. That is why the returned handle is not used and fHandle is
    // tested instead.
    CreateWindowExW(0, ClassName(), L"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), GetModuleHandleW(nullptr), this);
    if (!fHandle) throw std::runtime_error("Cannot create the knob's window");
}

// The size in units stays the same, so the WM_SIZE that PlaceWindow causes is not passed to the
// knob. Dropping the raster makes the next EnsureSurface build one at the new scale.
void TKnobWindow::SetScale(double scale) {
    if (scale == fScale) return;
    fScale = scale;
    PlaceWindow();
    fRaster.reset();
    Invalidate();
}

std::int32_t TKnobWindow::ToUnits(std::int32_t devicePixels) const {
    // Rounded down, not towards zero: at scale 1.5, pixel -1 becomes unit -1. Truncation would
    // give 0 and count a point outside the left or top edge as inside.
    return static_cast<std::int32_t>(std::floor(devicePixels / fScale));
}

// At scale 1.5, a left of 5 and a width of 5 give edges 8 and 15, so 7 pixels; a control starting
// at unit 10 begins at 15 too, without gap or overlap.
RECT TKnobWindow::DeviceBounds() const {
    // Each edge scaled and rounded, as the window's other controls are.
    const auto s = [this](std::int32_t v) { return static_cast<LONG>(std::lround(v * fScale)); };
    return {s(fLeft), s(fTop), s(fLeft + fWidth), s(fTop + fHeight)};
}

void TKnobWindow::PlaceWindow() {
    if (!fHandle) return;
    const RECT r = DeviceBounds();
    SetWindowPos(fHandle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TKnobWindow::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    if (left == fLeft && top == fTop && width == fWidth && height == fHeight) return;
    fLeft = left;
    fTop = top;
    fWidth = width;
    fHeight = height;
    // Moving the window delivers WM_SIZE now, nested, as the knob expects.
    PlaceWindow();
}

bool TKnobWindow::Enabled() const { return fEnabled; }

void TKnobWindow::SetEnabled(bool value) {
    if (value == fEnabled) return;
    fEnabled = value;
    // The knob hears of the change once either way: through WM_ENABLE if there is a window,
    // directly if not.
    if (fHandle)
        EnableWindow(fHandle, value); // WM_ENABLE tells the knob
    else
        fKnob->CMEnabledChanged();
}

void TKnobWindow::SetVisible(bool value) {
    if (value == fVisible) return;
    fVisible = value;
    if (fHandle) ShowWindow(fHandle, value ? SW_SHOWNA : SW_HIDE);
    fKnob->CMVisibleChanged();
}

void TKnobWindow::SetTabStop(bool value) {
    fTabStop = value;
    if (!fHandle) return;
    LONG_PTR style = GetWindowLongPtrW(fHandle, GWL_STYLE);
    style = value ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrW(fHandle, GWL_STYLE, style);
}

bool TKnobWindow::Focused() const { return fHandle && GetFocus() == fHandle; }

void TKnobWindow::SetFocus() {
    if (fHandle) ::SetFocus(fHandle);
}

void TKnobWindow::Invalidate() {
    fFullPaintDue = true;
    if (fHandle) InvalidateRect(fHandle, nullptr, FALSE);
}

bool TKnobWindow::EnsureSurface() {
    if (!fCreated || fWidth <= 0 || fHeight <= 0) return false;
    // At scale 1.5 a width of 5 units is 7 or 8 pixels in the window, depending on how its edges
    // round. Rounding up gives a raster that covers both.
    const auto w = static_cast<std::int32_t>(std::ceil(fWidth * fScale));
    const auto h = static_cast<std::int32_t>(std::ceil(fHeight * fScale));
    if (fRaster && fRaster->DeviceWidth() == w && fRaster->DeviceHeight() == h && fRaster->Scale() == fScale)
        return true;
    fRaster = std::make_unique<TRasterCanvas>(w, h, fScale);
    // System colours are the user's, read when drawn.
    fRaster->SetPalette([](std::uint8_t index) { return static_cast<TColor>(GetSysColor(index)); });
    fRaster->Fill(ParentColor());
    fRaster->TakeChangedRect();
    Invalidate();
    return true;
}

// Before creation, or without an area, drawing goes to the null canvas, so callers need no test.
// The reference ends with the raster, which a new size, scale or set of system colours replaces,
// so it must not be kept.
TCanvas& TKnobWindow::Canvas() {
    if (!EnsureSurface()) return fNullCanvas;
    return *fRaster;
}

void TKnobWindow::Flush() {
    if (!fRaster || !fHandle) return;
    const TRect r = fRaster->TakeChangedRect();
    if (r.Left >= r.Right || r.Top >= r.Bottom) return;
    // The picture already holds the change: the next paint copies it.
    const RECT changed{r.Left, r.Top, r.Right, r.Bottom};
    // Several flushes may come before one WM_PAINT, so their bounding rectangle is collected for
    // Paint to compare with.
    UnionRect(&fFlushed, &fFlushed, &changed);
    InvalidateRect(fHandle, &changed, FALSE);
}

bool TKnobWindow::EllipseContains(std::int32_t x, std::int32_t y, bool& inside) {
    inside = false;
    HRGN region = CreateEllipticRgn(0, 0, fWidth, fHeight);
    if (!region) return false;
    inside = PtInRegion(region, x, y) != FALSE;
    DeleteObject(region);
    return true;
}

TColor TKnobWindow::ParentColor() const { return static_cast<TColor>(GetSysColor(COLOR_BTNFACE)); }

void TKnobWindow::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(fHandle, &ps);
    if (EnsureSurface()) {
        // A paint for what only a partial redraw changed copies the picture;
        // anything else (first show, uncovering) is painted afresh.
        RECT outside;
        // SubtractRect returns FALSE when nothing is left, that is when fFlushed covers all of
        // rcPaint: 10..20 within 0..30 is only copied, 10..40 is painted afresh.
        const bool onlyFlushed = SubtractRect(&outside, &ps.rcPaint, &fFlushed) == FALSE;
        if (fFullPaintDue || !onlyFlushed) {
            // Cleared before the knob paints, so that an Invalidate made while painting stays due.
            fFullPaintDue = false;
            fKnob->Paint(*fRaster);
            fRaster->TakeChangedRect();
        }
        SetRectEmpty(&fFlushed);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = fRaster->DeviceWidth();
        bi.bmiHeader.biHeight = -fRaster->DeviceHeight(); // top-down rows
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(fRaster->DeviceWidth()),
                          static_cast<DWORD>(fRaster->DeviceHeight()), 0, 0, 0,
                          static_cast<UINT>(fRaster->DeviceHeight()), fRaster->Bits(), &bi, DIB_RGB_COLORS);
    }
    EndPaint(fHandle, &ps);
}

void TKnobWindow::Press(TMouseButton button, WPARAM wParam, LPARAM lParam, bool armsClick) {
    // The control keeps the pointer while a button is held: moves and the
    // release come here also outside it, as a drag needs.
    SetCapture(fHandle);
    if (button == TMouseButton::mbLeft) fClickArmed = armsClick;
    const std::int32_t x = ToUnits(GET_X_LPARAM(lParam)), y = ToUnits(GET_Y_LPARAM(lParam));
    fKnob->MouseDown(button, ShiftOf(wParam), x, y);
}

void TKnobWindow::Release(TMouseButton button, WPARAM wParam, LPARAM lParam) {
    // wParam holds the buttons still down: while the right one is held, letting go of the left
    // keeps the capture.
    if (!(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && GetCapture() == fHandle) ReleaseCapture();
    const std::int32_t x = ToUnits(GET_X_LPARAM(lParam)), y = ToUnits(GET_Y_LPARAM(lParam));
    if (button == TMouseButton::mbLeft && fClickArmed) {
        fClickArmed = false;
        // Click comes before MouseUp, and only for a release inside: with a width of 75, x 74
        // counts and 75 does not. RunHandled shows what Click throws, so MouseUp still follows.
        if (x >= 0 && y >= 0 && x < fWidth && y < fHeight) RunHandled([this] { fKnob->Click(); });
    }
    fKnob->MouseUp(button, ShiftOf(wParam), x, y);
}

LRESULT CALLBACK TKnobWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return ObjectWindowProc<TKnobWindow>(
        hwnd, message, wParam, lParam, [](TKnobWindow& self, HWND window) { self.fHandle = window; },
        [](TKnobWindow& self, UINT m, WPARAM w, LPARAM l) { return self.Handle(m, w, l); });
}

LRESULT TKnobWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        fCreated = true;
        fKnob->WMCreate();
        fNotifiedWidth = fWidth;
        fNotifiedHeight = fHeight;
        fKnob->WMSize();
        return 0;
    case WM_SIZE:
        // Once per new size, and only after creation.
        if (fCreated && (fWidth != fNotifiedWidth || fHeight != fNotifiedHeight)) {
            // Noted before the call, so that a WM_SIZE nested in it does not report the same size
            // again.
            fNotifiedWidth = fWidth;
            fNotifiedHeight = fHeight;
            fKnob->WMSize();
        }
        return 0;
    case WM_ERASEBKGND:
        return 1; // the picture covers every pixel
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SYSCOLORCHANGE:
        fRaster.reset();
        Invalidate();
        return 0;
    case WM_ENABLE:
        fKnob->CMEnabledChanged();
        return 0;
    case WM_SETFOCUS:
        fKnob->WMSetFocus();
        // fEntered stays set while the window is deactivated, so when the focus comes back
        // WMSetFocus is called again but DoEnter is not.
        if (!fEntered) {
            fEntered = true;
            fKnob->DoEnter();
        }
        return 0;
    case WM_KILLFOCUS:
        fKnob->WMKillFocus();
        if (fEntered && StaysInWindow(fHandle, reinterpret_cast<HWND>(wParam))) {
            fEntered = false;
            fKnob->DoExit();
        }
        return 0;
    case WM_GETDLGCODE:
        return static_cast<LRESULT>(
            fKnob->WMGetDlgCode(static_cast<std::uint32_t>(DefWindowProcW(fHandle, message, wParam, lParam))));
    case WM_MOUSEMOVE:
        if (!fTrackingLeave) {
            // Tracking ends with each WM_MOUSELEAVE and has to be requested again on the next
            // move; a failed request is retried then as well.
            TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, fHandle, 0};
            fTrackingLeave = TrackMouseEvent(&tme) != FALSE;
        }
        fKnob->MouseMove(ShiftOf(wParam), ToUnits(GET_X_LPARAM(lParam)), ToUnits(GET_Y_LPARAM(lParam)));
        return 0;
    case WM_MOUSELEAVE:
        fTrackingLeave = false;
        fKnob->CMMouseLeave();
        return 0;
    case WM_LBUTTONDOWN: Press(TMouseButton::mbLeft, wParam, lParam, true); return 0;
    // A double click arrives as down, up, double-click, up, which gives two MouseDown and two
    // MouseUp calls but at most one Click.
    case WM_LBUTTONDBLCLK: Press(TMouseButton::mbLeft, wParam, lParam, false); return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: Press(TMouseButton::mbRight, wParam, lParam, true); return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: Press(TMouseButton::mbMiddle, wParam, lParam, true); return 0;
    case WM_LBUTTONUP: Release(TMouseButton::mbLeft, wParam, lParam); return 0;
    case WM_RBUTTONUP: Release(TMouseButton::mbRight, wParam, lParam); return 0;
    case WM_MBUTTONUP: Release(TMouseButton::mbMiddle, wParam, lParam); return 0;
    case WM_KEYDOWN: {
        const auto code = static_cast<std::uint16_t>(wParam);
        std::uint16_t key = code;
        // KeyDown can change key, hence the comparison with code afterwards. An unchanged Tab goes
        // on to DefWindowProcW, while an unchanged Home ends here.
        fKnob->KeyDown(key, KeyShift());
        // Used when it moved the knob or the handler took it; otherwise the
        // window's default handling has it.
        if (IsKnobKey(key) || key != code) return 0;
        break;
    }
    case WM_CHAR: {
        auto ch = static_cast<char16_t>(wParam);
        fKnob->KeyPress(ch);
        return 0;
    }
    case WM_KEYUP: {
        auto key = static_cast<std::uint16_t>(wParam);
        fKnob->KeyUp(key, KeyShift());
        return 0;
    }
    case WM_NCDESTROY:
        fHandle = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(fHandle, message, wParam, lParam);
}
