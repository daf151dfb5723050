// One of the STATus subsystem's registers (OPERation, QUEStionable) of one
// client: the condition (what holds now), the event register (what has
// happened since it was last read, latched until then) and the enable mask
// that chooses which events reach the status byte's summary bit.
//
// The register does not watch its condition for rising edges: the instrument
// latches an event when the thing happens (a sweep beginning to run, each
// run of a continuous sweep anew, however briefly the condition was seen).
#pragma once

class TScpiStatusRegister {
public:
    int Condition() const { return fCondition; }
    void SetCondition(int bits) { fCondition = bits; }

    // The event register, read once: reading clears it.
    void Latch(int bits) { fEvent |= bits; }
    int TakeEvent() {
        const int event = fEvent;
        fEvent = 0;
        return event;
    }
    void ClearEvent() { fEvent = 0; }

    int Enable() const { return fEnable; }
    void SetEnable(int bits) { fEnable = bits; }

    // Whether an enabled event is latched: the register's bit in the status
    // byte.
    bool Summary() const { return (fEvent & fEnable) != 0; }

private:
    int fCondition = 0;
    int fEvent = 0;
    int fEnable = 0;
};
