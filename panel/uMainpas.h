// TForm1: the panel's one window in Qt. It builds the controls from the
// layout's table and fires the handlers of panel/logic/ from their events.
#pragma once

#include "knob/uPelkKnob.h"
#include "panel/assembly/PanelAssembly.h"
#include "qt/Controls.h"
#include "qt/KnobWidget.h"
#include "qt/SpinEdit.h"
#include "serial/ComPort.h"
#include "serial/PortList.h"

#include <QChar>

#include <array>
#include <cstdint>
#include <memory>

class TPanelLogic;

class TForm1 : public TForm {
public:
    // `ports` is where the port box's list comes from.
    explicit TForm1(TPortListSource ports = SystemSerialPorts);
    ~TForm1() override;

    TButton* btnConnect = nullptr;
    TButton* btnDisconnect = nullptr;
    TComboBox* cbPort = nullptr;
    TSpinEdit* seFreq = nullptr;
    TKnobWidget* ak1Widget = nullptr;
    TPelkKnob* ak1 = nullptr;
    TRadioButton* rb1 = nullptr;
    TRadioButton* rb2 = nullptr;
    TRadioButton* rb3 = nullptr;
    TRadioButton* rb4 = nullptr;
    TRadioButton* rb5 = nullptr;
    TRadioButton* rb6 = nullptr;
    TLabel* lbFreq = nullptr;
    TButton* btnSend = nullptr;
    TBComPort* BComPort1 = nullptr;

    void rb1Click(TObject* Sender);
    void ak1Change(TObject* Sender);
    void FormCreate(TObject* Sender);
    void cbPortDropDown(TObject* Sender);
    void btnConnectClick(TObject* Sender);
    void btnDisconnectClick(TObject* Sender);
    void btnSendClick(TObject* Sender);
    void ak1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
    void seFreqChange(TObject* Sender);
    void SendFrequency(std::int32_t Frequency);

    // rb1..rb6, in the order of the range table.
    TRangeButtons<TRadioButton*> RangeButtons() const;
    std::int32_t Step() const;
    QChar DecimalSeparator() const { return seFreq->DecimalSeparator(); }

protected:
    bool event(QEvent* event) override;

private:
    void BuildLayout();
    static const TRangeButtons<TRadioButton* TForm1::*> kRangeButtonFields;

    // The handlers' view of the Qt controls, and the handlers themselves.
    struct Adapters;
    std::unique_ptr<Adapters> fAdapters;
    std::unique_ptr<TPanelLogic> fLogic;
};

// The one window of the running program.
extern TForm1* Form1;
