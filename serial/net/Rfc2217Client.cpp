/*
 * Takes the server's stream apart byte by byte into line data, option commands and
 * sub-negotiations. Receive keeps its place in fRead, fVerb and fSub between calls, and passes a
 * finished option command to OnOption and a finished sub-negotiation to OnSubnegotiation. fUs and
 * fHim hold the state of each option and decide whether a reply is due. The server's DO for
 * COM_PORT_OPTION releases the line settings, once, and its answers then gather in fAnswered and
 * fMismatch. Nothing is sent from here: replies are appended to the caller's string in the order
 * they must go out.
 */
#include "serial/net/Rfc2217Client.h"

namespace NetSerial {

using namespace Telnet;

namespace {

void Command(std::string& out, unsigned char verb, unsigned char option) {
    out += static_cast<char>(IAC);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
}

// IAC SB COM-PORT-OPTION command value IAC SE, 0xFF in the value doubled.
void ComPortCommand(std::string& out, unsigned char command, std::string_view value) {
    // SET_PARITY with PARITY_NONE, for example, goes out as 255 250 44 3 1 255 240.
    out += static_cast<char>(IAC);
    out += static_cast<char>(SB);
    out += static_cast<char>(COM_PORT_OPTION);
    out += static_cast<char>(command);
    // Only the value needs Encode: a rate such as 0x0000FF00 contains a byte 0xFF, which the
    // server would otherwise read as the start of a command.
    out += TRfc2217Client::Encode(value);
    out += static_cast<char>(IAC);
    out += static_cast<char>(SE);
}

std::string Byte(unsigned char b) { return std::string(1, static_cast<char>(b)); }

// Fills the string from its last byte backwards, lowest byte first: 9600 is 0x2580 and gives 00 00
// 25 80.
std::string BigEndian32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 3; i >= 0; --i, v >>= 8) s[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
    return s;
}

} // namespace

TRfc2217Client::TRfc2217Client(std::uint32_t baudRate) : fBaudRate(baudRate) {}

bool TRfc2217Client::WeOffer(unsigned char option) {
    return option == COM_PORT_OPTION || option == BINARY || option == SGA;
}

// COM_PORT_OPTION is left out because it is enabled on our side only; a server's WILL for it is
// answered with DONT.
bool TRfc2217Client::WeAskFor(unsigned char option) { return option == BINARY || option == SGA; }

std::string TRfc2217Client::Start() {
    std::string out;
    const auto offer = [&](unsigned char option) {
        // An option already requested or enabled is passed over, so calling Start again does not
        // repeat a request that is still open.
        if (fUs[option] != TState::No) return;
        // WantYes records that our WILL is out, so OnOption takes the DO that follows as its
        // answer and stays silent.
        fUs[option] = TState::WantYes;
        Command(out, WILL, option);
    };
    const auto ask = [&](unsigned char option) {
        if (fHim[option] != TState::No) return;
        fHim[option] = TState::WantYes;
        Command(out, DO, option);
    };
    offer(COM_PORT_OPTION);
    offer(BINARY);
    ask(BINARY);
    offer(SGA);
    ask(SGA);
    return out;
}

std::string TRfc2217Client::Encode(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        out += c;
        // The cast matters where char is signed: 0xFF would then compare as -1 and never equal
        // IAC.
        if (static_cast<unsigned char>(c) == IAC) out += c;
    }
    return out;
}

void TRfc2217Client::SendSettings(std::string& reply) {
    // The flag is never cleared, so a repeated DO does not send the settings a second time.
    if (fSettingsSent) return;
    fSettingsSent = true;
    // The rate goes out here before AskBaudRate has a use, so the first rate answer belongs to
    // this setting; OnSubnegotiation counts on that order.
    ComPortCommand(reply, SET_BAUDRATE, BigEndian32(fBaudRate));
    ComPortCommand(reply, SET_DATASIZE, Byte(8));
    ComPortCommand(reply, SET_PARITY, Byte(PARITY_NONE));
    ComPortCommand(reply, SET_STOPSIZE, Byte(STOPSIZE_1));
    ComPortCommand(reply, SET_CONTROL, Byte(CONTROL_NO_FLOW));
    ComPortCommand(reply, SET_CONTROL, Byte(CONTROL_DTR_OFF));
    ComPortCommand(reply, SET_CONTROL, Byte(CONTROL_RTS_OFF));
}

std::string TRfc2217Client::AskBaudRate() {
    std::string out;
    ComPortCommand(out, SET_BAUDRATE, BigEndian32(0));
    // Each open question is counted, so that its answer is not mistaken for one to the setting.
    ++fBaudRateQueries;
    return out;
}

// A verb that meets state No is a request and gets a reply; one that meets WantYes answers our own
// request and gets none, which keeps the two ends from replying to each other forever.
void TRfc2217Client::OnOption(unsigned char verb, unsigned char option, std::string& reply) {
    switch (verb) {
    case DO: // the server asks us to enable `option`
        if (fUs[option] == TState::No) {
            if (WeOffer(option)) {
                fUs[option] = TState::Yes;
                Command(reply, WILL, option);
            } else {
                Command(reply, WONT, option);
            }
        } else {
            fUs[option] = TState::Yes; // our WILL answered, or a repeat: no reply
        }
        // Any WILL that was due is in `reply` by now, so the settings follow it. A DO after an
        // earlier DONT also takes the refusal back.
        if (option == COM_PORT_OPTION) {
            fComPortRefused = false;
            SendSettings(reply);
        }
        break;
    case DONT:
        // Only an option in use is confirmed as off. In WantYes the DONT is itself the answer to
        // our WILL.
        if (fUs[option] == TState::Yes) Command(reply, WONT, option);
        // Must look at the state before it is reset below: a DONT for an option that was neither
        // offered nor enabled is no refusal.
        if (option == COM_PORT_OPTION && fUs[option] != TState::No) fComPortRefused = true;
        fUs[option] = TState::No;
        break;
    case WILL: // the server offers to enable `option` on its side
        if (fHim[option] == TState::No) {
            if (WeAskFor(option)) {
                fHim[option] = TState::Yes;
                Command(reply, DO, option);
            } else {
                Command(reply, DONT, option);
            }
        } else {
            fHim[option] = TState::Yes;
        }
        break;
    case WONT:
        if (fHim[option] == TState::Yes) Command(reply, DONT, option);
        fHim[option] = TState::No;
        break;
    }
}

// fSub holds the option, the command and then the value, with doubled 0xFF already reduced to one.
void TRfc2217Client::OnSubnegotiation() {
    // Only COM-PORT-OPTION's messages from the server (command + 100) mean
    // anything here; a truncated one is not read.
    if (fSubTooLong || fSub.size() < 2 || static_cast<unsigned char>(fSub[0]) != COM_PORT_OPTION) return;
    const unsigned command = static_cast<unsigned char>(fSub[1]);
    // Keeps the unsigned subtraction below from wrapping; 101 becomes 1, SET_BAUDRATE.
    if (command < SERVER_OFFSET) return;
    const std::string_view value = std::string_view(fSub).substr(2);
    // -1 marks a missing value, apart from the real values 0 to 255.
    auto first = [&]() -> int { return value.empty() ? -1 : static_cast<unsigned char>(value[0]); };
    auto answered = [&](unsigned setting, bool asked, const std::string& words) {
        // Settings 1 to 4 take bits 0 to 3, so all four together make 0x0F, kFramingAnswers.
        // Answers that come before the settings were sent do not count.
        if (fSettingsSent) fAnswered |= 1u << (setting - 1);
        // A wrong value still counts as an answer, so LineSet can be true while LineMismatch has
        // text: both need looking at. The first mismatch is the one kept.
        if (fSettingsSent && !asked && fMismatch.empty()) fMismatch = words;
    };
    switch (command - SERVER_OFFSET) {
    case SET_BAUDRATE: {
        if (value.size() < 4) return;
        std::uint32_t baud = 0;
        for (std::size_t i = 0; i < 4; ++i) baud = (baud << 8) | static_cast<unsigned char>(value[i]);
        ++fBaudRateAnswers;
        // Answers come in order: the first ones answer the setting, the
        // last ones the questions asked since.
        if (fBaudRateAnswers > 1 && fBaudRateQueries > 0) {
            // With one question asked after the setting, the second answer ends here: its rate is
            // not compared and cannot cause a mismatch.
            --fBaudRateQueries;
            break;
        }
        answered(SET_BAUDRATE, baud == fBaudRate, std::to_string(baud) + " baud");
        break;
    }
    case SET_DATASIZE:
        if (first() < 0) return;
        answered(SET_DATASIZE, first() == 8, "data size " + std::to_string(first()));
        break;
    case SET_PARITY:
        if (first() < 0) return;
        answered(SET_PARITY, first() == PARITY_NONE, "parity " + std::to_string(first()));
        break;
    case SET_STOPSIZE:
        if (first() < 0) return;
        answered(SET_STOPSIZE, first() == STOPSIZE_1, "stop size " + std::to_string(first()));
        break;
    case FLOWCONTROL_SUSPEND: fSuspended = true; break;
    case FLOWCONTROL_RESUME: fSuspended = false; break;
    default: break; // SET-CONTROL's answers, NOTIFY-LINESTATE, NOTIFY-MODEMSTATE, SIGNATURE, ...: nothing to do
    }
}

void TRfc2217Client::Receive(std::string_view bytes, std::string& data, std::string& reply) {
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (fRead) {
        case TRead::Data:
            // Nothing is appended yet: the next byte tells whether this is a doubled data byte or
            // a command.
            if (b == IAC) fRead = TRead::Iac;
            else data += c;
            break;
        case TRead::Iac:
            if (b == IAC) {
                data += c;
                fRead = TRead::Data;
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                // Kept in a member because the option byte may arrive only in the next call.
                fVerb = b;
                fRead = TRead::Option;
            } else if (b == SB) {
                // The previous sub-negotiation's bytes are still in fSub and would run into this
                // one.
                fSub.clear();
                fSubTooLong = false;
                fRead = TRead::Sub;
            } else {
                fRead = TRead::Data; // NOP, GA, DM, BRK, AYT, a stray SE, ...: no data
            }
            break;
        case TRead::Option:
            OnOption(fVerb, b, reply);
            fRead = TRead::Data;
            break;
        case TRead::Sub:
            // Past the limit the bytes are still read up to IAC SE, so they do not leak into the
            // data; fSubTooLong then has the whole message ignored.
            if (b == IAC) fRead = TRead::SubIac;
            else if (fSub.size() < kMaxSubnegotiation) fSub += c;
            else fSubTooLong = true;
            break;
        case TRead::SubIac:
            if (b == IAC) { // a doubled 0xFF within the sub-negotiation
                if (fSub.size() < kMaxSubnegotiation) fSub += c;
                else fSubTooLong = true;
                fRead = TRead::Sub;
            } else if (b == SE) {
                OnSubnegotiation();
                fRead = TRead::Data;
            } else {
                // IAC and anything else ends the sub-negotiation unfinished
                // (RFC 855 leaves it to the receiver): it is dropped, and the
                // byte read as a command after IAC.
                fSub.clear();
                // Set before the nested call, which therefore reads the byte as a command. It goes
                // one level deep only, since the Iac state does not recurse. In 255 250 44 255 253
                // 0 the unfinished message is dropped and DO BINARY is still obeyed.
                fRead = TRead::Iac;
                const char again[1] = {c};
                Receive(std::string_view(again, 1), data, reply);
            }
            break;
        }
    }
}

} // namespace NetSerial
