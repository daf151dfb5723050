// The client side of Telnet with the COM Port Control option (RFC 2217 over
// RFC 854/855/856/858), as a pure state machine: bytes from the server go in,
// bytes to send back come out, and the data bytes are kept apart from the
// protocol. No socket, no clock, no system call: the network device
// (NetDevice.cpp) drives it, the tests and the fuzz target feed it directly.
//
// What it speaks:
// - Options: it offers COM-PORT-OPTION, BINARY and SUPPRESS-GO-AHEAD and asks
//   the server for BINARY and SUPPRESS-GO-AHEAD; a server's DO or WILL of
//   these is taken, every other option is refused (WONT, DONT). Replies are
//   sent only when an option's state changes, so that two ends never loop
//   (RFC 854's rule, in the form of RFC 1143).
// - The line: once the server has agreed to COM-PORT-OPTION, SET-BAUDRATE,
//   SET-DATASIZE 8, SET-PARITY NONE, SET-STOPSIZE 1, SET-CONTROL "no flow
//   control", "DTR off" and "RTS off". The server's replies are recorded;
//   replies to the four framing settings count as the line being set.
// - Data: 0xFF doubled in what is sent; IAC commands and sub-negotiations
//   removed from what comes back (0xFF 0xFF is one data byte 0xFF). NOTIFY
//   messages are read and ignored; FLOWCONTROL-SUSPEND and -RESUME are kept
//   as a flag the writer honours.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace NetSerial {

namespace Telnet {
inline constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
inline constexpr unsigned char BINARY = 0, SGA = 3, COM_PORT_OPTION = 44;
// COM-PORT-OPTION commands, client to server; the server answers each with
// the same command + 100.
inline constexpr unsigned char SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4,
                               SET_CONTROL = 5, FLOWCONTROL_SUSPEND = 8, FLOWCONTROL_RESUME = 9;
inline constexpr unsigned char SERVER_OFFSET = 100;
// Values.
inline constexpr unsigned char PARITY_NONE = 1, STOPSIZE_1 = 1, CONTROL_NO_FLOW = 1, CONTROL_DTR_OFF = 9,
                               CONTROL_RTS_OFF = 12;
} // namespace Telnet

class TRfc2217Client {
public:
    // The line to set: `baudRate` 8N1, no flow control, DTR and RTS off.
    explicit TRfc2217Client(std::uint32_t baudRate);

    // The opening requests (WILL COM-PORT-OPTION, WILL/DO BINARY, WILL/DO
    // SUPPRESS-GO-AHEAD), to be sent first.
    std::string Start();

    // Reads bytes from the server. Data bytes are appended to `data`; what the
    // protocol answers is appended to `reply`, to be sent before anything else.
    // Any bytes, split anywhere, are taken: an incomplete command waits for
    // the rest in the next call.
    void Receive(std::string_view bytes, std::string& data, std::string& reply);

    // `data` as it goes on the wire: every 0xFF doubled.
    static std::string Encode(std::string_view data);

    // The server took COM-PORT-OPTION: the settings have been sent (in the
    // reply of the Receive that saw it).
    bool ComPortAgreed() const { return fUs[Telnet::COM_PORT_OPTION] == TState::Yes; }
    // The server refused COM-PORT-OPTION (DONT): the line cannot be set.
    bool ComPortRefused() const { return fComPortRefused; }
    // Each framing setting has been answered by the server.
    bool LineSet() const { return fAnswered == kFramingAnswers; }
    // A framing setting the server answered with another value than asked,
    // as words for the user ("data size 7"), or empty.
    const std::string& LineMismatch() const { return fMismatch; }
    // The server asked the client to stop sending (FLOWCONTROL-SUSPEND) and
    // has not yet resumed it.
    bool Suspended() const { return fSuspended; }

    // A request for the server's baud rate (SET-BAUDRATE 0). The server
    // answers it after everything sent before it: its answer shows that the
    // data before it has been passed on to the line.
    std::string AskBaudRate();
    // How many SET-BAUDRATE answers have come so far.
    unsigned BaudRateAnswers() const { return fBaudRateAnswers; }

    // The longest sub-negotiation kept; the rest of a longer one is dropped.
    static constexpr std::size_t kMaxSubnegotiation = 64;

private:
    enum class TState : unsigned char { No, WantYes, Yes };
    enum class TRead : unsigned char { Data, Iac, Option, Sub, SubIac };

    void OnOption(unsigned char verb, unsigned char option, std::string& reply);
    void OnSubnegotiation();
    void SendSettings(std::string& reply);
    static bool WeOffer(unsigned char option);
    static bool WeAskFor(unsigned char option);

    static constexpr unsigned kFramingAnswers = 0x0F; // one bit per framing setting answered

    std::uint32_t fBaudRate;
    TState fUs[256]{};  // options on our side (WILL/WONT)
    TState fHim[256]{}; // options on the server's side (DO/DONT)
    TRead fRead = TRead::Data;
    unsigned char fVerb = 0;
    std::string fSub;
    bool fSubTooLong = false;
    bool fSettingsSent = false;
    bool fComPortRefused = false;
    bool fSuspended = false;
    unsigned fAnswered = 0;
    unsigned fBaudRateAnswers = 0;
    unsigned fBaudRateQueries = 0; // asked and not yet answered
    std::string fMismatch;
};

} // namespace NetSerial
