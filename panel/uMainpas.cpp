#include "panel/uMainpas.h"

#include "panel/PanelLayout.h"
#include "panel/assembly/PanelAssembly.h"
#include "panel/logic/PanelLogic.h"
#include "qt/Application.h"
#include "qt/Fonts.h"

#include <QEvent>

#include <algorithm>
#include <array>
#include <string>
#include <stdexcept>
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
        for (const std::string& name : names) items << Utf8(name);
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
    QtRadioButton(TForm1& f, std::size_t i) : f(f), i(i) {}
    bool Checked() const override { return f.RangeButtons()[i]->Checked(); }

private:
    TForm1& f;
    std::size_t i;
};

class QtLabel final : public IPanelLabel {
public:
    explicit QtLabel(TLabel*& w) : w(w) {}
    std::string Caption() const override { return w->CaptionText().toStdString(); }
    void SetCaption(const std::string& caption) override { w->SetCaptionText(Utf8(caption)); }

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
          seFreq(f.seFreq), rb(RangeAdapters(f, std::make_index_sequence<kRangeButtonCount>())), lbFreq(f.lbFreq) {}

    template <std::size_t... I>
    static TRangeButtons<QtRadioButton> RangeAdapters(TForm1& f, std::index_sequence<I...>) {
        return {QtRadioButton(f, I)...};
    }

    TPanelControls Controls(TForm1& f) {
        TRangeButtons<IPanelRadioButton*> range{};
        for (std::size_t i = 0; i < range.size(); ++i) range[i] = &rb[i];
        return {Form, btnConnect, btnDisconnect, cbPort, seFreq, *f.ak1, range, lbFreq, btnSend, *f.BComPort1};
    }

    QtWindow Form;
    QtEnabled<TButton> btnConnect, btnDisconnect, btnSend;
    QtComboBox cbPort;
    QtSpinEdit seFreq;
    TRangeButtons<QtRadioButton> rb;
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
    ApplySpinEditSettings(seFreq->Rules());
    seFreq->SetText(Utf8(seFreqLayout.Caption));

    // The knob is placed in its window before any property is applied, so the
    // stored position is clamped against the stored range.
    const TControlLayout& ak1Layout = PanelControl("ak1");
    ak1Widget = new TKnobWidget(this);
    ak1 = &ak1Widget->Knob();
    ak1Widget->SetBounds(ak1Layout.Bounds.Left, ak1Layout.Bounds.Top, ak1Layout.Bounds.Width,
                         ak1Layout.Bounds.Height);
    ak1Widget->NotifyCreated();
    ApplyKnobSettings(*ak1);

    for (std::size_t i = 0; i < kRangeButtonCount; ++i) {
        const TControlLayout& layout = RangeButtonLayout(i);
        TRadioButton* rb = Place(new TRadioButton(this, Utf8(layout.Caption)), layout);
        this->*kRangeButtonFields[i] = rb;
        if (layout.Checked) rb->SetChecked(true);
    }

    btnSend = button("btnSend");

    const TControlLayout& lbFreqLayout = PanelControl("lbFreq");
    lbFreq = Place(new TLabel(this, Utf8(lbFreqLayout.Caption)), lbFreqLayout);

    BComPort1 = new TBComPort();

    // Tab order of the layout. Of the radio buttons only the checked one is a
    // tab stop; the arrow keys move within the group.
    const std::pair<std::string_view, QWidget*> controls[] = {
        {"btnConnect", btnConnect}, {"btnDisconnect", btnDisconnect}, {"cbPort", cbPort}, {"seFreq", seFreq},
        {"ak1", ak1Widget},         {"btnSend", btnSend},             {"lbFreq", lbFreq}};
    const auto widgetOf = [&](const TControlLayout& layout) -> QWidget* {
        for (std::size_t i = 0; i < kRangeButtonCount; ++i)
            if (&RangeButtonLayout(i) == &layout) return RangeButtons()[i];
        for (auto [name, w] : controls)
            if (name == layout.Name) return w;
        throw std::logic_error("a control of the layout the window does not build");
    };
    QWidget* previous = nullptr;
    for (const TControlLayout* layout : ControlsInTabOrder()) {
        QWidget* w = widgetOf(*layout);
        if (layout->TabOrder < 0) {
            w->setFocusPolicy(Qt::NoFocus);
            continue;
        }
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
    for (std::size_t i = 0; i < kRangeButtonCount; ++i) {
        TRadioButton* rb = RangeButtons()[i];
        const TControlLayout& layout = RangeButtonLayout(i);
        const auto policy = [&layout](bool checked) { return IsTabStop(layout, checked) ? Qt::StrongFocus : Qt::ClickFocus; };
        rb->setFocusPolicy(policy(rb->Checked()));
        connect(rb, &QRadioButton::toggled, rb, [rb, policy](bool checked) { rb->setFocusPolicy(policy(checked)); },
                Qt::DirectConnection);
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

const TRangeButtons<TRadioButton* TForm1::*> TForm1::kRangeButtonFields{&TForm1::rb1, &TForm1::rb2, &TForm1::rb3,
                                                                       &TForm1::rb4, &TForm1::rb5, &TForm1::rb6};

TRangeButtons<TRadioButton*> TForm1::RangeButtons() const {
    TRangeButtons<TRadioButton*> buttons{};
    for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i] = this->*kRangeButtonFields[i];
    return buttons;
}

bool TForm1::event(QEvent* e) {
    // A change of the regional settings reaches the window first. The spin
    // box keeps the separator: it takes it as a typed character, and the
    // readout uses it from its next rebuild on.
    if (e->type() == QEvent::LocaleChange) seFreq->ReadDecimalSeparator();
    return TForm::event(e);
}
