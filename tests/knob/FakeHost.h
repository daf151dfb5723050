// A plain host for a knob under test: a size, flags, a recording of what the
// knob asked of its surroundings, and a label.
#pragma once

#include "knob/KnobHost.h"

#include <string>

// Setters store what they are given and call nothing back, so a test can set or read the fields
// directly.
struct FakeLabel : TObject, TKnobLabel {
    std::string caption;
    bool enabled = true;
    bool visible = true;
    // Counts every SetCaption call, including one that repeats the same text; assigning caption
    // directly is not counted.
    int writes = 0;
    TObject* LabelObject() override { return this; }
    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& text) override {
        caption = text;
        ++writes;
    }
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool value) override { enabled = value; }
    bool Visible() const override { return visible; }
    void SetVisible(bool value) override { visible = value; }
};

// Requests from the knob end here as stored values and counters: Invalidate and Flush paint
// nothing, and no setter notifies a knob.
struct FakeHost : TKnobHost {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    bool enabled = true, visible = true, focused = false, tabStop = false;
    bool ellipseAvailable = true;
    TColor parentColor = clSilver;
    int invalidates = 0, flushes = 0, setFocusCalls = 0, setBoundsCalls = 0;
    TNullCanvas nullCanvas;
    // Not owned. A test may point it at its own canvas, which must outlive its use here; Canvas()
    // dereferences it, so it must not be null.
    TCanvas* canvas = &nullCanvas;

    std::int32_t Left() const override { return left; }
    std::int32_t Top() const override { return top; }
    std::int32_t Width() const override { return width; }
    std::int32_t Height() const override { return height; }
    // Takes the bounds unchecked and counts calls that change nothing; 150 x 100 stays 150 x 100.
    void SetBounds(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h) override {
        ++setBoundsCalls;
        left = l;
        top = t;
        width = w;
        height = h;
    }
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool value) override { enabled = value; }
    bool Visible() const override { return visible; }
    void SetVisible(bool value) override { visible = value; }
    bool TabStop() const override { return tabStop; }
    void SetTabStop(bool value) override { tabStop = value; }
    bool Focused() const override { return focused; }
    void SetFocus() override {
        ++setFocusCalls;
        focused = true;
    }
    void Invalidate() override { ++invalidates; }
    TCanvas& Canvas() override { return *canvas; }
    void Flush() override { ++flushes; }
    // The return value says whether there is a region to test, and inside carries the answer. It
    // is cleared first, so a 0 x 0 host, or ellipseAvailable false, gives false in both.
    bool EllipseContains(std::int32_t x, std::int32_t y, bool& inside) override {
        inside = false;
        if (!ellipseAvailable || width <= 0 || height <= 0) return false;
        inside = PointInEllipse(width, height, x, y);
        return true;
    }
    TColor ParentColor() const override { return parentColor; }
};
