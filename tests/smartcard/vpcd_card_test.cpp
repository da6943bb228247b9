// The card side of the vpcd protocol: length-framed messages in pieces of any size, the
// control messages, APDUs, and the address of the reader driver.
#include <gtest/gtest.h>

#include <vector>

#include "sim/smartcard_sim.h"
#include "sim/vpcd_card.h"

namespace halvex {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kAtr{0x3B, 0x04, 0xA2, 0x13, 0x10, 0x91};
// The same six bytes behind their length, 0x0006, high byte first.
const Bytes kAtrFrame{0x00, 0x06, 0x3B, 0x04, 0xA2, 0x13, 0x10, 0x91};

// The output is all replies joined together, and the power state is the one after the last input
// byte.
struct FramingCase {
    const char* what;
    Bytes in;
    Bytes out;
    bool powered;
};

// A message of one byte is a control message; the longer one here is an APDU and gets the status
// 6D 00, framed with its length 2. Power on, power off, reset and unknown control bytes produce no
// reply. Neither the ATR nor the APDU reply depends on power. An empty message is skipped and the
// one behind it is still answered. The unfinished row promises five bytes and brings two, so
// nothing comes out yet.
const FramingCase kFramingCases[] = {
    {"get ATR", {0x00, 0x01, 0x04}, kAtrFrame, false},
    {"power on", {0x00, 0x01, 0x01}, {}, true},
    {"power on, then off", {0x00, 0x01, 0x01, 0x00, 0x01, 0x00}, {}, false},
    {"reset powers the card", {0x00, 0x01, 0x02}, {}, true},
    {"reset, then get ATR in one piece", {0x00, 0x01, 0x02, 0x00, 0x01, 0x04}, kAtrFrame, true},
    {"a command APDU", {0x00, 0x05, 0x00, 0xA4, 0x04, 0x00, 0x00}, {0x00, 0x02, 0x6D, 0x00}, false},
    {"an unknown control byte", {0x00, 0x01, 0x03}, {}, false},
    {"an empty message", {0x00, 0x00, 0x00, 0x01, 0x04}, kAtrFrame, false},
    {"an unfinished message waits", {0x00, 0x05, 0x00, 0xA4}, {}, false},
};

TEST(VpcdCard, AnswersEachWholeMessage) {
    for (const FramingCase& c : kFramingCases) {
        SCOPED_TRACE(c.what);
        VpcdCard whole(kAtr);
        EXPECT_EQ(whole.Receive(c.in), c.out);
        EXPECT_EQ(whole.Powered(), c.powered);
        // The same bytes one at a time: the stream may split a message anywhere.
        VpcdCard bytewise(kAtr);
        // A call returns bytes only when its input completes a message that has a reply, so the
        // pieces are joined before they are compared with the whole run.
        Bytes out;
        for (uint8_t b : c.in) {
            Bytes part = bytewise.Receive(Bytes{b});
            out.insert(out.end(), part.begin(), part.end());
        }
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(bytewise.Powered(), c.powered);
    }
}

TEST(VpcdCard, LongMessagesCarryTheirLengthBigEndian) {
    Bytes apdu(300, 0x11);
    Bytes framed = VpcdFrame(apdu);
    // 300 bytes of APDU plus the two length bytes. 300 is 0x012C, which gives 0x01 and then 0x2C.
    ASSERT_EQ(framed.size(), 302u);
    EXPECT_EQ(framed[0], 0x01);
    EXPECT_EQ(framed[1], 0x2C);
    auto cpu = SimChipAtr(SimChip::Cpu);
    VpcdCard card(Bytes(cpu.begin(), cpu.end()));
    EXPECT_EQ(card.Receive(framed), (Bytes{0x00, 0x02, 0x6D, 0x00}));
    // One message, not several: a reader that swapped the length bytes would wait for 0x2C01 bytes
    // and give no reply.
    EXPECT_EQ(card.MessagesTaken(), 1u);
    // The length field has 16 bits, so 0xFFFF is the largest size it can hold. One byte more gives
    // an empty frame instead of a length that wrapped to 0.
    EXPECT_TRUE(VpcdFrame(Bytes(0x10000, 0)).empty());
}

TEST(VpcdCard, AddressIsAPortWithAnOptionalHost) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"35963", true, "127.0.0.1", 35963},
        {"localhost:35963", true, "localhost", 35963},
        {"[::1]:4000", true, "::1", 4000},
        {"10.0.0.2:1", true, "10.0.0.2", 1},
        {"0", false, "", 0},
        {"65536", false, "", 0},
        {"12x", false, "", 0},
        {"host:", false, "", 0},
        {":35963", false, "", 0},
        {"[::1]", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VpcdAddress address;
        std::string error;
        // Stops the test on a mismatch, because the checks below rely on knowing whether the
        // address or the error was filled in.
        ASSERT_EQ(ParseVpcdAddress(c.text, &address, &error), c.ok);
        if (c.ok) {
            EXPECT_EQ(address.host, c.host);
            EXPECT_EQ(address.port, c.port);
        } else {
            // The error text has to name the option, so that the user can tell which argument was
            // wrong.
            EXPECT_NE(error.find("--vpcd"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace halvex
