// A printer that misbehaves: answers that come late, error words for the busy query, status
// replies that are cut short or of the wrong kind. None of it may hang the tool or show up
// as a value.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "protocol/exchange_fixture.h"
#include "protocol/hlx_cmd.h"
#include "protocol/info_queries.h"

namespace halvex {
namespace {

using test::ExchangeTest;

using HostilePrinter = ExchangeTest;

std::string InfoText(CHlxCmd& cmd, PrinterInfoId id, Result* result) {
    char text[64] = {};
    *result = cmd.GetPrinterInfoText(static_cast<int>(id), text, sizeof text);
    return text;
}

// "Dzt" refused with an error word while "Ddm" says ready: the busy wait asks again only after
// its poll interval and gives up after the one busy-wait limit with 996.
TEST_F(HostilePrinter, BusyQueryRefusedForEverEndsTheWaitAtItsLimit) {
    test::AnsweringDevice& printer = AnswerWith([](const std::string& frame) {
        if (frame == "Ddm") return StatusReply({});
        return TextReply("CMD ERR");
    });
    const uint64_t start = m_clock.Now();
    EXPECT_EQ(m_cmd.WaitBusy(500, 0), kErrIoIncomplete);
    const uint64_t waited = m_clock.Now() - start;
    EXPECT_GE(waited, kBusyWaitLimitMs);
    EXPECT_LT(waited, kBusyWaitLimitMs + 2000);
    // One "Ddm" and one "Dzt" per 500 ms, never a hot loop.
    EXPECT_LE(printer.m_frames.size(), 2 * (kBusyWaitLimitMs / 500 + 2));
}

// A reply that comes after its read timed out is not the next command's answer.
TEST_F(HostilePrinter, LateReplyIsNotTakenAsTheNextAnswer) {
    m_device->QueueLate(TextReply("FW 1.23"));  // the firmware version, too late
    m_device->QueueText("SN4711");
    Result r = kOk;
    InfoText(m_cmd, PrinterInfoId::kFirmwareVersion, &r);
    EXPECT_EQ(r, kErrIoIncomplete);
    std::string serial = InfoText(m_cmd, PrinterInfoId::kPrinterSerial, &r);
    EXPECT_EQ(r, kOk);
    EXPECT_EQ(serial, "SN4711");
    EXPECT_EQ(m_device->DiscardedLate(), 1u);
}

// "Ddm" replies that cannot be read as a status are failures, never status 0.
TEST_F(HostilePrinter, MalformedStatusReplyIsAFailure) {
    struct Case {
        const char* what;
        std::vector<uint8_t> reply;
    };
    const Case cases[] = {
        {"count 3, one status byte", {2, 1, 0, 0, 0, 3, 0x21}},
        {"count byte missing", {2, 1, 0, 0}},
        {"class byte only", {2}},
        {"a text without a reply word", TextReply("READY")},
        {"an empty text", TextReply("")},
    };
    for (const Case& c : cases) {
        m_device->QueueBytes(c.reply);
        uint32_t status = 0xDEAD;
        EXPECT_EQ(m_cmd.CheckDeviceStatus(&status, 1), kErrInvalidData) << c.what;
        EXPECT_EQ(status, kErrInvalidData) << c.what;
    }
}

}  // namespace
}  // namespace halvex

namespace halvex {
namespace {

// The same on a real terminal: the late reply arrives after the read timed out and after the
// tool went on, while the next exchange is about to start.
TEST(HostileTerminal, LateReplyOnATerminalIsDiscardedBeforeTheNextFrame) {
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    CUsbLink link;
    link.m_szSymbolicLink = pty.SlaveName();
    ASSERT_EQ(link.CreatePipes(), kOk);
    link.m_dwTimeOutR = 200;
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;

    std::vector<std::string> frames;
    std::thread printer([&] {
        auto readFrame = [&] {
            std::string frame;
            while (frame.empty() || frame.back() != '\r') {
                pollfd p{pty.Master(), POLLIN, 0};
                if (::poll(&p, 1, 3000) <= 0) return;
                char c;
                if (::read(pty.Master(), &c, 1) != 1) return;
                frame.push_back(c);
            }
            frames.push_back(frame.substr(1, frame.size() - 2));
        };
        auto reply = [&](const std::string& text) { pty.Send(std::string("\x01", 1) + text + std::string(1, '\0')); };
        readFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // too late for the read
        reply("FW 1.23");
        readFrame();
        reply("SN4711");
    });
    char text[64] = {};
    EXPECT_EQ(cmd.GetPrinterInfoText(static_cast<int>(PrinterInfoId::kFirmwareVersion), text, sizeof text),
              kErrIoIncomplete);
    char serial[64] = {};
    EXPECT_EQ(cmd.GetPrinterInfoText(static_cast<int>(PrinterInfoId::kPrinterSerial), serial, sizeof serial), kOk);
    printer.join();
    EXPECT_STREQ(serial, "SN4711");
    EXPECT_EQ(frames.size(), 2u);
}

}  // namespace
}  // namespace halvex
