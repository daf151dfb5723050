#include "win32/PanelWindow.h"

#include "panel/PanelLayout.h"
#include "panel/assembly/PanelAssembly.h"
#include "win32/Application.h"
#include "win32/WindowProc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kWindowClass[] = L"FgenPanelWindow";
// Control ids: the layout's index times two, from here (the spin edit's
// arrows take the odd one after it).
constexpr int kFirstId = 100;

// Single border, the system menu and minimise only. The window paints
// around its controls, never over them.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

int IdOf(std::string_view name) {
    for (std::size_t i = 0; i < kPanelLayout.size(); ++i)
        if (kPanelLayout[i].Name == name) return kFirstId + 2 * static_cast<int>(i);
    return 0;
}

// The per-monitor functions of newer Windows, looked up so that the program
// still starts where they are missing (it then keeps the system's dpi).
struct TDpiApi {
    UINT(WINAPI* GetDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* AdjustWindowRectExForDpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
    TDpiApi() {
        if (HMODULE user = GetModuleHandleW(L"user32.dll")) {
            GetDpiForWindow = reinterpret_cast<decltype(GetDpiForWindow)>(
                reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")));
            AdjustWindowRectExForDpi = reinterpret_cast<decltype(AdjustWindowRectExForDpi)>(
                reinterpret_cast<void*>(GetProcAddress(user, "AdjustWindowRectExForDpi")));
        }
    }
};
const TDpiApi& DpiApi() {
    static const TDpiApi api;
    return api;
}

UINT WindowDpi(HWND hwnd) {
    if (DpiApi().GetDpiForWindow) return DpiApi().GetDpiForWindow(hwnd);
    HDC dc = GetDC(hwnd);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(hwnd, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

std::wstring WindowText(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), n + 1)));
    return text;
}

// The controls as the handlers see them.

class WinEnabled final : public IPanelControl {
public:
    explicit WinEnabled(HWND w) : w(w) {}
    bool Enabled() const override { return IsWindowEnabled(w) != FALSE; }
    void SetEnabled(bool value) override { EnableWindow(w, value); }

private:
    HWND w;
};

class WinComboBox final : public IPanelComboBox {
public:
    explicit WinComboBox(HWND w) : w(w) {}
    bool Enabled() const override { return IsWindowEnabled(w) != FALSE; }
    void SetEnabled(bool value) override { EnableWindow(w, value); }
    std::string Text() const override { return Narrow(WindowText(w)); }
    std::vector<std::string> Items() const override {
        std::vector<std::string> items;
        const auto count = SendMessageW(w, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const auto n = SendMessageW(w, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            std::wstring item(static_cast<std::size_t>(std::max<LRESULT>(n, 0)) + 1, L'\0');
            item.resize(static_cast<std::size_t>(
                std::max<LRESULT>(SendMessageW(w, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data())), 0)));
            items.push_back(Narrow(item));
        }
        return items;
    }
    void SetItems(const std::vector<std::string>& items) override {
        // Emptying the list empties the text too: it is put back.
        const std::wstring shown = WindowText(w);
        SendMessageW(w, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : items)
            SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
        SetWindowTextW(w, shown.c_str());
    }
    void SetItemIndex(int index) override {
        const auto count = SendMessageW(w, CB_GETCOUNT, 0, 0);
        SendMessageW(w, CB_SETCURSEL, index >= 0 && index < count ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1),
                     0);
    }

private:
    HWND w;
};

class WinSpinEdit final : public IPanelSpinEdit {
public:
    explicit WinSpinEdit(TSpinEdit& w) : w(w) {}
    std::int32_t Value() const override { return w.Value(); }
    void SetValue(std::int32_t value) override { w.SetValue(value); }
    std::string DecimalSeparator() const override {
        return Narrow(std::wstring(1, static_cast<wchar_t>(w.Rules().DecimalSeparator)));
    }

private:
    TSpinEdit& w;
};

class WinRadioButton final : public IPanelRadioButton {
public:
    explicit WinRadioButton(HWND w) : w(w) {}
    bool Checked() const override { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }

private:
    HWND w;
};

class WinLabel final : public IPanelLabel {
public:
    WinLabel(HWND w, std::function<void(const std::wstring&)> show) : w(w), show(std::move(show)) {}
    std::string Caption() const override { return Narrow(WindowText(w)); }
    void SetCaption(const std::string& caption) override { show(Widen(caption)); }

private:
    HWND w;
    std::function<void(const std::wstring&)> show;
};

class WinWindow final : public IPanelWindow {
public:
    explicit WinWindow(HWND w) : w(w) {}
    void FocusWindow() override { SetFocus(w); }

private:
    HWND w;
};

} // namespace

struct TPanelWindow::Adapters {
    explicit Adapters(TPanelWindow& f)
        : Form(f.fWindow), btnConnect(f.fControls.at("btnConnect")), btnDisconnect(f.fControls.at("btnDisconnect")),
          btnSend(f.fControls.at("btnSend")), cbPort(f.fControls.at("cbPort")), seFreq(f.fSpinEdit),
          rb(RangeAdapters(f, std::make_index_sequence<kRangeButtonCount>())),
          lbFreq(f.fControls.at("lbFreq"), [&f](const std::wstring& text) { f.ShowReadout(text); }) {}

    template <std::size_t... I>
    static TRangeButtons<WinRadioButton> RangeAdapters(TPanelWindow& f, std::index_sequence<I...>) {
        return {WinRadioButton(f.fControls.at(RangeButtonLayout(I).Name))...};
    }

    TPanelControls Controls(TPanelWindow& f) {
        TRangeButtons<IPanelRadioButton*> range{};
        for (std::size_t i = 0; i < range.size(); ++i) range[i] = &rb[i];
        return {Form, btnConnect, btnDisconnect, cbPort, seFreq, f.fKnob.Knob(), range, lbFreq, btnSend, f.fPort};
    }

    WinWindow Form;
    WinEnabled btnConnect, btnDisconnect, btnSend;
    WinComboBox cbPort;
    WinSpinEdit seFreq;
    TRangeButtons<WinRadioButton> rb;
    WinLabel lbFreq;
};

TPanelWindow::TPanelWindow(TPortListSource ports) : fPorts(std::move(ports)) {}

TPanelWindow::~TPanelWindow() {
    if (fWindow) {
        SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
        DestroyWindow(fWindow);
    }
    for (auto& [key, font] : fFonts) DeleteObject(font);
}

HFONT TPanelWindow::Font(std::int32_t height, bool bold) {
    HFONT& font = fFonts[{height, bold}];
    if (!font)
        font = CreateFontW(-MulDiv(height, static_cast<int>(fDpi), 96), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                           FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    return font;
}

RECT TPanelWindow::Scaled(std::string_view name) const {
    const TControlBounds& b = PanelControl(name).Bounds;
    const auto s = [this](std::int32_t v) { return static_cast<LONG>(std::lround(v * fScale)); };
    return {s(b.Left), s(b.Top), s(b.Left + b.Width), s(b.Top + b.Height)};
}

void TPanelWindow::Create() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &TPanelWindow::WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    const TControlLayout& form = PanelControl("Form1");
    CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, Widen(form.Caption).c_str(), kWindowStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, form.Bounds.Width, form.Bounds.Height, nullptr, nullptr, GetModuleHandleW(nullptr),
                    this);
    if (!fWindow) throw std::runtime_error("Cannot create the window");
    fDpi = WindowDpi(fWindow);
    fScale = fDpi / 96.0;
    SizeWindow(true);
}

void TPanelWindow::SizeWindow(bool centre) {
    const TControlBounds& b = PanelControl("Form1").Bounds;
    RECT r{0, 0, static_cast<LONG>(std::lround(b.Width * fScale)), static_cast<LONG>(std::lround(b.Height * fScale))};
    if (DpiApi().AdjustWindowRectExForDpi)
        DpiApi().AdjustWindowRectExForDpi(&r, kWindowStyle, FALSE, WS_EX_CONTROLPARENT, fDpi);
    else
        AdjustWindowRectEx(&r, kWindowStyle, FALSE, WS_EX_CONTROLPARENT);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (!centre) {
        SetWindowPos(fWindow, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromWindow(fWindow, MONITOR_DEFAULTTOPRIMARY), &mi);
    const RECT& work = mi.rcWork;
    SetWindowPos(fWindow, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TPanelWindow::BuildControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Made in the layout's tab order (the window's order is the tab order);
    // those the keyboard does not reach, after them.
    bool firstRadio = true;
    for (const TControlLayout* c : ControlsInTabOrder()) {
        const RECT r = Scaled(c->Name);
        const int id = IdOf(c->Name);
        DWORD style = WS_CHILD | WS_VISIBLE;
        if (IsTabStop(*c, c->Checked)) style |= WS_TABSTOP;
        if (!c->Enabled) style |= WS_DISABLED;
        const std::wstring caption = Widen(c->Caption);
        const auto make = [&](const wchar_t* cls, DWORD more, DWORD ex = 0) {
            HWND w = CreateWindowExW(ex, cls, caption.c_str(), style | more, r.left, r.top, r.right - r.left,
                                     r.bottom - r.top, fWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                     instance, nullptr);
            if (!w) throw std::runtime_error("Cannot create the window's controls");
            fControls[c->Name] = w;
            return w;
        };
        switch (c->Kind) {
        case TControlKind::Button: make(L"BUTTON", BS_PUSHBUTTON | WS_GROUP); break;
        case TControlKind::RadioButton: {
            // One group; the arrow keys move within it.
            HWND w = make(L"BUTTON", BS_AUTORADIOBUTTON | (firstRadio ? WS_GROUP : 0));
            firstRadio = false;
            if (c->Checked) SendMessageW(w, BM_SETCHECK, BST_CHECKED, 0);
            break;
        }
        case TControlKind::ComboBox: {
            // A drop-down's window height includes its list.
            RECT dropped = r;
            dropped.bottom = r.top + static_cast<LONG>(std::lround(200 * fScale));
            HWND w = CreateWindowExW(0, L"COMBOBOX", L"", style | WS_GROUP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                                     dropped.left, dropped.top, dropped.right - dropped.left,
                                     dropped.bottom - dropped.top, fWindow,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
            if (!w) throw std::runtime_error("Cannot create the window's controls");
            fControls[c->Name] = w;
            SetWindowTextW(w, caption.c_str());
            break;
        }
        case TControlKind::SpinEdit: {
            fSpinEdit.Create(fWindow, id, r, (style & (WS_TABSTOP | WS_DISABLED)) | WS_GROUP);
            ApplySpinEditSettings(fSpinEdit.Rules());
            fSpinEdit.SetText(caption);
            break;
        }
        case TControlKind::Knob: {
            // Placed in its window before any property is applied, so the
            // stored position is clamped against the stored range.
            const TControlBounds& b = c->Bounds;
            fKnob.SetBounds(b.Left, b.Top, b.Width, b.Height);
            fKnob.Create(fWindow, id, fScale);
            TPelkKnob& k = fKnob.Knob();
            ApplyKnobSettings(k);
            if (!IsTabStop(*c, false)) k.SetTabStop(false);
            SetWindowTextW(fKnob.Window(), Widen(c->AccessibleName).c_str());
            break;
        }
        // One line that is never wrapped: a text a little wider than the
        // label is cut at its end, not moved onto a line out of sight.
        case TControlKind::Label: make(L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX); break;
        case TControlKind::Form: break;
        }
    }
    for (std::size_t i = 0; i < kRangeButtonCount; ++i) fRangeChecked[i] = RangeButtonLayout(i).Checked;
    PlaceControls();
}

void TPanelWindow::PlaceControls() {
    for (const TControlLayout& c : kPanelLayout) {
        if (c.Kind == TControlKind::Form) continue;
        HFONT font = Font(c.FontHeight, c.Bold);
        const RECT r = Scaled(c.Name);
        switch (c.Kind) {
        case TControlKind::SpinEdit:
            SendMessageW(fSpinEdit.Edit(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            fSpinEdit.Place(r);
            break;
        case TControlKind::Knob: fKnob.SetScale(fScale); break;
        case TControlKind::ComboBox: {
            HWND w = fControls.at(c.Name);
            SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, static_cast<int>(std::lround(200 * fScale)),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            // The closed box as high as the layout says: its field's height
            // is what decides it.
            // How the field's height adds up to the box's differs between
            // systems: adjusted until it does, a few times at most.
            // (Wine reads back more than it was given.)
            auto field = static_cast<LONG>(SendMessageW(w, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
            for (int tries = 0; tries < 3; ++tries) {
                RECT now;
                GetWindowRect(w, &now);
                const LONG off = (r.bottom - r.top) - (now.bottom - now.top);
                if (off == 0 || field + off <= 0) break;
                field += off;
                SendMessageW(w, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
            }
            break;
        }
        default: {
            HWND w = fControls.at(c.Name);
            SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        }
    }
    HWND readout = fControls.at("lbFreq");
    FitLabel(WindowText(readout));
    InvalidateRect(readout, nullptr, TRUE);
}

void TPanelWindow::ShowReadout(const std::wstring& text) {
    // Sized for the new text first: the label paints a new text at once, at
    // the size it has then, and a label that grows afterwards repaints only
    // the strip it gained. Then the whole label is painted again, which a
    // new text alone need not do on every system.
    HWND w = fControls.at("lbFreq");
    FitLabel(text);
    SetWindowTextW(w, text.c_str());
    InvalidateRect(w, nullptr, TRUE);
}

void TPanelWindow::FitLabel(const std::wstring& text) {
    // The readout sizes itself to its text once it shows one.
    HWND w = fControls.at("lbFreq");
    if (text.empty()) return;
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    // A smaller label uncovers the window, which repaints what it uncovered.
    SetWindowPos(w, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TPanelWindow::Show(int showCommand) {
    Create();
    BuildControls();
    fAdapters = std::make_unique<Adapters>(*this);
    fLogic = std::make_unique<TPanelLogic>(fAdapters->Controls(*this), fPorts);

    // Handlers last: nothing fires while the layout is applied.
    TPelkKnob& knob = fKnob.Knob();
    knob.OnChange = [this](TObject* s) { fLogic->ak1Change(s); };
    knob.OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, std::int32_t x, std::int32_t y) {
        fLogic->ak1MouseUp(s, b, sh, x, y);
    };
    fSpinEdit.OnChange = [this](TObject* s) { fLogic->seFreqChange(s); };

    // What the creation handler raises is shown before the window appears,
    // and the window still opens.
    RunHandled([this] { fLogic->FormCreate(nullptr); });
    ShowWindow(fWindow, showCommand);
    UpdateWindow(fWindow);
}

void TPanelWindow::RangeButtonClicked() {
    // A range button fires when it becomes checked, not when a checked one
    // is clicked again.
    for (std::size_t i = 0; i < kRangeButtonCount; ++i) {
        const TControlLayout& layout = RangeButtonLayout(i);
        HWND w = fControls.at(layout.Name);
        const bool checked = SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
        const bool newly = checked && !fRangeChecked[i];
        fRangeChecked[i] = checked;
        LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
        style = IsTabStop(layout, checked) ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        SetWindowLongPtrW(w, GWL_STYLE, style);
        if (newly) fLogic->rb1Click(nullptr);
    }
}

void TPanelWindow::Command(int id, int code) {
    if (!fLogic) return;
    if (id == IdOf("btnConnect") && code == BN_CLICKED) return fLogic->btnConnectClick(nullptr);
    if (id == IdOf("btnDisconnect") && code == BN_CLICKED) return fLogic->btnDisconnectClick(nullptr);
    if (id == IdOf("btnSend") && code == BN_CLICKED) return fLogic->btnSendClick(nullptr);
    if (id == IdOf("cbPort") && code == CBN_DROPDOWN) return fLogic->cbPortDropDown(nullptr);
    if (id == IdOf("seFreq") && code == EN_CHANGE) {
        if (fSpinEdit.OnChange) fSpinEdit.OnChange(nullptr);
        return;
    }
    for (std::size_t i = 0; i < kRangeButtonCount; ++i)
        if (id == IdOf(RangeButtonLayout(i).Name) && code == BN_CLICKED) return RangeButtonClicked();
}

LRESULT CALLBACK TPanelWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return ObjectWindowProc<TPanelWindow>(
        hwnd, message, wParam, lParam, [](TPanelWindow& self, HWND window) { self.fWindow = window; },
        [](TPanelWindow& self, UINT m, WPARAM w, LPARAM l) { return self.Handle(m, w, l); });
}

LRESULT TPanelWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // The spin edit's arrows announce a step of their own: refused, the
        // spin edit takes its steps itself (TSpinEdit::Create).
        if (hdr->hwndFrom == fSpinEdit.Arrows() && hdr->code == UDN_DELTAPOS) return TRUE;
        break;
    }
    case WM_CTLCOLORSTATIC: {
        // Captions on the window's face; the readout in its colour.
        HDC dc = reinterpret_cast<HDC>(wParam);
        const auto w = reinterpret_cast<HWND>(lParam);
        SetBkMode(dc, TRANSPARENT);
        for (const TControlLayout& c : kPanelLayout)
            if (c.Color != clWindowText && fControls.count(c.Name) && fControls.at(c.Name) == w)
                SetTextColor(dc, static_cast<COLORREF>(c.Color));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETTINGCHANGE:
        // The user's regional settings may have changed: the spin box takes
        // the new separator, and the readout uses it from its next rebuild on.
        fSpinEdit.ReadDecimalSeparator();
        break;
    case WM_DPICHANGED: {
        fDpi = HIWORD(wParam);
        fScale = fDpi / 96.0;
        // The controls keep their old fonts until they have the new ones.
        std::map<std::pair<std::int32_t, bool>, HFONT> old;
        old.swap(fFonts);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(fWindow, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        SizeWindow(false);
        PlaceControls();
        for (auto& [key, font] : old) DeleteObject(font);
        return 0;
    }
    case WM_ACTIVATE:
        // The focus is the window's own: it leaves with the window and comes
        // back where it was (at first, to the first control of the tab
        // order), and a control it left meanwhile has not been exited.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            fFocusBeforeDeactivation = focus && (focus == fWindow || IsChild(fWindow, focus)) ? focus : nullptr;
        } else if (!HIWORD(wParam)) {
            HWND focus = fFocusBeforeDeactivation;
            if (!focus || !IsWindow(focus)) focus = GetNextDlgTabItem(fWindow, nullptr, FALSE);
            SetFocus(focus ? focus : fWindow);
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        fWindow = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(fWindow, message, wParam, lParam);
}
