// The panel's handlers, written once for every front-end: they connect the
// port, apply the frequency ranges, couple the knob to the spin box, rebuild
// the readout and send the frequency. A front-end fires them synchronously
// from its controls' events.
#pragma once

#include "core/Classes.h"
#include "knob/uPelkKnob.h"
#include "panel/assembly/PanelAssembly.h"
#include "panel/logic/PanelControls.h"
#include "serial/ComPort.h"
#include "serial/PortList.h"

#include <array>
#include <cstdint>

// The controls the handlers reach, by their names in the layout.
struct TPanelControls {
    IPanelWindow& Form;
    IPanelControl& btnConnect;
    IPanelControl& btnDisconnect;
    IPanelComboBox& cbPort;
    IPanelSpinEdit& seFreq;
    TPelkKnob& ak1;
    // rb1..rb6, in the order of the range table.
    TRangeButtons<IPanelRadioButton*> RangeButtons;
    IPanelLabel& lbFreq;
    IPanelControl& btnSend;
    TBComPort& BComPort1;
};

class TPanelLogic {
public:
    // `ports` is where the port box's list comes from.
    TPanelLogic(const TPanelControls& controls, TPortListSource ports);

    void FormCreate(TObject* Sender);
    void rb1Click(TObject* Sender);
    void ak1Change(TObject* Sender);
    void seFreqChange(TObject* Sender);
    void cbPortDropDown(TObject* Sender);
    void btnConnectClick(TObject* Sender);
    void btnDisconnectClick(TObject* Sender);
    void btnSendClick(TObject* Sender);
    void ak1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y);
    void SendFrequency(std::int32_t Frequency);

    // Hertz per knob unit in the range chosen last.
    std::int32_t Step() const { return fStep; }

private:
    TPanelControls c;
    TPortListSource fPorts;
    std::int32_t fStep = 0;
};
