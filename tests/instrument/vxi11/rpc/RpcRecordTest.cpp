// Record marking as a TCP stream delivers it: in any pieces, records of one
// or several fragments, and a record too long for the bound refused before
// it is kept.
#include "instrument/vxi11/rpc/RpcRecord.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <vector>

namespace {

std::string Fragment(const std::string& bytes, bool last) {
    const std::uint32_t header = htonl((last ? 0x80000000u : 0) | static_cast<std::uint32_t>(bytes.size()));
    return std::string(reinterpret_cast<const char*>(&header), 4) + bytes;
}

TEST(RpcRecordReader, TakesRecordsInWhateverPiecesTheyArrive) {
    // Three records: one fragment; three fragments (one of them empty); one
    // fragment of 40 bytes, as a null call is; then many of those.
    const std::vector<std::string> records{"first", "second, in parts", std::string(40, 'n')};
    std::string stream = Fragment(records[0], true) + Fragment("second,", false) + Fragment("", false) +
                         Fragment(" in parts", true) + Fragment(records[2], true);
    std::vector<std::string> expected = records;
    for (int i = 0; i < 1000; ++i) {
        stream += Fragment(std::string(40, static_cast<char>('a' + i % 26)), true);
        expected.push_back(std::string(40, static_cast<char>('a' + i % 26)));
    }
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{7}, std::size_t{4096},
                              std::size_t{16384}, stream.size()}) {
        SCOPED_TRACE(piece);
        TRpcRecordReader reader;
        std::vector<std::string> got;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            for (std::string& r : reader.Feed(std::string_view(stream).substr(at, piece))) got.push_back(std::move(r));
        EXPECT_FALSE(reader.Broken());
        EXPECT_EQ(got, expected);
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

TEST(RpcRecordReader, RefusesARecordPastTheBoundBeforeKeepingIt) {
    const std::size_t max = TRpcRecordReader::kMaxRecord;
    struct Case {
        const char* What;
        std::string Stream;
        std::size_t Records;
        bool Broken;
    } cases[] = {
        {"one fragment of the bound", Fragment(std::string(max, 'x'), true), 1, false},
        {"one fragment past it", Fragment(std::string(max + 1, 'x'), true).substr(0, 100), 0, true},
        {"a header claiming 2 GB", Fragment("", true).replace(0, 4, "\xff\xff\xff\xff"), 0, true},
        {"fragments adding up past it",
         Fragment(std::string(max / 2, 'x'), false) + Fragment(std::string(max / 2, 'x'), false) + Fragment("yy", true),
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TRpcRecordReader reader;
        EXPECT_EQ(reader.Feed(c.Stream).size(), c.Records);
        EXPECT_EQ(reader.Broken(), c.Broken);
        EXPECT_LE(reader.Buffered(), max);
        if (c.Broken) EXPECT_TRUE(reader.Feed(Fragment("later", true)).empty()) << "nothing after a refusal";
    }
}

} // namespace
