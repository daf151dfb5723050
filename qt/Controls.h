// The standard controls of the panel's window as the handlers use them:
// a form, push buttons, radio buttons, an editable combo box and a label.
// Each fires its events synchronously, through direct connections.
#pragma once

#include "core/Classes.h"
#include "knob/KnobHost.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <string>

// A top-level window of fixed client size: single border, not resizable,
// system menu and minimise only, centred on the screen when first shown.
class TForm : public QWidget, public TObject {
public:
    TForm(int clientWidth, int clientHeight);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool fPlaced = false;
};

// Space clicks the focused button, and so do Return and keypad Enter
// (without Shift, Ctrl or Alt). No button is ever a default button: Enter
// on any other control does nothing.
class TButton : public QPushButton, public TObject {
public:
    TButton(QWidget* parent, const QString& caption);
    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// OnClick fires when the button becomes checked, by the user or by code.
// The whole rectangle of the control takes a click, not only the round mark
// and the caption's text, and it is the extent that screen readers are given.
class TRadioButton : public QRadioButton, public TObject {
public:
    TRadioButton(QWidget* parent, const QString& caption);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool value) { setChecked(value); }
    TNotifyEvent OnClick;

protected:
    bool hitButton(const QPoint& pos) const override;
};

// An editable drop-down: the user may pick a listed name or type any text.
class TComboBox : public QComboBox, public TObject {
public:
    explicit TComboBox(QWidget* parent);
    QString Text() const { return currentText(); }
    void SetText(const QString& text) { setEditText(text); }
    QStringList Items() const;
    // Replaces the list; the text shown stays as it was.
    void SetItems(const QStringList& items);
    // Selects entry `index`: it becomes the text. Out of range selects nothing.
    void SetItemIndex(int index);
    int ItemIndex() const { return currentIndex(); }
    // Fires each time the list is about to open, so that its owner can read
    // the list again; the list opens with what the handler left in it.
    TNotifyEvent OnDropDown;

protected:
    void showPopup() override;
};

// A label that sizes itself to its text, shown as plain text (never as
// markup). It can serve as a knob's position label.
class TLabel : public QLabel, public TObject, public TKnobLabel {
public:
    TLabel(QWidget* parent, const QString& caption);
    QString CaptionText() const { return text(); }
    void SetCaptionText(const QString& caption);
    // What a screen reader calls the label: `title`, a colon and the caption,
    // kept up to date as the caption changes. (A fixed accessible name would
    // hide the caption, which is what the label shows.)
    void SetAccessibleTitle(const QString& title);

    TObject* LabelObject() override { return this; }
    std::string Caption() const override { return text().toStdString(); }
    void SetCaption(const std::string& caption) override { SetCaptionText(QString::fromStdString(caption)); }
    bool Enabled() const override { return isEnabled(); }
    void SetEnabled(bool value) override { setEnabled(value); }
    bool Visible() const override { return !isHidden(); }
    void SetVisible(bool value) override { setVisible(value); }

private:
    void UpdateAccessibleName();
    QString fAccessibleTitle;
};
