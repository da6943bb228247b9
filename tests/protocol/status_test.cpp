/*
 * Checks how status, busy-state and task queries turn scripted device replies into result codes. A
 * test queues replies on m_device, calls m_cmd, then compares the frames written, the time slept
 * on m_clock or, after LogAt(1), the logged result line. Replies are used up in the order queued,
 * so a queue must match the order in which the method asks. WaitBusy combines the two queries
 * tested before it: status first, then state. The suite names are aliases of one fixture, used
 * only to group the tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/exchange_fixture.h"

namespace halvex {
namespace {

using test::ExchangeTest;

using DeviceStatus = ExchangeTest;

// A status byte becomes 0x10000 plus the byte, so 0x43 gives 0x10043, while 0x00 stays 0. With all
// = 0 the bytes 0x40, 0x43, 0x4F, 0x70 and 0x7F count as no error, but the neighbours 0x3F and
// 0x50 are still reported, which pins edges of the ranges left out.
TEST_F(DeviceStatus, StatusByteToCode) {
    struct Case {
        std::vector<uint8_t> statusBytes;
        uint8_t all;
        uint32_t status;
    };
    const Case cases[] = {
        {{0x43}, 0, 0},
        {{0x43}, 1, 0x10043},
        {{0x40}, 0, 0},
        {{0x4F}, 0, 0},
        {{0x70}, 0, 0},
        {{0x7F}, 0, 0},
        {{0x7F}, 1, 0x1007F},
        {{0x3F}, 0, 0x1003F},
        {{0x50}, 0, 0x10050},
        {{0x21}, 0, 0x10021},
        {{0x00}, 1, 0},
        {{}, 1, 0},                        // no status bytes: the count byte itself, 0
        {{0x21, 0x00, 0x43}, 1, 0x10043},  // the current status is the last one
        {{0x43, 0x21}, 0, 0x10021},
    };
    for (const Case& c : cases) {
        m_device->ClearWrites();
        m_device->QueueBytes(ExchangeTest::StatusReply(c.statusBytes));
        // 0xDEAD matches no expected status, so a call that leaves the output unwritten fails even
        // where 0 is expected.
        uint32_t status = 0xDEAD;
        EXPECT_EQ(m_cmd.CheckDeviceStatus(&status, c.all), kOk);
        EXPECT_EQ(status, c.status) << std::hex << int(c.statusBytes.empty() ? 0 : c.statusBytes.back()) << " all "
                                    << int(c.all);
        EXPECT_EQ(Frames(), std::vector<std::string>{"Ddm"});
    }
}

// The byte 0x82 is not the final code: the method sends a second frame and builds the code from
// that reply, here 0x12005 with the 5 from its last byte. Both replies are queued up front because
// one call uses both.
TEST_F(DeviceStatus, ExtendedCodeNeedsASecondQuery) {
    m_device->QueueBytes(StatusReply({0x82}));
    m_device->QueueBytes({2, 1, 0, 0, 0, 5});
    uint32_t status = 0;
    EXPECT_EQ(m_cmd.CheckDeviceStatus(&status, 0), kOk);
    EXPECT_EQ(status, 0x12005u);
    EXPECT_EQ(Frames(), (std::vector<std::string>{"Ddm", "Ddm;cc"}));
}

// When the second query is refused, return value and output differ: the caller gets the refusal,
// 0x100A1, while the output keeps 0x10000 plus 0x82 from the first reply.
TEST_F(DeviceStatus, FailedExtendedQueryKeepsTheStatusByte) {
    m_device->QueueBytes(StatusReply({0x82}));
    m_device->QueueText("CMD ERR");
    uint32_t status = 0;
    EXPECT_EQ(m_cmd.CheckDeviceStatus(&status, 1), 0x100A1u);
    EXPECT_EQ(status, 0x10082u);
}

TEST_F(DeviceStatus, FailedQueryIsAlsoTheStatus) {
    m_device->QueueStall();
    uint32_t status = 0;
    EXPECT_EQ(m_cmd.CheckDeviceStatus(&status, 0), kErrIoIncomplete);
    EXPECT_EQ(status, kErrIoIncomplete);
    EXPECT_EQ(m_cmd.CheckDeviceStatus(nullptr, 0), kErrIoIncomplete);  // the output is optional
}

TEST_F(DeviceStatus, ResultLine) {
    LogAt(1);
    m_device->QueueBytes(StatusReply({0x43}));
    m_cmd.CheckDeviceStatus(nullptr, 1);
    std::string log = Logged();
    // The return is 0 because the query itself worked; the condition found appears only in
    // dwError, and is logged although the caller passed no output.
    EXPECT_NE(log.find("[T] ==>CheckDeviceStatus():: return = 0, dwError = 0x00010043,\n\n"), std::string::npos) << log;
}

using Busy = ExchangeTest;

// With all = 1 the test of byte 9 widens: 0x80 is busy either way, 0x40 only in the wide form,
// 0x3F in neither. In byte 11 the bits 0x01, 0x02, 0x10 and 0x80 mean busy while 0x04 and 0x08 do
// not; in byte 12 it is the top bit alone.
TEST_F(Busy, StateBytesNarrowAndWide) {
    struct Case {
        uint8_t b9, b11, b12;
        bool narrow, wide;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x00, false, false}, {0x40, 0x00, 0x00, false, true},  {0x80, 0x00, 0x00, true, true},
        {0x3F, 0x00, 0x00, false, false}, {0x00, 0x01, 0x00, true, true},   {0x00, 0x02, 0x00, true, true},
        {0x00, 0x04, 0x00, false, false}, {0x00, 0x08, 0x00, false, false}, {0x00, 0x10, 0x00, true, true},
        {0x00, 0x80, 0x00, true, true},   {0x00, 0x00, 0x80, true, true},   {0x00, 0x00, 0x7F, false, false},
    };
    for (const Case& c : cases) {
        m_device->QueueBytes(StateReply(c.b9, c.b11, c.b12));
        EXPECT_EQ(m_cmd.IsBusy(0), c.narrow) << std::hex << int(c.b9) << " " << int(c.b11) << " " << int(c.b12);
        m_device->QueueBytes(StateReply(c.b9, c.b11, c.b12));
        EXPECT_EQ(m_cmd.IsBusy(1), c.wide) << std::hex << int(c.b9) << " " << int(c.b11) << " " << int(c.b12);
    }
    EXPECT_EQ(Frames(), Repeated("Dzt", 2 * std::size(cases)));
}

// IsBusy returns only a bool, so a refused or stalled query can't be told from an idle device.
// WaitBusy does make that difference and asks again after a refused state query.
TEST_F(Busy, FailedQueryReadsAsIdle) {
    m_device->QueueText("CMD ERR");
    EXPECT_FALSE(m_cmd.IsBusy(1));
    m_device->QueueStall();
    EXPECT_FALSE(m_cmd.IsBusy(1));
}

TEST_F(Busy, ResultLine) {
    LogAt(1);
    m_device->QueueBytes(StateReply(0x80, 0, 0));
    m_cmd.IsBusy(0);
    EXPECT_NE(Logged().find("[T] ==>IsBusy():: return = 1, dwRet = 0,\n\n"), std::string::npos);
}

using WaitBusy = ExchangeTest;

// The status query comes first in each round, and a status that counts ends the wait before any
// state query or sleep.
TEST_F(WaitBusy, ErrorStatusReturnsAtOnceWithoutAskingState) {
    m_device->QueueBytes(StatusReply({0x21}));
    EXPECT_EQ(m_cmd.WaitBusy(500, 0), 0x10021u);
    EXPECT_EQ(Frames(), std::vector<std::string>{"Ddm"});
    EXPECT_EQ(m_clock.Slept(), 0u);
}

TEST_F(WaitBusy, PollsEveryIntervalUntilIdle) {
    // The wide mask always counts here: byte 9 = 0x40 keeps it waiting even with all = 0.
    for (uint8_t b9 : {0x40, 0x80}) {
        m_device->QueueBytes(StatusReply({0x00}));
        m_device->QueueBytes(StateReply(b9, 0, 0));
    }
    m_device->QueueBytes(StatusReply({0x00}));
    m_device->QueueBytes(StateReply(0, 0x04, 0));  // not a busy bit
    EXPECT_EQ(m_cmd.WaitBusy(500, 0), 0u);
    EXPECT_EQ(Frames(), (std::vector<std::string>{"Ddm", "Dzt", "Ddm", "Dzt", "Ddm", "Dzt"}));
    // Both queries of a round go out at the same time, and the sleep of 500 follows only a busy
    // answer: rounds at 0, 500 and 1000 make two sleeps, 1000 in all, with none after the idle
    // reply.
    EXPECT_EQ(m_observed->m_writeTimes, (std::vector<uint64_t>{0, 0, 500, 500, 1000, 1000}));
    EXPECT_EQ(m_clock.Slept(), 1000u);
}

// Never a hot loop: a failed state query is asked again after the poll interval.
TEST_F(WaitBusy, FailedStateQueryAsksAgainAfterTheInterval) {
    m_device->QueueBytes(StatusReply({0x00}));
    m_device->QueueText("CMD ERR");
    m_device->QueueBytes(StatusReply({0x00}));
    m_device->QueueBytes(StateReply(0, 0, 0));
    EXPECT_EQ(m_cmd.WaitBusy(500, 1), 0u);
    EXPECT_EQ(Frames(), (std::vector<std::string>{"Ddm", "Dzt", "Ddm", "Dzt"}));
    EXPECT_EQ(m_clock.Slept(), 500u);
}

TEST_F(WaitBusy, ConditionThatAppearsWhileWaitingEndsIt) {
    m_device->QueueBytes(StatusReply({0x00}));
    m_device->QueueBytes(StateReply(0x80, 0, 0));
    m_device->QueueBytes(StatusReply({0x43}));  // ribbon condition: counted only with all = 1
    EXPECT_EQ(m_cmd.WaitBusy(500, 1), 0x10043u);
    EXPECT_EQ(m_clock.Slept(), 500u);
}

// A refused status query ends the wait with its own code, unlike a refused state query, which is
// asked again.
TEST_F(WaitBusy, FailedStatusQueryIsTheResult) {
    m_device->QueueText("NACK");
    EXPECT_EQ(m_cmd.WaitBusy(500, 0), 0x100A4u);
    EXPECT_EQ(Frames(), std::vector<std::string>{"Ddm"});
}

TEST_F(WaitBusy, ResultLine) {
    LogAt(1);
    m_device->QueueBytes(StatusReply({0x21}));
    m_cmd.WaitBusy(500, 0);
    EXPECT_NE(Logged().find("[T] ==>WaitBusy():: return = 0x00010021,\n\n"), std::string::npos);
}

using Tasks = ExchangeTest;

// The text must start with a digit from 1 to 9; what follows the number is ignored, so "7 OK"
// gives 7. The output starts at 99 to show that a failure sets it to 0.
TEST_F(Tasks, TaskStartReadsTheTaskNumber) {
    struct Case {
        std::vector<uint8_t> reply;
        Result result;
        uint32_t task;
    };
    const Case cases[] = {
        {ExchangeTest::TextReply("12"), kOk, 12},
        {ExchangeTest::TextReply("7 OK"), kOk, 7},
        // Accepted without a task number to work in: a failure.
        {ExchangeTest::TextReply("0"), kErrInvalidData, 0},
        {ExchangeTest::TextReply("012"), kErrInvalidData, 0},  // must start with 1 to 9
        {ExchangeTest::TextReply(" 5"), kErrInvalidData, 0},
        {ExchangeTest::TextReply("-5"), kErrInvalidData, 0},
        {{2, 1, 0, 0, 0, 9}, kErrInvalidData, 0},  // a data reply carries no task
        {ExchangeTest::TextReply("TASK NOT CREATED"), 0x100A3, 0},
    };
    for (const Case& c : cases) {
        m_device->ClearWrites();
        m_device->QueueBytes(c.reply);
        uint32_t task = 99;
        EXPECT_EQ(m_cmd.TaskStart(&task), c.result);
        EXPECT_EQ(task, c.task);
        EXPECT_EQ(Frames(), std::vector<std::string>{"Rk"});
    }
}

TEST_F(Tasks, TaskStartWaitsForABusyTask) {
    m_device->QueueText("TASK UNAVA");
    m_device->QueueText("TASK UNAVA");
    m_device->QueueText("3");
    uint32_t task = 0;
    EXPECT_EQ(m_cmd.TaskStart(&task), kOk);
    EXPECT_EQ(task, 3u);
    EXPECT_EQ(m_clock.Slept(), 2000u);
}

TEST_F(Tasks, TaskEndSendsTheNumberAndWaitsASecond) {
    LogAt(1);
    m_device->QueueText("OK");
    EXPECT_EQ(m_cmd.TaskEnd(42), kOk);
    EXPECT_EQ(Frames(), std::vector<std::string>{"Rj;42"});
    EXPECT_EQ(m_clock.Slept(), 1000u);
    EXPECT_NE(Logged().find("[T] ==>TaskEnd():: return = 0, TaskId = 42,\n\n"), std::string::npos);
}

// Completion is the bit 128 of the number, not a comparison: 384 is 256 + 128 and counts, while
// 256 does not, although it is larger than 128.
TEST_F(Tasks, IsTaskCompleted) {
    struct Case {
        const char* reply;
        bool completed;
    };
    const Case cases[] = {
        {"128", true},
        {"127", false},
        {"255", true},
        {"384", true},
        {"256", false},
        {"0", false},
        {"done", false},  // no digits
        {"", false},
        {"TASK UNAVA", true},  // the printer no longer has the task
        {"TASK NOT CREATED", true},
        {"CMD ERR", false},
        {"NACK", false},
    };
    for (const Case& c : cases) {
        m_device->ClearWrites();
        m_device->QueueText(c.reply);
        EXPECT_EQ(m_cmd.IsTaskCompleted(5), c.completed) << c.reply;
        EXPECT_EQ(Frames(), std::vector<std::string>{"Rzt;5"}) << c.reply;
    }
    m_device->QueueStall();
    EXPECT_FALSE(m_cmd.IsTaskCompleted(5));
    // The total also covers the loop above, so none of its cases slept: TASK UNAVA, which
    // TaskStart waits out, is answered at once here.
    EXPECT_EQ(m_clock.Slept(), 5000u) << "only the stalled read's time-out";
}

TEST_F(Tasks, ResultLines) {
    LogAt(1);
    m_device->QueueText("9");
    m_device->QueueText("128");
    uint32_t task = 0;
    m_cmd.TaskStart(&task);
    m_cmd.IsTaskCompleted(task);
    std::string log = Logged();
    EXPECT_NE(log.find("[T] ==>TaskStart():: return = 0, TaskId = 9,\n\n"), std::string::npos);
    EXPECT_NE(log.find("[T] ==>IsTaskCompleted(9):: return = 1,\n\n"), std::string::npos);
}

}  // namespace
}  // namespace halvex
