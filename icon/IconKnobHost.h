// TIconKnobHost: the surroundings of a knob that is drawn only as a picture.
// It keeps a size and answers "enabled" and "focused", so the picture shows
// the ring of a knob in use; the knob's own redraws outside a paint go
// nowhere, and there is no pointer input to test against.
#pragma once

#include "knob/KnobHost.h"

#include <cstdint>

class TIconKnobHost final : public TKnobHost {
public:
    std::int32_t Left() const override { return 0; }
    std::int32_t Top() const override { return 0; }
    std::int32_t Width() const override { return fWidth; }
    std::int32_t Height() const override { return fHeight; }
    void SetBounds(std::int32_t, std::int32_t, std::int32_t width, std::int32_t height) override {
        fWidth = width;
        fHeight = height;
    }
    bool Enabled() const override { return true; }
    void SetEnabled(bool) override {}
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    bool TabStop() const override { return true; }
    void SetTabStop(bool) override {}
    bool Focused() const override { return true; }
    void SetFocus() override {}
    void Invalidate() override {}
    TCanvas& Canvas() override { return fNowhere; }
    void Flush() override {}
    bool EllipseContains(std::int32_t, std::int32_t, bool& inside) override {
        inside = false;
        return false;
    }
    TColor ParentColor() const override { return clBtnFace; }

private:
    std::int32_t fWidth = 0;
    std::int32_t fHeight = 0;
    TNullCanvas fNowhere;
};
