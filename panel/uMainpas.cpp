#include "panel/uMainpas.h"

#include "core/FrequencyCommand.h"
#include "panel/FrequencyRanges.h"
#include "panel/PanelLayout.h"
#include "panel/readout/Readout.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "serial/EComPort.h"

#include <QEvent>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

TForm1* Form1 = nullptr;

namespace {

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QFont PanelFont(const TControlLayout& layout) {
    QFont font(PanelFontFamily());
    font.setPixelSize(layout.FontHeight);
    font.setBold(layout.Bold);
    return font;
}

// Puts a control where the layout says, in its font and colour, enabled or
// not.
template <class Control>
Control* Place(Control* control, const TControlLayout& layout) {
    const TControlBounds& b = layout.Bounds;
    control->setGeometry(b.Left, b.Top, b.Width, b.Height);
    control->setFont(PanelFont(layout));
    if (layout.Color != clWindowText) {
        QPalette pal = control->palette();
        pal.setColor(QPalette::WindowText, QColor(RedOf(layout.Color), GreenOf(layout.Color), BlueOf(layout.Color)));
        control->setPalette(pal);
    }
    if (!layout.Enabled) control->setEnabled(false);
    return control;
}

} // namespace

TForm1::TForm1(TPortListSource ports)
    : TForm(PanelControl("Form1").Bounds.Width, PanelControl("Form1").Bounds.Height), fPorts(std::move(ports)) {
    BuildLayout();
    // The creation handler runs once every control exists. What it raises is
    // shown by the application (before the window appears) and the window
    // still opens.
    RunHandled([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    // The port is closed when its component goes with the window.
    delete BComPort1;
}

void TForm1::BuildLayout() {
    const TControlLayout& form = PanelControl("Form1");
    setWindowTitle(Utf8(form.Caption));
    setFont(PanelFont(form));
    // Not a no-op: the text colour the window has already, set on purpose.
    // A colour set on a window passes to every control in it over the
    // palettes a platform theme may give each kind of control (buttons,
    // labels), so every caption is drawn in the window's own text colour.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::WindowText));
    setPalette(pal);

    const auto button = [this](std::string_view name) {
        const TControlLayout& layout = PanelControl(name);
        return Place(new TButton(this, Utf8(layout.Caption)), layout);
    };
    btnConnect = button("btnConnect");
    btnDisconnect = button("btnDisconnect");
    const TControlLayout& cbPortLayout = PanelControl("cbPort");
    cbPort = Place(new TComboBox(this), cbPortLayout);
    cbPort->SetText(Utf8(cbPortLayout.Caption));

    const TControlLayout& seFreqLayout = PanelControl("seFreq");
    seFreq = Place(new TSpinEdit(this), seFreqLayout);
    seFreq->SetMinValue(kFrequencyEdit.MinValue);
    seFreq->SetMaxValue(kFrequencyEdit.MaxValue);
    seFreq->SetIncrement(kFrequencyEdit.Increment);
    seFreq->SetText(Utf8(seFreqLayout.Caption));

    // The knob is placed in its window before any property is applied, so the
    // stored position is clamped against the stored range.
    const TControlLayout& ak1Layout = PanelControl("ak1");
    ak1Widget = new TKnobWidget(this);
    ak1 = &ak1Widget->Knob();
    ak1Widget->SetBounds(ak1Layout.Bounds.Left, ak1Layout.Bounds.Top, ak1Layout.Bounds.Width,
                         ak1Layout.Bounds.Height);
    ak1Widget->NotifyCreated();
    ak1->SetMax(kFrequencyKnob.Max);
    ak1->SetMin(kFrequencyKnob.Min);
    ak1->SetCaption(std::string(ak1Layout.Caption));
    ak1->SetLineColor(kFrequencyKnob.LineColor);
    ak1->SetfaceColor(kFrequencyKnob.FaceColor);
    ak1->SetHighlightedColor(kFrequencyKnob.HighlightedColor);
    ak1->SetshadowedColor(kFrequencyKnob.ShadowedColor);
    ak1->SetInactiveColor(kFrequencyKnob.InactiveColor);
    ak1->SetPosition(kFrequencyKnob.Position);

    const auto radio = [this](std::string_view name) {
        const TControlLayout& layout = PanelControl(name);
        return Place(new TRadioButton(this, Utf8(layout.Caption)), layout);
    };
    rb1 = radio("rb1");
    rb2 = radio("rb2");
    rb3 = radio("rb3");
    rb4 = radio("rb4");
    rb5 = radio("rb5");
    rb6 = radio("rb6");
    for (auto [name, rb] : {std::pair{"rb1", rb1}, {"rb2", rb2}, {"rb3", rb3}, {"rb4", rb4}, {"rb5", rb5}, {"rb6", rb6}})
        if (PanelControl(name).Checked) rb->SetChecked(true);

    btnSend = button("btnSend");

    const TControlLayout& lbFreqLayout = PanelControl("lbFreq");
    lbFreq = Place(new TLabel(this, Utf8(lbFreqLayout.Caption)), lbFreqLayout);

    BComPort1 = new TBComPort();

    // Tab order of the layout. Of the radio buttons only the checked one is a
    // tab stop; the arrow keys move within the group.
    std::vector<std::pair<std::int32_t, QWidget*>> order;
    const std::pair<std::string_view, QWidget*> controls[] = {
        {"btnConnect", btnConnect}, {"btnDisconnect", btnDisconnect}, {"cbPort", cbPort}, {"seFreq", seFreq},
        {"ak1", ak1Widget},         {"rb1", rb1},                     {"rb2", rb2},       {"rb3", rb3},
        {"rb4", rb4},               {"rb5", rb5},                     {"rb6", rb6},       {"btnSend", btnSend},
        {"lbFreq", lbFreq}};
    for (auto [name, w] : controls) {
        const std::int32_t place = PanelControl(name).TabOrder;
        if (place >= 0)
            order.emplace_back(place, w);
        else
            w->setFocusPolicy(Qt::NoFocus);
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i].second, order[i + 1].second);
    for (TRadioButton* rb : RangeButtons()) {
        rb->setFocusPolicy(rb->Checked() ? Qt::StrongFocus : Qt::ClickFocus);
        connect(rb, &QRadioButton::toggled, rb, [rb](bool checked) {
            rb->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        }, Qt::DirectConnection);
    }

    // Handlers last: nothing fires while the layout is applied.
    btnConnect->OnClick = [this](TObject* s) { btnConnectClick(s); };
    btnDisconnect->OnClick = [this](TObject* s) { btnDisconnectClick(s); };
    btnSend->OnClick = [this](TObject* s) { btnSendClick(s); };
    seFreq->OnChange = [this](TObject* s) { seFreqChange(s); };
    ak1->OnChange = [this](TObject* s) { ak1Change(s); };
    ak1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, std::int32_t x, std::int32_t y) {
        ak1MouseUp(s, b, sh, x, y);
    };
    for (TRadioButton* rb : RangeButtons()) rb->OnClick = [this](TObject* s) { rb1Click(s); };
    cbPort->OnDropDown = [this](TObject* s) { cbPortDropDown(s); };

    // What a screen reader calls the controls that have no caption.
    ak1Widget->setAccessibleName(Utf8(ak1Layout.AccessibleName));
    seFreq->setAccessibleName(Utf8(seFreqLayout.AccessibleName));
    lbFreq->SetAccessibleTitle(Utf8(lbFreqLayout.AccessibleName));
}

namespace {

// The port box's list and the serial library's: the same names, in UTF-8 there.
std::vector<std::string> PortNames(const QStringList& items) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(items.size()));
    for (const QString& item : items) names.push_back(item.toStdString());
    return names;
}

QStringList PortNames(const std::vector<std::string>& names) {
    QStringList items;
    items.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) items << QString::fromStdString(name);
    return items;
}

} // namespace

void TForm1::FormCreate(TObject*) {
    rb1Click(this);
    std::vector<std::string> names = PortNames(cbPort->Items());
    ListSerialPorts(names, fPorts);
    cbPort->SetItems(PortNames(names));
    cbPort->SetItemIndex(0);
}

void TForm1::cbPortDropDown(TObject*) {
    // The list is read again each time it opens, so that a device plugged in
    // after start-up appears. When it cannot be read now the old list stays,
    // without a message: the user only opened a list.
    std::vector<std::string> names = PortNames(cbPort->Items());
    try {
        ListSerialPorts(names, fPorts);
    } catch (const EComPort&) {
        return;
    }
    const QStringList items = PortNames(names);
    const QString shown = cbPort->Text();
    cbPort->SetItems(items);
    // The entry the box shows, if listed, is the one the open list marks.
    const qsizetype listed = items.indexOf(shown);
    if (listed >= 0) cbPort->SetItemIndex(static_cast<int>(listed));
}

std::array<TRadioButton*, 6> TForm1::RangeButtons() const { return {rb1, rb2, rb3, rb4, rb5, rb6}; }

void TForm1::rb1Click(TObject*) {
    const auto buttons = RangeButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (!buttons[i]->Checked()) continue;
        const FrequencyRange& range = kFrequencyRanges[i];
        ak1->SetMin(1);
        ak1->SetMax(range.KnobMax);
        fStep = range.Step;
        ak1->SetPosition(range.Position);
        ak1->SetfaceColor(range.FaceColor);
        break;
    }
    SendFrequency(seFreq->Value());
}

void TForm1::ak1Change(TObject*) {
    // The product of a position and a step; the spin box clamps it. Formed in
    // 64 bits so that no knob setting can overflow it.
    const std::int64_t product = std::int64_t(ak1->Position()) * fStep;
    seFreq->SetValue(product > INT32_MAX ? INT32_MAX : product < INT32_MIN ? INT32_MIN
                                                                             : static_cast<std::int32_t>(product));
}

void TForm1::seFreqChange(TObject*) {
    lbFreq->SetCaptionText(FrequencyReadout(seFreq->Value(), seFreq->DecimalSeparator()));
}

void TForm1::btnConnectClick(TObject*) {
    BComPort1->SetPort(cbPort->Text().toStdString());
    BComPort1->Open();
    // The focus rests on the window itself, where a stray key does nothing.
    // Left on Connect, disabling it would pass the focus on to the spin box,
    // whose caret keeps an idle program waking up to blink.
    setFocus(Qt::OtherFocusReason);
    btnConnect->setEnabled(false);
    cbPort->setEnabled(false);
    btnDisconnect->setEnabled(true);
    btnSend->setEnabled(true);
    ak1->SetEnabled(true);
}

void TForm1::btnDisconnectClick(TObject*) {
    BComPort1->Close();
    // As after Connect: the focus rests on the window. Left on Disconnect,
    // disabling it would pass the focus on to the port box, text selected,
    // where one stray key replaces the port's name.
    setFocus(Qt::OtherFocusReason);
    btnConnect->setEnabled(true);
    cbPort->setEnabled(true);
    btnDisconnect->setEnabled(false);
    btnSend->setEnabled(false);
    ak1->SetEnabled(false);
}

void TForm1::btnSendClick(TObject*) { SendFrequency(seFreq->Value()); }

void TForm1::ak1MouseUp(TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t) {
    SendFrequency(seFreq->Value());
}

void TForm1::SendFrequency(std::int32_t Frequency) {
    if (!BComPort1->Connected()) return;
    BComPort1->WriteStr(FrequencyCommand(Frequency));
}

bool TForm1::event(QEvent* e) {
    // A change of the regional settings reaches the window first. The spin
    // box keeps the separator: it takes it as a typed character, and the
    // readout uses it from its next rebuild on.
    if (e->type() == QEvent::LocaleChange) seFreq->ReadDecimalSeparator();
    return TForm::event(e);
}
