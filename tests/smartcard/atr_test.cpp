// The answer to reset: its parts, and the memory cards told by their historical bytes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/smartcard_atr.h"
#include "platform/smartcard_pcsc.h"
#include "sim/smartcard_sim.h"

namespace halvex {
namespace {

using Bytes = std::vector<uint8_t>;

// Validity and card type are separate expectations: an answer can be well formed and still belong
// to no known memory card, but each invalid row expects MemoryCard::None.
struct AtrCase {
    const char* what;
    Bytes atr;
    bool valid;
    MemoryCard card;
};

// The low half of the second byte counts the historical bytes, so 0x04 promises four, and a byte
// fewer or more makes the answer invalid. The card is told by exactly those four bytes; a fifth
// one is valid but matches nothing. Offering T=1 calls for a check byte, the XOR of everything
// after the first byte: 84^80^01^92^23^10^91 = 35, which is why a final 0x36 fails. In the last
// row 0xF0 announces four interface bytes and one is there.
const AtrCase kAtrCases[] = {
    {"SLE4442 as readers report it", {0x3B, 0x04, 0xA2, 0x13, 0x10, 0x91}, true, MemoryCard::Sle4442},
    {"SLE4428 as readers report it", {0x3B, 0x04, 0x92, 0x23, 0x10, 0x91}, true, MemoryCard::Sle4428},
    {"inverse convention", {0x3F, 0x04, 0xA2, 0x13, 0x10, 0x91}, true, MemoryCard::Sle4442},
    {"interface byte TB1 in front", {0x3B, 0x24, 0x00, 0xA2, 0x13, 0x10, 0x91}, true, MemoryCard::Sle4442},
    {"T=0 and T=1 offered, with check byte",
     {0x3B, 0x84, 0x80, 0x01, 0x92, 0x23, 0x10, 0x91, 0x35},
     true,
     MemoryCard::Sle4428},
    {"check byte wrong", {0x3B, 0x84, 0x80, 0x01, 0x92, 0x23, 0x10, 0x91, 0x36}, false, MemoryCard::None},
    {"check byte missing", {0x3B, 0x84, 0x80, 0x01, 0x92, 0x23, 0x10, 0x91}, false, MemoryCard::None},
    {"the answer bytes among other historical bytes",
     {0x3B, 0x05, 0xA2, 0x13, 0x10, 0x91, 0x00},
     true,
     MemoryCard::None},
    {"one answer byte differs", {0x3B, 0x04, 0xA2, 0x13, 0x10, 0x90}, true, MemoryCard::None},
    {"cut short", {0x3B, 0x04, 0xA2, 0x13, 0x10}, false, MemoryCard::None},
    {"a byte too many", {0x3B, 0x04, 0xA2, 0x13, 0x10, 0x91, 0x00}, false, MemoryCard::None},
    {"unknown convention byte", {0x3C, 0x04, 0xA2, 0x13, 0x10, 0x91}, false, MemoryCard::None},
    {"empty", {}, false, MemoryCard::None},
    {"interface bytes run past the end", {0x3B, 0xF0, 0x11}, false, MemoryCard::None},
};

TEST(Atr, MemoryCardsAreKnownByTheirHistoricalBytes) {
    for (const AtrCase& c : kAtrCases) {
        // Names the failing row in the test output, since all rows share the same two checks.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseAtr(c.atr).valid, c.valid);
        EXPECT_EQ(MemoryCardFromAtr(c.atr), c.card);
    }
}

TEST(Atr, PartsOfACpuCardAnswer) {
    auto cpu = SimChipAtr(SimChip::Cpu);
    AtrParts parts = ParseAtr(cpu);
    ASSERT_TRUE(parts.valid);
    // A bit mask in which bit n stands for protocol T=n, so 0x1 | 0x2 gives 0x3.
    EXPECT_EQ(parts.protocols, 0x3);  // T=0 and T=1
    EXPECT_TRUE(parts.hasCheckByte);
    EXPECT_EQ(parts.historical.size(), 15u);
    EXPECT_EQ(parts.historical.front(), 0x80);
    // Fifteen historical bytes cannot equal the four of a memory card, so a CPU card is not
    // mistaken for one.
    EXPECT_EQ(MemoryCardFromAtr(cpu), MemoryCard::None);

    // The front looks like a proper answer, 0x3B and then 0x0F for fifteen historical bytes, but
    // the whole is one byte larger than kMaxAtrSize and must be refused.
    Bytes longest(kMaxAtrSize + 1, 0x00);
    longest[0] = 0x3B;
    longest[1] = 0x0F;
    EXPECT_FALSE(ParseAtr(longest).valid);
}

TEST(Atr, SimulatedChipsAnswerAsTheRealCards) {
    // The simulated answers go through the same recognition as the table above, so a change to
    // either side that breaks the match shows up here.
    EXPECT_EQ(MemoryCardFromAtr(SimChipAtr(SimChip::Sle4442)), MemoryCard::Sle4442);
    EXPECT_EQ(MemoryCardFromAtr(SimChipAtr(SimChip::Sle4428)), MemoryCard::Sle4428);
    EXPECT_TRUE(SimChipAtr(SimChip::None).empty());
}

TEST(PcscReaderChoice, PartOfTheNameInAnyCasePicksTheReader) {
    const std::vector<std::string> readers{"ACME Contact 00 00", "Virtual PCD 00 00", "Virtual PCD 00 01"};
    struct Case {
        const char* part;
        const char* picked;
    };
    // The order of the reader list decides between several matches: "virtual" fits two names and
    // gets the earlier one. The whole part must occur in a name, so "contactless" does not match
    // "Contact".
    const Case cases[] = {
        {"", "ACME Contact 00 00"},        // the first reader
        {"virtual", "Virtual PCD 00 00"},  // the first that matches
        {"PCD 00 01", "Virtual PCD 00 01"},
        {"contactless", ""},  // none: the reader does not open
    };
    for (const Case& c : cases) EXPECT_EQ(PickReader(readers, c.part), c.picked) << c.part;
    EXPECT_EQ(PickReader({}, ""), "");
}

}  // namespace
}  // namespace halvex
