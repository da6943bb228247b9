// A printer that stops answering, never stops sending, or leaves an upload in doubt: a
// command ends within one bound, nothing is sent into a data phase the printer may be waiting
// in, and a task the printer may have opened is closed when its number can be known.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "protocol/commands.h"
#include "protocol/exchange_fixture.h"
#include "protocol/hlx_cmd.h"

namespace halvex {
namespace {

using test::ExchangeTest;

class SilentPrinter : public ExchangeTest {
protected:
    // A new connection to the same scripted printer, watched as before.
    void Reopen() {
        ASSERT_EQ(m_link.CreatePipes(), kOk);
        auto observed = std::make_unique<test::ObservedDevice>(m_device, m_clock);
        m_observed = observed.get();
        m_link.m_hPipe = std::move(observed);
    }
    std::vector<uint8_t> m_data = std::vector<uint8_t>(4, 0x5A);
};

// The exchanges a command goes on with after its printer fell silent: each ends at once with
// the time-out's result, and none is sent.
TEST_F(SilentPrinter, EndsTheRestOfTheConnectionAtOnce) {
    m_device->QueueStall();
    EXPECT_EQ(m_cmd.DoCommand("Dxh"), kErrIoIncomplete);
    struct Case {
        const char* what;
        std::function<Result()> run;
    };
    uint32_t status = 0, task = 0;
    const Case cases[] = {
        {"text query", [&] { return m_cmd.DoCommand("Dsn"); }},
        {"status", [&] { return m_cmd.CheckDeviceStatus(&status, 1); }},
        {"busy", [&] { return m_cmd.IsBusy(1) ? kOk : kErrIoIncomplete; }},
        {"upload", [&] { return m_cmd.DoCommand("Xcb", "4", nullptr, nullptr, nullptr, m_data.data(), 4); }},
        {"task start", [&] { return m_cmd.TaskStart(&task); }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), kErrIoIncomplete) << c.what;
    EXPECT_EQ(status, kErrIoIncomplete);
    EXPECT_EQ(Frames(), std::vector<std::string>{"Dxh"});
    // The read time-out, then one wait as long for a late answer that never came.
    EXPECT_EQ(m_clock.Now(), 10000u);

    Reopen();
    m_device->QueueText("SN4711");
    EXPECT_EQ(m_cmd.DoCommand("Dsn"), kOk) << "a new connection asks again";
    EXPECT_EQ(ResponseText(), "SN4711");
}

// Closing a task is tried once more on a printer taken as gone: when it answers, the link is
// back; when it does not, the connection stays given up after that one try.
TEST_F(SilentPrinter, ClosingATaskGetsOneMoreTry) {
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the close is answered" : "the close is not answered");
        Reopen();
        m_device->ClearWrites();
        m_device->QueueStall();  // "Dcz" never answered
        EXPECT_EQ(m_cmd.DoCommand("Dcz", "1"), kErrIoIncomplete);
        EXPECT_EQ(m_cmd.DoCommand("Dcz", "2"), kErrIoIncomplete);
        if (answers) {
            m_device->QueueText("OK");
            m_device->QueueBytes(StatusReply({}));
        } else {
            m_device->QueueStall();
        }
        const uint64_t before = m_clock.Now();
        EXPECT_EQ(m_cmd.TaskEnd(5), answers ? kOk : kErrIoIncomplete);
        EXPECT_EQ(m_clock.Now() - before, answers ? 1000u : 6000u) << "the close's pause, and its one read";
        uint32_t status = 1;
        EXPECT_EQ(m_cmd.CheckDeviceStatus(&status, 1), answers ? kOk : kErrIoIncomplete);
        const std::vector<std::string> sent =
            answers ? std::vector<std::string>{"Dcz;1", "Rj;5", "Ddm"} : std::vector<std::string>{"Dcz;1", "Rj;5"};
        EXPECT_EQ(Frames(), sent);
    }
}

// "Not ready" for ever: the first exchange resends for one bound; the connection's later
// exchanges share that bound and so end after one answer each. Unaccepted uploads resend
// against the same bound. A new connection has a bound of its own.
TEST_F(SilentPrinter, ResendsShareOneBoundPerConnection) {
    struct Case {
        const char* what;
        std::vector<uint8_t> endless;
        const uint8_t* data;
        uint64_t pauses;  // the waiting within the bound
    };
    const Case cases[] = {
        {"not ready", {0x00}, nullptr, kResendLimitMs},
        {"upload answered with text", TextReply("BUSY"), m_data.data(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen();
        m_device->ClearWrites();
        m_observed->m_endless = c.endless;
        m_observed->m_readCostMs = c.data ? 10 : 0;
        const uint64_t sleptBefore = m_clock.Slept(), before = m_clock.Now();
        auto send = [&](const char* line) { return m_cmd.DoCommand(line, "4", nullptr, nullptr, nullptr, c.data, 4); };
        EXPECT_EQ(send("Xcb"), kErrIoIncomplete);
        EXPECT_EQ(m_clock.Now() - before, kResendLimitMs);
        const size_t first = Frames().size();
        EXPECT_EQ(send("Xzl"), kErrIoIncomplete);
        EXPECT_EQ(send("Xzl"), kErrIoIncomplete);
        EXPECT_EQ(Frames().size(), first + 2) << "one send each once the bound is used up";
        EXPECT_EQ(m_clock.Slept() - sleptBefore, c.pauses);
        for (const auto& w : m_device->Writes()) EXPECT_NE(w, m_data) << "no data without acceptance";
    }
}

// A device that keeps sending (a flood of bytes that never forms a reply) ends the exchange
// at once, whether it floods from the start or only once spoken to, and no "not ready"
// resending follows.
TEST_F(SilentPrinter, ADeviceThatNeverStopsSendingFailsAtOnce) {
    m_device->QueueFlood(0x00);
    EXPECT_EQ(m_cmd.DoCommand("Dxh"), kErrInvalidData);
    EXPECT_EQ(m_cmd.DoCommand("Ddm"), kErrInvalidData);
    EXPECT_TRUE(m_device->Writes().empty());
    EXPECT_EQ(m_clock.Now(), 0u);

    // Floods only after a frame: the first answer fills the block with more behind it.
    class FloodOnceSpokenTo : public DeviceIo {
    public:
        Result Write(const uint8_t*, uint32_t len, uint32_t* written, uint32_t) override {
            ++frames;
            *written = len;
            return kOk;
        }
        Result Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t) override {
            std::fill(buffer, buffer + len, 0x00);  // class 0 over and over
            *read = len;
            return kOk;
        }
        bool InputWaiting() override { return frames > 0; }
        DroppedInput DiscardInput(uint32_t) override {
            DroppedInput dropped;
            if (frames > 0) {
                const std::vector<uint8_t> zeros(kMaxDiscardBytes, 0);
                dropped.Add(zeros.data(), zeros.size());
            }
            return dropped;
        }
        int frames = 0;
    };
    Reopen();
    auto device = std::make_unique<FloodOnceSpokenTo>();
    FloodOnceSpokenTo& flood = *device;
    m_link.m_hPipe = std::move(device);
    EXPECT_EQ(m_cmd.DoCommand("Dxh"), kErrInvalidData);
    EXPECT_EQ(m_cmd.DoCommand("Ddm"), kErrInvalidData);
    EXPECT_EQ(flood.frames, 1);
    EXPECT_EQ(m_clock.Now(), 0u) << "no resend for a block of zeros that never ends";
}

// An upload whose answer is broken may have been accepted: the line is not sent again (it
// would become the data), no data goes out, and the next frame waits until the printer has
// surely given the data phase up (the read and write time-outs). Whole answers that are no
// acceptance are still sent again (see the exchange tests).
TEST_F(SilentPrinter, BrokenAnswerToAnUploadIsNeverFollowedByTheLineAgain) {
    struct Case {
        const char* what;
        std::vector<uint8_t> reply;
    };
    std::vector<uint8_t> garbage(24);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    garbage[0] = 0xA5;
    garbage[1] = 0x07;
    const Case cases[] = {
        {"garbage", garbage},
        {"data reply shorter than its value", {2, 4, 0, 0, 0, 1}},
        {"text cut short", {1, 'O'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_device->ClearWrites();
        m_device->QueueBytes(c.reply);
        uint64_t before = m_clock.Now();
        EXPECT_EQ(m_cmd.DoCommand("Xci", "4", "1", nullptr, nullptr, m_data.data(), 4), kErrInvalidData);
        EXPECT_EQ(m_clock.Now() - before, m_link.m_dwTimeOutR + m_link.m_dwTimeOutW);
        m_device->QueueText("OK");
        before = m_clock.Now();
        EXPECT_EQ(m_cmd.DoCommand("Rj", "5"), kOk);
        EXPECT_EQ(m_clock.Now(), before) << "the quiet came before, the next frame goes at once";
        EXPECT_EQ(m_device->Writes(), (std::vector<std::vector<uint8_t>>{Wire("Xci;4;1"), Wire("Rj;5")}));
    }
}

// Data that stops short in time leaves the printer waiting for the rest: quiet before the next
// frame too; a printer that stays silent through all of it is gone.
TEST_F(SilentPrinter, DataThatStopsShortIsFollowedByQuiet) {
    m_observed->m_failWrite[1] = kErrIoIncomplete;  // the data phase
    m_device->QueueText("OK");
    EXPECT_EQ(m_cmd.DoCommand("Xcb", "4", nullptr, nullptr, nullptr, m_data.data(), 4), kErrIoIncomplete);
    EXPECT_EQ(m_clock.Now(), m_link.m_dwTimeOutR + m_link.m_dwTimeOutW);
    EXPECT_EQ(m_cmd.DoCommand("Ddm"), kErrIoIncomplete);
    EXPECT_EQ(Frames(), std::vector<std::string>{"Xcb;4"});
}

// A task start answered too late: the printer may have opened the task, and its late answer
// names it, so it is closed before the failure is reported. Without a number in a late or
// broken answer nothing can be closed (nor guessed).
TEST_F(SilentPrinter, LateTaskStartIsClosedByTheNumberItsAnswerGives) {
    struct Case {
        const char* what;
        std::function<void(ScriptedDevice&)> answer;
        Result result;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"late task number",
         [](ScriptedDevice& d) {
             d.QueueLate(TextReply("7"));
             d.QueueText("OK");
         },
         kErrIoIncomplete,
         {"Rk", "Rj;7"}},
        {"late refusal", [](ScriptedDevice& d) { d.QueueLate(TextReply("TASK UNAVA")); }, kErrIoIncomplete, {"Rk"}},
        {"no answer at all", [](ScriptedDevice& d) { d.QueueStall(); }, kErrIoIncomplete, {"Rk"}},
        {"broken answer",
         [](ScriptedDevice& d) {
             d.QueueData(0xA5, 7, {1, 2, 3});
         },
         kErrInvalidData,
         {"Rk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reopen();
        m_device->ClearWrites();
        c.answer(*m_device);
        uint32_t task = 99;
        EXPECT_EQ(m_cmd.TaskStart(&task), c.result);
        EXPECT_EQ(task, 0u);
        EXPECT_EQ(Frames(), c.frames);
        EXPECT_EQ(m_device->PendingReplies(), 0u);
    }
}

}  // namespace
}  // namespace halvex

namespace halvex {
namespace {

// /dev/zero through the system's device I/O: bytes without end, never a reply. Every
// exchange ends at once, well within the read time-out.
TEST(FloodingDevice, DevZeroFailsWithinTheReadTimeOut) {
    CUsbLink link;
    link.m_szSymbolicLink = "/dev/zero";
    ASSERT_EQ(link.CreatePipes(), kOk);
    link.m_dwTimeOutR = link.m_dwTimeOutW = 1000;
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    const auto start = std::chrono::steady_clock::now();
    for (const Command& c : {cmd::PrinterInfo(1).value(), cmd::Status(), cmd::BusyState(), cmd::TaskStart()})
        EXPECT_EQ(cmd.DoCommand(c), kErrInvalidData) << c.mnemonic;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(link.m_dwTimeOutR));
}

}  // namespace
}  // namespace halvex
