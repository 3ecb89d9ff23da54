#include "core/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/ReadableText.h"

namespace kestrova {
namespace {

// Offsets and counts come from files: any of them, however large, reads nothing past the end,
// and sums that would wrap round in 64 bits are refused, not taken for small ones.
TEST(ByteReader, NoOffsetOrCountReadsPastTheEnd) {
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78, 0x9A};
    ByteReader big(bytes);
    EXPECT_EQ(big.Number(0, 2), 0x1234u);
    EXPECT_EQ(big.Number(1, 4), 0x3456789Au);
    EXPECT_EQ(ByteReader(bytes, ByteOrder::Little).Number(0, 2), 0x3412u);
    for (const auto& [at, count] : {std::pair<uint64_t, unsigned>{4, 2},
                                    {5, 1},
                                    {UINT64_MAX, 1},
                                    {UINT64_MAX - 1, 4},
                                    {0, 9},
                                    {0, 0}}) {
        EXPECT_FALSE(big.Number(at, count)) << at << " " << count;
    }
    EXPECT_EQ(big.Bytes(2, UINT64_MAX), nullptr);
    EXPECT_EQ(big.Bytes(UINT64_MAX, 0), nullptr);
    EXPECT_NE(big.Bytes(5, 0), nullptr);  // the end itself, empty
    EXPECT_EQ(big.Part(3, UINT64_MAX).Size(), 2u);
    EXPECT_EQ(big.Part(9, 1).Size(), 0u);

    // The cursor moves only on reads that succeed.
    EXPECT_EQ(big.NextNumber(4), 0x12345678u);
    EXPECT_FALSE(big.NextNumber(2));
    EXPECT_EQ(big.Position(), 4u);
    EXPECT_FALSE(big.Skip(UINT64_MAX));
    EXPECT_EQ(big.NextByte(), 0x9A);
    EXPECT_EQ(big.NextByte(), -1);
}

// Messages that quote outside text show its control characters escaped and stop at a length.
TEST(ReadableText, MessagesFromOutsideTextAreEscapedAndCut) {
    EXPECT_EQ(ReadableMessage("a\x1b[2Jb\n\x7f"), "a\\x1B[2Jb\\x0A\\x7F");
    const std::string long_text = std::string(kLongestMessage - 1, 'w') + "\xC3\xA9tail";
    const std::string cut = ReadableMessage(long_text);
    EXPECT_EQ(cut, std::string(kLongestMessage - 1, 'w') + "...");  // not inside the é
    EXPECT_EQ(ReadableMessage("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(ReadableMessage("no supported brands.\n"), "no supported brands.");
}

}  // namespace
}  // namespace kestrova
