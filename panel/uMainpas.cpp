#include "panel/uMainpas.h"

#include "core/FrequencyCommand.h"
#include "panel/FrequencyRanges.h"
#include "panel/readout/Readout.h"
#include "platform/Application.h"
#include "platform/Fonts.h"
#include "serial/EComPort.h"

#include <QEvent>

#include <array>

TForm1* Form1 = nullptr;

namespace {

QFont PanelFont(int pixelHeight, bool bold) {
    QFont font(PanelFontFamily());
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

template <class Control>
Control* Place(Control* control, int left, int top, int width, int height, const QFont& font) {
    control->setGeometry(left, top, width, height);
    control->setFont(font);
    return control;
}

} // namespace

TForm1::TForm1(TPortListSource ports) : TForm(372, 255), fPorts(std::move(ports)) {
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
    setWindowTitle(QStringLiteral("FGen Panel - https://example.com/fgen-panel"));
    setFont(PanelFont(11, false));
    // Not a no-op: the text colour the window has already, set on purpose.
    // A colour set on a window passes to every control in it over the
    // palettes a platform theme may give each kind of control (buttons,
    // labels), so every caption is drawn in the window's own text colour.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::WindowText));
    setPalette(pal);

    btnConnect = Place(new TButton(this, QStringLiteral("Connect")), 8, 8, 121, 25, PanelFont(13, true));
    btnDisconnect = Place(new TButton(this, QStringLiteral("Disonnect")), 135, 8, 75, 25, PanelFont(13, true));
    btnDisconnect->setEnabled(false);
    cbPort = Place(new TComboBox(this), 224, 9, 130, 24, PanelFont(13, false));
    cbPort->SetText(QStringLiteral("cbPort"));

    seFreq = Place(new TSpinEdit(this), 8, 195, 146, 39, PanelFont(24, false));
    seFreq->SetMinValue(kMinFrequency);
    seFreq->SetMaxValue(kMaxFrequency);
    seFreq->SetIncrement(1);
    seFreq->SetText(QStringLiteral("100"));

    // The knob is placed in its window before any property is applied, so the
    // stored position is clamped against the stored range.
    ak1Widget = new TKnobWidget(this);
    ak1 = &ak1Widget->Knob();
    ak1Widget->SetBounds(31, 55, 123, 123);
    ak1Widget->NotifyCreated();
    ak1->SetMax(1000);
    ak1->SetMin(1);
    ak1->SetCaption("ak1");
    ak1->SetLineColor(clBlack);
    ak1->SetfaceColor(kFrequencyRanges[kInitialRange].FaceColor);
    ak1->SetHighlightedColor(clSilver);
    ak1->SetshadowedColor(clSilver);
    ak1->SetInactiveColor(clWhite);
    ak1->SetPosition(1000);

    const QFont rbFont = PanelFont(16, false);
    const auto caption = [](std::size_t range) { return QString::fromUtf8(kFrequencyRanges[range].Caption); };
    rb1 = Place(new TRadioButton(this, caption(0)), 192, 39, 145, 17, rbFont);
    rb2 = Place(new TRadioButton(this, caption(1)), 192, 61, 145, 26, rbFont);
    rb3 = Place(new TRadioButton(this, caption(2)), 192, 84, 145, 26, rbFont);
    rb4 = Place(new TRadioButton(this, caption(3)), 192, 107, 145, 26, rbFont);
    rb5 = Place(new TRadioButton(this, caption(4)), 192, 130, 145, 26, rbFont);
    rb6 = Place(new TRadioButton(this, caption(5)), 192, 153, 145, 26, rbFont);
    RangeButtons()[kInitialRange]->SetChecked(true);

    btnSend = Place(new TButton(this, QStringLiteral("OK")), 160, 195, 50, 39, PanelFont(13, false));

    lbFreq = new TLabel(this, QStringLiteral("lbFreq"));
    lbFreq->setFont(PanelFont(21, true));
    lbFreq->move(224, 202);
    lbFreq->resize(65, 25);
    QPalette green = lbFreq->palette();
    green.setColor(QPalette::WindowText, QColor(0, 0x80, 0));
    lbFreq->setPalette(green);

    BComPort1 = new TBComPort();

    // Tab order of the layout. Of the radio buttons only the checked one is a
    // tab stop; the arrow keys move within the group.
    QWidget* const order[] = {btnConnect, btnDisconnect, cbPort, seFreq, ak1Widget, rb1,
                              rb2,        rb3,           rb4,    rb5,    rb6,       btnSend};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    for (TRadioButton* rb : {rb1, rb2, rb3, rb4, rb5, rb6}) {
        rb->setFocusPolicy(rb->Checked() ? Qt::StrongFocus : Qt::ClickFocus);
        connect(rb, &QRadioButton::toggled, rb, [rb](bool checked) {
            rb->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        }, Qt::DirectConnection);
    }
    lbFreq->setFocusPolicy(Qt::NoFocus);

    // Handlers last: nothing fires while the layout is applied.
    btnConnect->OnClick = [this](TObject* s) { btnConnectClick(s); };
    btnDisconnect->OnClick = [this](TObject* s) { btnDisconnectClick(s); };
    btnSend->OnClick = [this](TObject* s) { btnSendClick(s); };
    seFreq->OnChange = [this](TObject* s) { seFreqChange(s); };
    ak1->OnChange = [this](TObject* s) { ak1Change(s); };
    ak1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, std::int32_t x, std::int32_t y) {
        ak1MouseUp(s, b, sh, x, y);
    };
    for (TRadioButton* rb : {rb1, rb2, rb3, rb4, rb5, rb6}) rb->OnClick = [this](TObject* s) { rb1Click(s); };
    cbPort->OnDropDown = [this](TObject* s) { cbPortDropDown(s); };

    // What a screen reader calls the controls that have no caption.
    ak1Widget->setAccessibleName(QStringLiteral("Frequency knob"));
    seFreq->setAccessibleName(QStringLiteral("Frequency in hertz"));
    lbFreq->SetAccessibleTitle(QStringLiteral("Frequency"));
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
