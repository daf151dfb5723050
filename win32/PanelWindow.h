// TPanelWindow: the panel's one window on Windows. It builds the standard
// controls and the knob from the layout's table, scaled from 96 dpi to the
// window's screen, adapts them to the interfaces of panel/logic/ and fires
// its handlers synchronously from the controls' notifications.
#pragma once

#include "knob/uPelkKnob.h"
#include "panel/logic/PanelLogic.h"
#include "serial/ComPort.h"
#include "serial/PortList.h"
#include "win32/KnobWindow.h"
#include "win32/SpinEdit.h"

#include "win32/Windows.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

class TPanelWindow {
public:
    // `ports` is where the port box's list comes from.
    explicit TPanelWindow(TPortListSource ports = SystemSerialPorts);
    ~TPanelWindow();
    TPanelWindow(const TPanelWindow&) = delete;
    TPanelWindow& operator=(const TPanelWindow&) = delete;

    // Makes the window and its controls, runs the creation handler and shows
    // the window centred on its screen.
    void Show(int showCommand);
    HWND Window() const { return fWindow; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Create();
    void BuildControls();
    // Puts every control where the layout says at the current scale, in its font.
    void PlaceControls();
    void SizeWindow(bool centre);
    RECT Scaled(std::string_view name) const;
    HFONT Font(std::int32_t height, bool bold);
    // The readout's size for `text` in its font; and a new text shown.
    void FitLabel(const std::wstring& text);
    void ShowReadout(const std::wstring& text);
    void Command(int id, int code);
    void RangeButtonClicked();

    struct Adapters;

    TPortListSource fPorts;
    HWND fWindow = nullptr;
    UINT fDpi = 96;
    double fScale = 1.0;
    std::map<std::pair<std::int32_t, bool>, HFONT> fFonts;
    // The standard controls by their names in the layout; the spin edit and
    // the knob are objects of ours.
    std::map<std::string_view, HWND> fControls;
    TSpinEdit fSpinEdit;
    TKnobWindow fKnob;
    TRangeButtons<bool> fRangeChecked{};
    HWND fFocusBeforeDeactivation = nullptr;
    TBComPort fPort;
    std::unique_ptr<Adapters> fAdapters;
    std::unique_ptr<TPanelLogic> fLogic;
};
