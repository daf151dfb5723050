#include "panel/uMainpas.h"

#include "panel/PanelLayout.h"
#include "panel/logic/PanelLogic.h"
#include "qt/Application.h"
#include "qt/Fonts.h"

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

// The Qt controls as the handlers see them. Each holds the form's pointer
// to its control, so it is made once the layout is built.

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

template <class Widget>
class QtEnabled final : public IPanelControl {
public:
    explicit QtEnabled(Widget*& w) : w(w) {}
    bool Enabled() const override { return w->isEnabled(); }
    void SetEnabled(bool value) override { w->setEnabled(value); }

private:
    Widget*& w;
};

class QtComboBox final : public IPanelComboBox {
public:
    explicit QtComboBox(TComboBox*& w) : w(w) {}
    bool Enabled() const override { return w->isEnabled(); }
    void SetEnabled(bool value) override { w->setEnabled(value); }
    std::string Text() const override { return w->Text().toStdString(); }
    std::vector<std::string> Items() const override {
        const QStringList items = w->Items();
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(items.size()));
        for (const QString& item : items) names.push_back(item.toStdString());
        return names;
    }
    void SetItems(const std::vector<std::string>& names) override {
        QStringList items;
        items.reserve(static_cast<qsizetype>(names.size()));
        for (const std::string& name : names) items << FromUtf8(name);
        w->SetItems(items);
    }
    void SetItemIndex(int index) override { w->SetItemIndex(index); }

private:
    TComboBox*& w;
};

class QtSpinEdit final : public IPanelSpinEdit {
public:
    explicit QtSpinEdit(TSpinEdit*& w) : w(w) {}
    std::int32_t Value() const override { return w->Value(); }
    void SetValue(std::int32_t value) override { w->SetValue(value); }
    std::string DecimalSeparator() const override { return QString(w->DecimalSeparator()).toStdString(); }

private:
    TSpinEdit*& w;
};

class QtRadioButton final : public IPanelRadioButton {
public:
    explicit QtRadioButton(TRadioButton*& w) : w(w) {}
    bool Checked() const override { return w->Checked(); }

private:
    TRadioButton*& w;
};

class QtLabel final : public IPanelLabel {
public:
    explicit QtLabel(TLabel*& w) : w(w) {}
    std::string Caption() const override { return w->CaptionText().toStdString(); }
    void SetCaption(const std::string& caption) override { w->SetCaptionText(FromUtf8(caption)); }

private:
    TLabel*& w;
};

class QtWindow final : public IPanelWindow {
public:
    explicit QtWindow(QWidget& w) : w(w) {}
    void FocusWindow() override { w.setFocus(Qt::OtherFocusReason); }

private:
    QWidget& w;
};

} // namespace

struct TForm1::Adapters {
    explicit Adapters(TForm1& f)
        : Form(f), btnConnect(f.btnConnect), btnDisconnect(f.btnDisconnect), btnSend(f.btnSend), cbPort(f.cbPort),
          seFreq(f.seFreq), rb{QtRadioButton(f.rb1), QtRadioButton(f.rb2), QtRadioButton(f.rb3),
                               QtRadioButton(f.rb4), QtRadioButton(f.rb5), QtRadioButton(f.rb6)},
          lbFreq(f.lbFreq) {}

    TPanelControls Controls(TForm1& f) {
        return {Form,   btnConnect, btnDisconnect, cbPort, seFreq, *f.ak1, {&rb[0], &rb[1], &rb[2], &rb[3], &rb[4], &rb[5]},
                lbFreq, btnSend,    *f.BComPort1};
    }

    QtWindow Form;
    QtEnabled<TButton> btnConnect, btnDisconnect, btnSend;
    QtComboBox cbPort;
    QtSpinEdit seFreq;
    std::array<QtRadioButton, 6> rb;
    QtLabel lbFreq;
};

TForm1::TForm1(TPortListSource ports)
    : TForm(PanelControl("Form1").Bounds.Width, PanelControl("Form1").Bounds.Height) {
    BuildLayout();
    fAdapters = std::make_unique<Adapters>(*this);
    fLogic = std::make_unique<TPanelLogic>(fAdapters->Controls(*this), std::move(ports));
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

std::int32_t TForm1::Step() const { return fLogic->Step(); }

void TForm1::FormCreate(TObject* Sender) { fLogic->FormCreate(Sender); }
void TForm1::cbPortDropDown(TObject* Sender) { fLogic->cbPortDropDown(Sender); }
void TForm1::rb1Click(TObject* Sender) { fLogic->rb1Click(Sender); }
void TForm1::ak1Change(TObject* Sender) { fLogic->ak1Change(Sender); }
void TForm1::seFreqChange(TObject* Sender) { fLogic->seFreqChange(Sender); }
void TForm1::btnConnectClick(TObject* Sender) { fLogic->btnConnectClick(Sender); }
void TForm1::btnDisconnectClick(TObject* Sender) { fLogic->btnDisconnectClick(Sender); }
void TForm1::btnSendClick(TObject* Sender) { fLogic->btnSendClick(Sender); }
void TForm1::ak1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) {
    fLogic->ak1MouseUp(Sender, Button, Shift, X, Y);
}
void TForm1::SendFrequency(std::int32_t Frequency) { fLogic->SendFrequency(Frequency); }

std::array<TRadioButton*, 6> TForm1::RangeButtons() const { return {rb1, rb2, rb3, rb4, rb5, rb6}; }

bool TForm1::event(QEvent* e) {
    // A change of the regional settings reaches the window first. The spin
    // box keeps the separator: it takes it as a typed character, and the
    // readout uses it from its next rebuild on.
    if (e->type() == QEvent::LocaleChange) seFreq->ReadDecimalSeparator();
    return TForm::event(e);
}
