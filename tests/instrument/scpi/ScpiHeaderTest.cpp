// Reading a command's program header into its mnemonics, numeric suffixes,
// query mark and common-command star, or the error that refuses its spelling;
// what a header names is the command table's, tested with the instrument.
#include "instrument/scpi/ScpiHeader.h"
#include "tests/support/EscapedBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The header as one line: "*" or ":" before it, "#<suffix>" after a
// numbered mnemonic, then "?" and the parameters' text in brackets; or the
// error code.
std::string Render(const TScpiHeader& h) {
    if (h.ErrorCode != ScpiErrors::kNoError) return std::to_string(h.ErrorCode);
    std::string out = h.Common ? "*" : h.Absolute ? ":" : "";
    for (std::size_t k = 0; k < h.Mnemonics.size(); ++k) {
        if (k > 0) out += ':';
        out += h.Mnemonics[k].Name;
        if (h.Mnemonics[k].HasSuffix) out += '#' + std::to_string(h.Mnemonics[k].Suffix);
    }
    return out + (h.Query ? "?" : "") + "[" + std::string(h.Parameters) + "]";
}

struct Case {
    std::string Unit;
    std::string Header;
};

void PrintTo(const Case& c, std::ostream* os) { *os << EscapedBytes(c.Unit); }

class ScpiHeaders : public ::testing::TestWithParam<Case> {};

TEST_P(ScpiHeaders, ReadAsWritten) { EXPECT_EQ(Render(ReadScpiHeader(GetParam().Unit)), GetParam().Header); }

INSTANTIATE_TEST_SUITE_P(
    Forms, ScpiHeaders,
    ::testing::Values(Case{"SOUR1:freq:Cw? MAX", "SOUR#1:FREQ:CW?[ MAX]"}, Case{":freq 5", ":FREQ[ 5]"},
                      Case{"*idn?", "*IDN?[]"}, Case{"*RST\t1", "*RST[\t1]"}, Case{"FREQ ?", "FREQ[ ?]"},
                      // Only the trailing digits are the suffix; leading zeros read as its value.
                      Case{"A1B_2:C", "A1B_#2:C[]"}, Case{"OUTP0012", "OUTP#12[]"},
                      Case{"S123456789", "S#123456789[]"}, Case{"S1234567890", "S#-1[]"},
                      // Twelve characters, suffix included, is the longest mnemonic.
                      Case{"FREQUENCY123", "FREQUENCY#123[]"}, Case{"*ABCDEFGHIJKL", "*ABCDEFGHIJKL[]"}));

INSTANTIATE_TEST_SUITE_P(
    Refused, ScpiHeaders,
    ::testing::Values(Case{"", "-102"}, Case{":", "-102"}, Case{"::FREQ", "-102"}, Case{"FREQ:", "-102"},
                      Case{"1FREQ", "-102"}, Case{"FREQ:?", "-102"}, Case{"*", "-102"}, Case{"*1", "-102"},
                      Case{":*IDN?", "-102"}, Case{"FREQUENCY1234", "-112"}, Case{"*ABCDEFGHIJKLM", "-112"},
                      Case{"*IDN1", "-111"}, Case{"FREQ?X", "-111"}, Case{"FREQ??", "-111"},
                      Case{"FREQ,5", "-111"}, Case{"*OPC;", "-111"}));

} // namespace
