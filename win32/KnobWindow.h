// TKnobWindow: a window of our own class that hosts a TPelkKnob. It turns
// Windows's messages into the knob's handlers, keeps the knob's retained
// picture in a raster canvas (the same pixels as on any other system) and
// copies it to the screen. Bounds are in pixels at 96 dpi, the knob's own
// units; the window and the picture are those times the window's scale.
#pragma once

#include "core/Canvas.h"
#include "core/RasterCanvas.h"
#include "knob/KnobHost.h"
#include "knob/uPelkKnob.h"

#include "win32/Windows.h"

#include <cstdint>
#include <memory>

class TKnobWindow final : public TKnobHost {
public:
    TKnobWindow();
    ~TKnobWindow() override;
    TKnobWindow(const TKnobWindow&) = delete;
    TKnobWindow& operator=(const TKnobWindow&) = delete;

    TPelkKnob& Knob() { return *fKnob; }
    HWND Window() const { return fHandle; }

    // Makes the window, a child of `parent` at the bounds the knob holds, at
    // `scale` device pixels per unit: the knob is told it was created and
    // its first size.
    void Create(HWND parent, std::int32_t controlId, double scale);
    // The parent's scale changed (a move to a screen of another density).
    void SetScale(double scale);

    // --- TKnobHost ---
    std::int32_t Left() const override { return fLeft; }
    std::int32_t Top() const override { return fTop; }
    std::int32_t Width() const override { return fWidth; }
    std::int32_t Height() const override { return fHeight; }
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
    bool Enabled() const override;
    void SetEnabled(bool value) override;
    bool Visible() const override { return fVisible; }
    void SetVisible(bool value) override;
    bool TabStop() const override { return fTabStop; }
    void SetTabStop(bool value) override;
    bool Focused() const override;
    void SetFocus() override;
    void Invalidate() override;
    TCanvas& Canvas() override;
    void Flush() override;
    bool EllipseContains(std::int32_t x, std::int32_t y, bool& inside) override;
    TColor ParentColor() const override;

    // The window class; registered once.
    static const wchar_t* ClassName();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    RECT DeviceBounds() const;
    void PlaceWindow();
    bool EnsureSurface();
    void Paint();
    void Press(TMouseButton button, WPARAM wParam, LPARAM lParam, bool armsClick);
    void Release(TMouseButton button, WPARAM wParam, LPARAM lParam);
    std::int32_t ToUnits(std::int32_t devicePixels) const;

    HWND fHandle = nullptr;
    double fScale = 1.0;
    std::int32_t fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
    bool fVisible = true;
    bool fTabStop = false;
    bool fEnabled = true;
    bool fCreated = false;
    std::int32_t fNotifiedWidth = -1, fNotifiedHeight = -1;
    bool fClickArmed = false;
    bool fEntered = false;
    bool fTrackingLeave = false;
    bool fFullPaintDue = true;
    RECT fFlushed{}; // shown by Flush since the last paint, device pixels
    TNullCanvas fNullCanvas;
    std::unique_ptr<TRasterCanvas> fRaster;
    std::unique_ptr<TPelkKnob> fKnob;
};
