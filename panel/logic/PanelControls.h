// What the panel's handlers use of each control, and nothing more: a
// front-end implements these over its own controls. Texts are UTF-8.
// Writes fire the control's own change events synchronously, as a user's
// input would, so the handlers' cascades happen by themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A push button or any control that is only enabled or disabled.
class IPanelControl {
public:
    virtual ~IPanelControl() = default;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool value) = 0;
};

class IPanelRadioButton {
public:
    virtual ~IPanelRadioButton() = default;
    virtual bool Checked() const = 0;
};

// An editable drop-down list of port names.
class IPanelComboBox : public IPanelControl {
public:
    virtual std::string Text() const = 0;
    virtual std::vector<std::string> Items() const = 0;
    // Replaces the list; the text shown stays as it was.
    virtual void SetItems(const std::vector<std::string>& items) = 0;
    // Selects entry `index`: it becomes the text. Out of range selects nothing.
    virtual void SetItemIndex(int index) = 0;
};

// The numeric edit: reading parses the text shown, writing clamps to its
// range and fires its change event when the text changes.
class IPanelSpinEdit {
public:
    virtual ~IPanelSpinEdit() = default;
    virtual std::int32_t Value() const = 0;
    virtual void SetValue(std::int32_t value) = 0;
    // The user's decimal separator, one character.
    virtual std::string DecimalSeparator() const = 0;
};

class IPanelLabel {
public:
    virtual ~IPanelLabel() = default;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
};

// The window itself.
class IPanelWindow {
public:
    virtual ~IPanelWindow() = default;
    // Puts the keyboard focus on the window, where a stray key does nothing.
    virtual void FocusWindow() = 0;
};
