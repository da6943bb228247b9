#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/exchange_fixture.h"

namespace halvex {
namespace {

using test::ExchangeTest;

class Readers : public ExchangeTest {
protected:
    // Runs one exchange that gets reply as its answer.
    void Answer(const std::vector<uint8_t>& reply, Result expected = kOk) {
        m_device->QueueBytes(reply);
        ASSERT_EQ(m_cmd.DoCommand("Qv"), expected);
    }
};

TEST_F(Readers, DataValueByWidthLeastSignificantFirst) {
    struct Case {
        std::vector<uint8_t> reply;
        int32_t value;
    };
    const Case cases[] = {
        {{2, 1, 0, 0, 0, 0x85, 0x77}, 0x85},
        {{2, 2, 0, 0, 0, 0x34, 0x12, 0x77}, 0x1234},
        {{3, 3, 0, 0, 0, 0x01, 0x02, 0x03, 0x77}, 0x030201},
        {{2, 4, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0x77}, 0x12345678},
        {{2, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{0xFF, 2, 9, 9, 9, 0x00, 0x80}, 0x8000},  // any class other than 0 and 1 is data
        {{2, 0, 0, 0, 0, 0x11, 0x22}, 0},          // widths outside 1 to 4 give 0
        {{2, 5, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55}, 0},
        {{2, 0xFF, 0, 0, 0, 0x11}, 0},
    };
    for (const Case& c : cases) {
        Answer(c.reply);
        int32_t stored = 12345;
        EXPECT_EQ(m_cmd.GetResponseValue(&stored), c.value);
        EXPECT_EQ(stored, c.value);
        EXPECT_EQ(m_cmd.GetResponseValue(nullptr), c.value);
        EXPECT_EQ(m_cmd.GetResponseFloat(), 0.0) << "no float in a data reply";
    }
}

TEST_F(Readers, TextNumbers) {
    struct Case {
        const char* text;
        int32_t value;
        double real;
    };
    const Case cases[] = {
        {"1234", 1234, 1234.0}, {"  -42 mm", -42, -42.0}, {"+17", 17, 17.0},
        {"3.25V", 3, 3.25},     {"-0.5", 0, -0.5},        {"abc", 0, 0.0},
        {"", 0, 0.0},           {"12,34", 12, 12.0},      {"0x1F", 0, 0.0},  // decimal only
        {"INFO 3", 0, 0.0},     {"NAN", 0, 0.0},          {".5", 0, 0.5},
        {"1e3x", 1, 1000.0},    {"2e", 2, 2.0},           {"-.", 0, 0.0},
    };
    for (const Case& c : cases) {
        Answer(ExchangeTest::TextReply(c.text));
        int32_t v = 99;
        double d = 99.0;
        EXPECT_EQ(m_cmd.GetResponseValue(&v), c.value) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_DOUBLE_EQ(m_cmd.GetResponseFloat(&d), c.real) << c.text;
        EXPECT_DOUBLE_EQ(d, c.real) << c.text;
    }
}

TEST_F(Readers, TextIsCopiedOnlyFromTextReplies) {
    Answer(ExchangeTest::TextReply("G250 V1.2.3"));
    EXPECT_EQ(ResponseText(), "G250 V1.2.3");

    Answer({2, 1, 0, 0, 0, 'A', 'B', 0});
    char dst[512];
    std::strcpy(dst, "untouched");
    m_cmd.GetResponseText(dst);
    EXPECT_STREQ(dst, "untouched");
    m_cmd.GetResponseText(nullptr);  // nothing to copy into
}

TEST_F(Readers, GetResponseGivesTheBufferAndTheCount) {
    Answer({2, 2, 0, 0, 0, 0x34, 0x12});
    const uint8_t* reply = nullptr;
    uint32_t length = 0;
    m_cmd.GetResponse(&reply, &length);
    EXPECT_EQ(reply, m_cmd.m_byResponse);
    EXPECT_EQ(length, 7u);
    m_cmd.GetResponse(nullptr, &length);
    m_cmd.GetResponse(&reply, nullptr);
}

// Replies a printer should never send; none may make a reader go past the reply.
class HostileReplies : public Readers {};

TEST_F(HostileReplies, FullBlockOfTextWithoutNul) {
    std::vector<uint8_t> reply(512, 'A');
    reply[0] = 1;
    Answer(reply);
    EXPECT_EQ(m_cmd.m_dwRecvResponse, 512u);
    auto dst = std::make_unique<std::array<char, 512>>();  // on the heap: an overrun is caught
    dst->fill('#');
    m_cmd.GetResponseText(dst->data());
    EXPECT_EQ(std::strlen(dst->data()), 511u);
    EXPECT_EQ(std::string(dst->data()), std::string(511, 'A'));
    EXPECT_EQ(std::strlen(m_cmd.ReplyText()), 511u);
    EXPECT_EQ(m_cmd.GetResponseValue(), 0);
    EXPECT_EQ(m_cmd.GetResponseFloat(), 0.0);
}

TEST_F(HostileReplies, DigitsUpToTheEndOfTheBlock) {
    std::vector<uint8_t> reply(512, '7');
    reply[0] = 1;
    Answer(reply);
    // Far beyond any type: whatever the value, it is read within the block.
    m_cmd.GetResponseValue();
    EXPECT_FALSE(std::isnan(m_cmd.GetResponseFloat()));
}

TEST_F(HostileReplies, LongerThanABlock) {
    std::vector<uint8_t> reply(700, 'B');
    reply[0] = 1;
    Answer(reply);
    EXPECT_EQ(m_cmd.m_dwRecvResponse, 512u);
    EXPECT_EQ(ResponseText(), std::string(511, 'B'));
}

TEST_F(HostileReplies, ShorterThanItsWidthClaims) {
    struct Case {
        std::vector<uint8_t> reply;
        int32_t value;
    };
    const Case cases[] = {
        {{2, 4}, 0},
        {{2, 4, 0, 0, 0, 0x11}, 0x11},
        {{2, 3, 0, 0, 0, 0x11, 0x22}, 0x2211},
        {{2}, 0},
    };
    for (const Case& c : cases) {
        // A longer reply first, so stale bytes would show.
        Answer({2, 4, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD});
        Answer(c.reply);
        EXPECT_EQ(m_cmd.GetResponseValue(), c.value);
    }
}

// A text shorter than the block without its NUL was cut short on the way: the exchange fails
// with 13 rather than hand a piece of an answer on as the answer.
TEST_F(HostileReplies, TextCutShortIsNoAnswer) {
    for (size_t length : {size_t(2), size_t(6), size_t(kReplyBytes - 1)}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> reply(length, 'S');
        reply[0] = 1;
        Answer(reply, kErrInvalidData);
        Answer(ExchangeTest::TextReply("SN4711"));  // the next exchange is whole again
        EXPECT_STREQ(m_cmd.ReplyText(), "SN4711");
    }
}

TEST_F(HostileReplies, StatusCountBeyondTheReply) {
    Answer({2, 1, 0, 0, 0, 0xFF});  // claims 255 status bytes, carries none
    m_device->QueueBytes({2, 1, 0, 0, 0, 0xFF});
    uint32_t status = 1;
    EXPECT_EQ(m_cmd.CheckDeviceStatus(&status, 1), kErrInvalidData);  // never read as "ready"
    EXPECT_EQ(status, kErrInvalidData);
}

TEST_F(HostileReplies, TextReplyIsLoggedWithinTheDump) {
    LogAt(1);
    std::vector<uint8_t> reply(512, 'C');
    reply[0] = 1;
    Answer(reply);
    std::string log = Logged();
    // Only the first 256 bytes are dumped, and the text line holds only those.
    EXPECT_NE(log.find("               == " + std::string(255, 'C') + "\n"), std::string::npos);
    EXPECT_EQ(log.find(std::string(256, 'C')), std::string::npos);
}

}  // namespace
}  // namespace halvex
