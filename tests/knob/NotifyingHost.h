// A fake host that delivers the notifications the platform would, for the
// knob's input tests and its fuzzer.
#pragma once

#include "knob/uPelkKnob.h"
#include "tests/knob/FakeHost.h"

// A host that delivers the notifications the platform would: a change of
// bounds sends the size notification (nested, before SetBounds returns),
// taking the focus sends focus-gained, a change of Visible or Enabled sends
// its notification.
struct NotifyingHost : FakeHost {
    TPelkKnob* knob = nullptr;
    int sizeNotifications = 0;
    int boundsChanges = 0;

    // Called when the size changed, before the size notification: a host
    // with a surface remakes it here.
    virtual void Resized() {}

    void SetBounds(std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h) override {
        const bool resized = w != width || h != height;
        const bool changed = resized || l != left || t != top;
        FakeHost::SetBounds(l, t, w, h);
        if (!changed) return;
        if (resized) Resized();
        ++boundsChanges;
        if (knob) {
            ++sizeNotifications;
            knob->WMSize();
        }
    }
    void SetFocus() override {
        ++setFocusCalls;
        if (focused) return;
        focused = true;
        if (knob) knob->WMSetFocus();
    }
    void LoseFocus() {
        focused = false;
        knob->WMKillFocus();
    }
    void SetVisible(bool value) override {
        if (value == visible) return;
        visible = value;
        if (knob) knob->CMVisibleChanged();
    }
    void SetEnabled(bool value) override {
        if (value == enabled) return;
        enabled = value;
        if (knob) knob->CMEnabledChanged();
    }
};
