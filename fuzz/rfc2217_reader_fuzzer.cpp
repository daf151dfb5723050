// The RFC 2217 client on anything a server may send, cut into pieces where
// the input says. The data it keeps must be what a plain whole-stream reading
// of Telnet finds; what it answers must be well-formed commands only (option
// replies, and the settings once, after the COM port option was agreed), the
// same however the stream is cut; its state must agree with what was read.
#include "serial/net/Rfc2217Client.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace NetSerial;
using namespace NetSerial::Telnet;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "rfc2217 reader: %s\n", what);
    std::abort();
}

// The data of a Telnet stream read whole: IAC IAC is 0xFF, IAC SB ... IAC SE
// is dropped (an IAC inside followed by anything but IAC or SE ends it, and
// that byte is read again as a command), IAC verb option is dropped, IAC and
// any other byte is dropped; an unfinished command at the end is no data.
std::string DataOf(const std::string& s) {
    std::string data;
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < s.size()) {
        if (at(i) != IAC) {
            data += s[i++];
            continue;
        }
        if (i + 1 >= s.size()) break;
    command:
        const unsigned char c = at(i + 1);
        if (c == IAC) {
            data += s[i + 1];
            i += 2;
        } else if (c == WILL || c == WONT || c == DO || c == DONT) {
            i += 3;
        } else if (c == SB) {
            std::size_t k = i + 2;
            for (;;) {
                if (k >= s.size()) return data;
                if (at(k) != IAC) {
                    ++k;
                    continue;
                }
                if (k + 1 >= s.size()) return data;
                if (at(k + 1) == IAC) {
                    k += 2;
                } else if (at(k + 1) == SE) {
                    i = k + 2;
                    break;
                } else {
                    i = k; // IAC x: x is a command
                    goto command;
                }
            }
        } else {
            i += 2;
        }
    }
    return data;
}

// The replies must be a sequence of IAC verb option (a verb of ours) and
// IAC SB COM-PORT-OPTION command value IAC SE with 0xFF doubled in the value.
std::size_t CheckReplies(const std::string& r) {
    std::size_t i = 0, settings = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(r[k]); };
    while (i < r.size()) {
        if (i + 2 >= r.size() || at(i) != IAC) Fail("a reply that is no command");
        const unsigned char verb = at(i + 1);
        if (verb == WILL || verb == WONT || verb == DO || verb == DONT) {
            const unsigned char option = at(i + 2);
            const bool ours = option == BINARY || option == SGA || option == COM_PORT_OPTION;
            if (verb == WILL && !ours) Fail("WILL of an option we do not offer");
            if (verb == DO && option != BINARY && option != SGA) Fail("DO of an option we do not ask for");
            i += 3;
            continue;
        }
        if (verb != SB || at(i + 2) != COM_PORT_OPTION) Fail("a reply that is no option or COM port command");
        std::size_t k = i + 3;
        for (;;) {
            if (k + 1 >= r.size()) Fail("an unfinished sub-negotiation in a reply");
            if (at(k) == IAC && at(k + 1) == IAC) {
                k += 2;
            } else if (at(k) == IAC && at(k + 1) == SE) {
                break;
            } else if (at(k) == IAC) {
                Fail("a lone IAC in a reply's sub-negotiation");
            } else {
                ++k;
            }
        }
        ++settings;
        i = k + 2;
    }
    if (settings != 0 && settings != 7) Fail("settings sent but not once, all seven");
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    std::vector<std::size_t> cuts;
    const std::size_t pieces = input.ConsumeIntegralInRange<std::size_t>(0, 8);
    for (std::size_t i = 0; i < pieces; ++i) cuts.push_back(input.ConsumeIntegralInRange<std::size_t>(0, 64));
    const std::string stream = input.ConsumeRemainingBytesAsString();

    TRfc2217Client whole(9600), cut(9600);
    whole.Start();
    cut.Start();
    std::string wholeData, wholeReply, cutData, cutReply;
    whole.Receive(stream, wholeData, wholeReply);
    std::size_t at = 0;
    for (std::size_t n : cuts) {
        if (at >= stream.size()) break;
        const std::size_t len = std::min(n, stream.size() - at);
        cut.Receive(std::string_view(stream).substr(at, len), cutData, cutReply);
        at += len;
    }
    cut.Receive(std::string_view(stream).substr(std::min(at, stream.size())), cutData, cutReply);

    if (wholeData != cutData || wholeReply != cutReply) Fail("the stream cut into pieces reads otherwise");
    if (wholeData != DataOf(stream)) Fail("the data differs from a whole-stream reading");
    const bool settingsSent = CheckReplies(wholeReply) == 7;
    // Answers count only for settings that were sent, which happens on the
    // server's agreement to the COM port option.
    if ((whole.LineSet() || !whole.LineMismatch().empty()) && !settingsSent)
        Fail("the line counted as answered without the settings sent");
    if (whole.ComPortAgreed() && !settingsSent) Fail("the COM port option agreed and no settings sent");
    if (!TRfc2217Client::Encode(wholeData).empty() && DataOf(TRfc2217Client::Encode(wholeData)) != wholeData)
        Fail("encoded data does not read back");
    return 0;
}
