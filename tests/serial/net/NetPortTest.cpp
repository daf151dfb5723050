// The network ports' system-free parts: the port names, and the RFC 2217
// client fed byte for byte with what servers send (ser2net's and sredird's
// openings as they came off the wire), checked for what it answers and for
// the data it keeps.
#include "serial/net/NetPortName.h"
#include "serial/net/Rfc2217Client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace NetSerial;
using namespace NetSerial::Telnet;

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

std::string Hex(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The settings as the client sends them for 9600 baud: SET-BAUDRATE,
// SET-DATASIZE 8, SET-PARITY NONE, SET-STOPSIZE 1, SET-CONTROL no flow
// control, DTR off, RTS off.
const std::string kSettings9600 =
    Bytes({IAC, SB, 44, 1, 0x00, 0x00, 0x25, 0x80, IAC, SE}) + Bytes({IAC, SB, 44, 2, 8, IAC, SE}) +
    Bytes({IAC, SB, 44, 3, 1, IAC, SE}) + Bytes({IAC, SB, 44, 4, 1, IAC, SE}) + Bytes({IAC, SB, 44, 5, 1, IAC, SE}) +
    Bytes({IAC, SB, 44, 5, 9, IAC, SE}) + Bytes({IAC, SB, 44, 5, 12, IAC, SE});

// ser2net 4.3 (telnet(rfc2217) accepter) after the client's opening.
const std::string kSer2netOpening = Bytes({IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1, IAC, DO, 0, IAC, WILL, 0,
                                           IAC, DO, 44, IAC, SB, 44, 107, 0, IAC, SE, IAC, DO, 3});
// Its answers to the settings: SET-CONTROL answered once, DTR and RTS off not at all.
const std::string kSer2netAnswers = Bytes({IAC, SB, 44, 101, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, 44, 102, 8, IAC, SE,
                                           IAC, SB, 44, 103, 1, IAC, SE, IAC, SB, 44, 104, 1, IAC, SE,
                                           IAC, SB, 44, 105, 1, IAC, SE});
// sredird 2.2 (behind socat): its own offers first, NOTIFY-MODEMSTATE among them.
const std::string kSredirdOpening =
    Bytes({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3, IAC, DO, 44, IAC, SB, 44, 107, 0x77, IAC, SE,
           IAC, SB, 44, 107, 7, IAC, SE, IAC, SB, 44, 107, 0, IAC, SE});
// Its baud rate answer carries four more bytes.
const std::string kSredirdAnswers =
    Bytes({IAC, SB, 44, 101, 0, 0, 0x25, 0x80, 0, 0, 0, 0, IAC, SE, IAC, SB, 44, 102, 8, IAC, SE, IAC, SB, 44, 103, 1,
           IAC, SE, IAC, SB, 44, 104, 1, IAC, SE, IAC, SB, 44, 105, 1, IAC, SE, IAC, SB, 44, 105, 1, IAC, SE});

TEST(Rfc2217Client, OpensWithItsThreeOptions) {
    TRfc2217Client client(9600);
    EXPECT_EQ(Hex(client.Start()), Hex(Bytes({IAC, WILL, 44, IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3})));
    EXPECT_EQ(client.Start(), "") << "options already asked for are not asked again";
    EXPECT_FALSE(client.ComPortAgreed());
}

struct ServerCase {
    const char* name;
    std::string opening, answers, reply;
};

TEST(Rfc2217Client, SetsTheLineWithRealServers) {
    const std::vector<ServerCase> cases = {
        // ECHO offered is refused; every answer to our own request is taken silently.
        {"ser2net", kSer2netOpening, kSer2netAnswers, Bytes({IAC, DONT, 1}) + kSettings9600},
        {"sredird", kSredirdOpening, kSredirdAnswers, Bytes({IAC, DONT, 1}) + kSettings9600},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRfc2217Client client(9600);
        client.Start();
        std::string data, reply;
        client.Receive(c.opening, data, reply);
        EXPECT_EQ(Hex(reply), Hex(c.reply));
        EXPECT_EQ(data, "");
        EXPECT_TRUE(client.ComPortAgreed());
        EXPECT_FALSE(client.LineSet());
        reply.clear();
        client.Receive(c.answers, data, reply);
        EXPECT_TRUE(client.LineSet());
        EXPECT_EQ(client.LineMismatch(), "");
        EXPECT_EQ(Hex(reply), "") << "answers are not answered";
        // The same opening again changes nothing: only the refusal is repeated.
        client.Receive(c.opening, data, reply);
        EXPECT_EQ(Hex(reply), Hex(Bytes({IAC, DONT, 1})));
    }
}

TEST(Rfc2217Client, RefusesEveryOtherOptionOnce) {
    TRfc2217Client client(9600);
    client.Start();
    std::string data, reply;
    // TERMINAL-TYPE, ECHO, NAWS asked of us; STATUS and ECHO offered.
    client.Receive(Bytes({IAC, DO, 24, IAC, DO, 1, IAC, DO, 31, IAC, WILL, 5, IAC, WILL, 1}), data, reply);
    EXPECT_EQ(Hex(reply), Hex(Bytes({IAC, WONT, 24, IAC, WONT, 1, IAC, WONT, 31, IAC, DONT, 5, IAC, DONT, 1})));
    // An option the server turns off after it was on is acknowledged once.
    reply.clear();
    client.Receive(Bytes({IAC, WILL, 0, IAC, WONT, 0, IAC, WONT, 0}), data, reply);
    EXPECT_EQ(Hex(reply), Hex(Bytes({IAC, DONT, 0})));
}

TEST(Rfc2217Client, AServerThatRefusesTheComPortOptionIsSeen) {
    TRfc2217Client client(9600);
    client.Start();
    std::string data, reply;
    client.Receive(Bytes({IAC, DONT, 44, IAC, DO, 0}), data, reply);
    EXPECT_TRUE(client.ComPortRefused());
    EXPECT_FALSE(client.ComPortAgreed());
    EXPECT_EQ(reply, "") << "no settings for a server that will not take them";
}

TEST(Rfc2217Client, AnswersWithOtherValuesAreMismatches) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Bytes({IAC, SB, 44, 101, 0, 0, 0x4B, 0x00, IAC, SE}), "19200 baud"},
        {Bytes({IAC, SB, 44, 102, 7, IAC, SE}), "data size 7"},
        {Bytes({IAC, SB, 44, 103, 3, IAC, SE}), "parity 3"},
        {Bytes({IAC, SB, 44, 104, 2, IAC, SE}), "stop size 2"},
    };
    for (const auto& [answer, words] : cases) {
        TRfc2217Client client(9600);
        client.Start();
        std::string data, reply;
        client.Receive(Bytes({IAC, DO, 44}) + answer, data, reply);
        EXPECT_EQ(client.LineMismatch(), words);
    }
}

TEST(Rfc2217Client, KeepsOnlyTheDataSplitAnywhere) {
    // Data around a doubled 0xFF, a NOP, a NOTIFY-LINESTATE with a doubled
    // 0xFF inside, a GA, an option, and a sub-negotiation for another option.
    const std::string stream = "ab" + Bytes({IAC, IAC}) + "c" + Bytes({IAC, 241}) + "d" +
                               Bytes({IAC, SB, 44, 106, IAC, IAC, IAC, SE}) + "e" + Bytes({IAC, 249, IAC, WILL, 3}) +
                               Bytes({IAC, SB, 24, 1, IAC, SE}) + "f";
    const std::string expected = "ab\xFF" "cdef";
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        TRfc2217Client client(9600);
        client.Start();
        std::string data, reply;
        client.Receive(std::string_view(stream).substr(0, split), data, reply);
        client.Receive(std::string_view(stream).substr(split), data, reply);
        EXPECT_EQ(Hex(data), Hex(expected)) << "split at " << split;
    }
    // One byte at a time.
    TRfc2217Client client(9600);
    std::string data, reply;
    for (char c : stream) client.Receive(std::string_view(&c, 1), data, reply);
    EXPECT_EQ(Hex(data), Hex(expected));
}

TEST(Rfc2217Client, AnOverlongSubnegotiationIsDroppedAndTheStreamGoesOn) {
    TRfc2217Client client(9600);
    client.Start();
    std::string data, reply;
    client.Receive(Bytes({IAC, DO, 44}), data, reply);
    // A baud rate answer buried in an overlong sub-negotiation is not read.
    const std::string longSub = Bytes({IAC, SB, 44, 101}) + std::string(TRfc2217Client::kMaxSubnegotiation * 4, 'x') +
                                Bytes({IAC, SE});
    client.Receive(longSub + "z", data, reply);
    EXPECT_EQ(data, "z");
    EXPECT_EQ(client.LineMismatch(), "");
    // An unfinished sub-negotiation cut by another command: the command counts.
    client.Receive(Bytes({IAC, SB, 44, 102, 8, IAC, WILL, 0}) + "y", data, reply);
    EXPECT_EQ(data, "zy");
}

TEST(Rfc2217Client, AQuestionOfTheBaudRateIsCountedApartFromTheSetting) {
    TRfc2217Client client(9600);
    client.Start();
    std::string data, reply;
    client.Receive(Bytes({IAC, DO, 44}), data, reply);
    EXPECT_EQ(Hex(client.AskBaudRate()), Hex(Bytes({IAC, SB, 44, 1, 0, 0, 0, 0, IAC, SE})));
    const std::string at9600 = Bytes({IAC, SB, 44, 101, 0, 0, 0x25, 0x80, IAC, SE});
    const std::string at19200 = Bytes({IAC, SB, 44, 101, 0, 0, 0x4B, 0x00, IAC, SE});
    client.Receive(at9600, data, reply);
    EXPECT_EQ(client.BaudRateAnswers(), 1u);
    // The question's answer reports the line as it is, not a refused setting.
    client.Receive(at19200, data, reply);
    EXPECT_EQ(client.BaudRateAnswers(), 2u);
    EXPECT_EQ(client.LineMismatch(), "");
}

TEST(Rfc2217Client, FlowControlSuspendAndResume) {
    TRfc2217Client client(9600);
    std::string data, reply;
    client.Receive(Bytes({IAC, SB, 44, 108, IAC, SE}), data, reply);
    EXPECT_TRUE(client.Suspended());
    client.Receive(Bytes({IAC, SB, 44, 109, IAC, SE}), data, reply);
    EXPECT_FALSE(client.Suspended());
}

TEST(Rfc2217Client, EncodeDoublesEvery0xFFAndNothingElse) {
    EXPECT_EQ(TRfc2217Client::Encode("1000\r"), "1000\r") << "no NUL after the carriage return";
    EXPECT_EQ(Hex(TRfc2217Client::Encode(Bytes({0xFF, 0x00, 0xFF, 0xFF}))), "FF FF 00 FF FF FF FF");
    // A baud rate with 0xFF in it is doubled in its sub-negotiation.
    TRfc2217Client client(0x0001FF00);
    client.Start();
    std::string data, reply;
    client.Receive(Bytes({IAC, DO, 44}), data, reply);
    EXPECT_EQ(Hex(reply.substr(0, 11)), Hex(Bytes({IAC, SB, 44, 1, 0x00, 0x01, 0xFF, 0xFF, 0x00, IAC, SE})));
}

TEST(NetPortName, NamesAndMistakes) {
    struct Case {
        const char* text;
        bool network;
        bool valid;
        TProtocol protocol;
        const char* host;
        const char* service;
        bool bracketed;
    };
    const std::vector<Case> cases = {
        {"/dev/ttyUSB0", false, false, TProtocol::Raw, "", "", false},
        {"COM3", false, false, TProtocol::Raw, "", "", false},
        {"rfc2217:/host:1", false, false, TProtocol::Raw, "", "", false},
        {"rfc2217://lab-board.example:2217", true, true, TProtocol::Rfc2217, "lab-board.example", "2217", false},
        {"RFC2217://10.0.0.7:4001", true, true, TProtocol::Rfc2217, "10.0.0.7", "4001", false},
        {"socket://127.0.0.1:7000", true, true, TProtocol::Raw, "127.0.0.1", "7000", false},
        {"socket://[::1]:65535", true, true, TProtocol::Raw, "::1", "65535", true},
        {"rfc2217://[fe80::1%eth0]:1", true, true, TProtocol::Rfc2217, "fe80::1%eth0", "1", true},
        {"rfc2217://host:007", true, true, TProtocol::Rfc2217, "host", "7", false},
        {"rfc2217://", true, false, TProtocol::Rfc2217, "", "", false},
        {"rfc2217://host", true, false, TProtocol::Rfc2217, "", "", false},
        {"rfc2217://host:", true, false, TProtocol::Rfc2217, "", "", false},
        {"rfc2217://:2217", true, false, TProtocol::Rfc2217, "", "", false},
        {"rfc2217://host:0", true, false, TProtocol::Rfc2217, "", "", false},
        {"rfc2217://host:65536", true, false, TProtocol::Rfc2217, "", "", false},
        {"rfc2217://host:22x", true, false, TProtocol::Rfc2217, "", "", false},
        {"rfc2217://host:2217/", true, false, TProtocol::Rfc2217, "", "", false},
        {"rfc2217://host:2217?logging=debug", true, false, TProtocol::Rfc2217, "", "", false},
        {"socket://::1:7000", true, false, TProtocol::Raw, "", "", false},
        {"socket://[::1:7000", true, false, TProtocol::Raw, "", "", false},
        {"socket://[::1]7000", true, false, TProtocol::Raw, "", "", false},
        {"socket://[host]:7000", true, false, TProtocol::Raw, "", "", false},
        {"socket://a b:7000", true, false, TProtocol::Raw, "", "", false},
        {"socket://$(reboot):7000", true, false, TProtocol::Raw, "", "", false},
        {"socket://-oProxy:7000", true, false, TProtocol::Raw, "", "", false},
        {"socket://user@host:7000", true, false, TProtocol::Raw, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TParsedPortName p = ParsePortName(c.text);
        EXPECT_EQ(p.IsNetwork, c.network);
        EXPECT_EQ(p.Name.has_value(), c.valid);
        if (c.network && !c.valid) {
            EXPECT_FALSE(p.Error.empty());
        }
        if (!p.Name) continue;
        EXPECT_EQ(p.Name->Protocol, c.protocol);
        EXPECT_EQ(p.Name->Host, c.host);
        EXPECT_EQ(p.Name->Service, c.service);
        EXPECT_EQ(p.Name->Bracketed, c.bracketed);
    }
}

} // namespace
