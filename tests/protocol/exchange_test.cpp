/*
 * Sends commands through DoCommand to a scripted printer and checks the whole exchange: the frame
 * written, the reply read, the resends and pauses, the optional data upload, the lock and the log.
 * Each test queues replies first, runs the command, then inspects the writes, the replies left
 * over and the virtual time slept. Since time is virtual, waits of up to a minute cost almost
 * nothing and can be compared exactly. The aliases of the one fixture only group the tests by
 * name.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "models/models.h"
#include "protocol/exchange_fixture.h"

namespace halvex {
namespace {

using test::ExchangeTest;
using test::ReadFile;
using test::ScopedEnv;

// Gives 7, 38, 69 and so on, wrapped to a byte. Neighbouring bytes differ, so a lost or swapped
// byte shows in a comparison; the sequence repeats every 256 bytes.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + 7);
    return v;
}

using FrameRules = ExchangeTest;

// Null and empty arguments count the same: they keep their semicolon when a later argument has
// text and vanish when none does.
TEST_F(FrameRules, MnemonicAndArgumentsUpToTheLastNonEmptyOne) {
    struct Case {
        const char* cmd;
        const char* a1;
        const char* a2;
        const char* a3;
        const char* a4;
        std::string text;
    };
    // Both exceed the 255 character limit on the text. "Dx;" leaves room for 252 of the 300
    // letters; the 260 letter mnemonic is cut to 255 and its argument disappears.
    const std::string longArg(300, 'a');
    const std::string longCmd(260, 'M');
    const Case cases[] = {
        {"Dsms", "t", "1", nullptr, nullptr, "Dsms;t;1"},
        {"Pmg", "", "2", nullptr, nullptr, "Pmg;;2"},
        {"Pmg", nullptr, "2", nullptr, nullptr, "Pmg;;2"},
        {"Ddm", nullptr, nullptr, nullptr, nullptr, "Ddm"},
        {"Ddm", "cc", nullptr, nullptr, nullptr, "Ddm;cc"},
        {"Dwz", "u", "1", "", "", "Dwz;u;1"},
        {"X", "a", nullptr, "c", nullptr, "X;a;;c"},
        {"X", "", "", "", "d", "X;;;;d"},
        {"X", "a", "b", "c", "d", "X;a;b;c;d"},
        {"X", "", "", "", "", "X"},
        {"Dx", longArg.c_str(), nullptr, nullptr, nullptr, "Dx;" + std::string(252, 'a')},
        {longCmd.c_str(), "1", nullptr, nullptr, nullptr, std::string(255, 'M')},
    };
    for (const Case& c : cases) {
        // Without this, the first recorded write would still be the frame of the first case.
        m_device->ClearWrites();
        m_device->QueueBytes({2, 1, 0, 0, 0, 0});  // a data reply: every one of these may get one
        ASSERT_EQ(m_cmd.DoCommand(c.cmd, c.a1, c.a2, c.a3, c.a4), kOk) << c.text;
        ASSERT_EQ(m_device->Writes().size(), 1u) << c.text;
        EXPECT_EQ(m_device->Writes()[0], Wire(c.text)) << c.text;
        // The header length counts ESC and CR as well, so "Ddm" is 5 bytes.
        EXPECT_EQ(m_cmd.m_dwLenHeader, c.text.size() + 2) << c.text;
        EXPECT_EQ(m_cmd.m_dwSentHeader, c.text.size() + 2) << c.text;
    }
}

TEST_F(FrameRules, BuildCommandTextAlone) {
    EXPECT_EQ(BuildCommandText("Dsms", "t", "1", nullptr, nullptr), "Dsms;t;1");
    EXPECT_EQ(BuildCommandText("Rzt", "", "", "", "7"), "Rzt;;;;7");
    EXPECT_EQ(BuildCommandText(nullptr, nullptr, nullptr, nullptr, nullptr), "");
    // "A;" takes two characters and 253 letters fill the rest, so the second argument no longer
    // fits.
    EXPECT_EQ(BuildCommandText("A", std::string(400, 'b').c_str(), "c", nullptr, nullptr).size(), 255u);
}

using ReplyWords = ExchangeTest;

// The search is by table order, not by position in the reply, and matches inside longer words.
// Thus "NACK after PARA ERR" gives 0x100A2, and "BOOKED" counts as OK. A reply with no listed word
// is an ordinary answer and also succeeds.
TEST_F(ReplyWords, FirstWordFoundInTableOrderDecides) {
    struct Case {
        const char* cmd;
        const char* reply;
        Result result;
    };
    const Case cases[] = {
        {"Dsms", "OK", kOk},
        {"Dsms", "CMD ERR", 0x100A1},
        {"Dsms", "PARA ERR", 0x100A2},
        {"Dsms", "TASK NOT CREATED", 0x100A3},
        {"Dsms", "NACK", 0x100A4},
        {"Dsms", "MEM FULL", 0x100A5},
        {"Dsms", "NEED AUTH", 0x100A6},
        {"Rzt", "TASK UNAVA", 0x100A3},  // only "Rk" waits for a busy task
        {"Dsms", "TASK UNAVAILABLE", 0x100A3},
        {"Dsms", "xx CMD ERR and OK", kOk},  // "OK" is looked for first, anywhere
        {"Rk", "TASK UNAVA OK", kOk},
        {"Dsms", "BOOKED", kOk},                   // contains "OK"
        {"Dsms", "NACK after PARA ERR", 0x100A2},  // "PARA ERR" comes before "NACK" in the table
        {"Dsms", "MEM FULL, NEED AUTH", 0x100A5},
        {"Dsms", "cmd err", kOk},  // words are upper case: an ordinary answer
        {"Dsms", "G250 V1.23", kOk},
        {"Dsms", "", kOk},
    };
    for (const Case& c : cases) {
        m_device->ClearWrites();
        m_device->QueueText(c.reply);
        EXPECT_EQ(m_cmd.DoCommand(c.cmd), c.result) << c.reply;
        // One frame and no sleep: none of these replies, error words included, causes a resend
        // here.
        EXPECT_EQ(Frames().size(), 1u) << c.reply;
        EXPECT_EQ(ResponseText(), c.reply) << "the reply stays readable";
        EXPECT_EQ(m_clock.Slept(), 0u) << c.reply;
    }
}

TEST_F(ReplyWords, CmdErrLeavesTheReplyInTheBuffer) {
    m_device->QueueText("CMD ERR");
    EXPECT_EQ(m_cmd.DoCommand("Xyz"), 0x100A1u);
    // The class byte, seven characters and the NUL.
    EXPECT_EQ(m_cmd.m_dwRecvResponse, 9u);
    // The literal is split because 'C' would extend the \x01 escape, and both lengths are explicit
    // so that the closing NUL is compared too.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m_cmd.m_byResponse), 9), std::string("\x01"
                                                                                             "CMD ERR\0",
                                                                                             9));
}

using Resend = ExchangeTest;

// The first send and thirty repeats use 31 of the 40 replies, leaving 9, with a pause of 1000 ms
// before each repeat. The last busy reply ends the exchange with its error code, without a further
// pause.
TEST_F(Resend, BusyTaskToRkWaitsASecondThirtyTimes) {
    for (int i = 0; i < 40; ++i) m_device->QueueText("TASK UNAVA");
    // The real clock is read as well, because a pause that bypassed the virtual clock would
    // otherwise only make the test slow.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_cmd.DoCommand("Rk"), 0x100A3u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "waited in real time";
    EXPECT_EQ(Frames(), Repeated("Rk", 31));  // the first send and thirty more
    EXPECT_EQ(m_clock.Slept(), 30000u);
    EXPECT_EQ(m_device->PendingReplies(), 9u);
    for (size_t i = 0; i < m_observed->m_writeTimes.size(); ++i) EXPECT_EQ(m_observed->m_writeTimes[i], 1000 * i);
}

// 62 replies are exactly two rounds of 31. If the resend count carried over, the second command
// would give up early and leave replies and sleep time short.
TEST_F(Resend, EveryRkExchangeHasItsOwnBudget) {
    for (int i = 0; i < 62; ++i) m_device->QueueText("TASK UNAVA");
    EXPECT_EQ(m_cmd.DoCommand("Rk"), 0x100A3u);
    EXPECT_EQ(m_cmd.DoCommand("Rk"), 0x100A3u);
    EXPECT_EQ(Frames().size(), 62u);
    EXPECT_EQ(m_clock.Slept(), 60000u);
}

TEST_F(Resend, BusyTaskThenATaskNumber) {
    for (int i = 0; i < 3; ++i) m_device->QueueText("TASK UNAVA");
    m_device->QueueText("12");
    EXPECT_EQ(m_cmd.DoCommand("Rk"), kOk);
    EXPECT_EQ(Frames(), Repeated("Rk", 4));
    EXPECT_EQ(m_clock.Slept(), 3000u);
    EXPECT_EQ(ResponseText(), "12");
}

// A reply whose class byte is 0 means not ready. Three of them put the four sends at 0, 500, 1000
// and 1500 ms.
TEST_F(Resend, NotReadyIsSentAgainAfterHalfASecond) {
    for (int i = 0; i < 3; ++i) m_device->QueueBytes({0x00});
    m_device->QueueText("OK");
    EXPECT_EQ(m_cmd.DoCommand("Dsms", "t", "1"), kOk);
    EXPECT_EQ(Frames(), Repeated("Dsms;t;1", 4));
    EXPECT_EQ(m_observed->m_writeTimes, (std::vector<uint64_t>{0, 500, 1000, 1500}));
    EXPECT_EQ(ResponseText(), "OK");
}

// No count limits these resends, only elapsed time: pauses of 500 ms add up to exactly 60000. The
// caller then gets the time-out code, although every single read succeeded.
TEST_F(Resend, EndlessNotReadyEndsAsATimeOutAfterAMinute) {
    m_observed->m_endless = std::vector<uint8_t>{0x00, 0x00, 0x00};
    EXPECT_EQ(m_cmd.DoCommand("Ddm"), kErrIoIncomplete);
    EXPECT_EQ(m_clock.Slept(), 60000u);
    const auto& times = m_observed->m_writeTimes;
    ASSERT_GE(times.size(), 100u);
    for (size_t i = 0; i < times.size(); ++i) ASSERT_EQ(times[i], 500 * i) << "resend " << i;
    for (const std::string& f : Frames()) ASSERT_EQ(f, "Ddm");
}

TEST_F(Resend, UploadAnsweredWithPlainTextIsSentAgainAtOnceForAMinute) {
    m_observed->m_endless = TextReply("BUSY");
    // With no pause between resends, only the reads move the virtual clock. At a cost of 0 the
    // minute would never pass and the loop would not end.
    m_observed->m_readCostMs = 10;  // each answer takes a little while
    auto data = Pattern(64);
    EXPECT_EQ(m_cmd.DoCommand("Xcb", "1", nullptr, nullptr, nullptr, data.data(), 64), kErrIoIncomplete);
    EXPECT_EQ(m_clock.Slept(), 0u) << "an upload answered with text is resent without a pause";
    const auto& times = m_observed->m_writeTimes;
    ASSERT_GE(times.size(), 3u);
    EXPECT_EQ(times[0], 0u);
    EXPECT_EQ(times[1], 10u);
    EXPECT_EQ(times[2], 20u);
    EXPECT_GE(m_clock.Now(), 60000u);
    // The limit can be overrun by at most one read of 10 ms.
    EXPECT_LE(m_clock.Now(), 60010u);
    for (const auto& w : m_device->Writes()) ASSERT_EQ(w, Wire("Xcb;1")) << "the data went out unaccepted";
    EXPECT_EQ(m_cmd.m_dwSentData, 0u);
}

using StateRead = ExchangeTest;

// A "Dzt" reply of 22 bytes is complete, so the text queued behind it must stay for a later
// exchange.
TEST_F(StateRead, FullStateReplyIsUsedAsRead) {
    m_device->QueueBytes(StateReply(0x80, 0, 0));
    m_device->QueueText("not for this exchange");
    EXPECT_EQ(m_cmd.DoCommand("Dzt"), kOk);
    EXPECT_EQ(m_cmd.m_dwRecvResponse, 22u);
    EXPECT_EQ(m_cmd.m_byResponse[9], 0x80);
    EXPECT_EQ(m_observed->m_reads, 1u);
    EXPECT_EQ(m_device->PendingReplies(), 1u);
}

// A "Dzt" reply under 22 bytes triggers one more read without a new frame, and the outcome of that
// read decides: complete, still short, or timed out with nothing received.
TEST_F(StateRead, ShortFirstReplyIsReplacedBySecondRead) {
    struct Case {
        std::vector<uint8_t> second;
        bool stall;
        Result result;
        uint32_t received;
    };
    const Case cases[] = {
        {StateReply(0x40, 0x01, 0x80), false, kOk, 22},
        {{2, 1, 0, 0, 0, 9, 9, 9}, false, kErrInvalidData, 8},  // still short: no third read, a failure
        {{}, true, kErrIoIncomplete, 0},
    };
    for (const Case& c : cases) {
        m_observed->m_reads = 0;
        m_device->QueueBytes({2, 1, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55});  // 10 bytes: the head only
        if (c.stall) m_device->QueueStall();
        else m_device->QueueBytes(c.second);
        EXPECT_EQ(m_cmd.DoCommand("Dzt"), c.result);
        EXPECT_EQ(m_cmd.m_dwRecvResponse, c.received);
        EXPECT_EQ(m_observed->m_reads, 2u);
        std::vector<uint8_t> expected = c.second;
        // Padding with zeros checks that the second read replaces the first rather than overlaying
        // it. After the 8 byte reply, positions 8 and 9 must be 0, not the 0x44 and 0x55 of the
        // first.
        expected.resize(22, 0);
        EXPECT_EQ(std::vector<uint8_t>(m_cmd.m_byResponse, m_cmd.m_byResponse + 22), expected);
    }
    EXPECT_EQ(Frames(), Repeated("Dzt", 3));  // read again, never sent again
}

// The second read belongs to "Dzt" alone: here 6 bytes are accepted as they are and the next reply
// stays queued.
TEST_F(StateRead, OtherCommandsAreReadOnce) {
    m_device->QueueBytes({2, 1, 0, 0, 0, 0x11});
    m_device->QueueBytes(StateReply(0, 0, 0));
    EXPECT_EQ(m_cmd.DoCommand("Ddm"), kOk);
    EXPECT_EQ(m_cmd.m_dwRecvResponse, 6u);
    EXPECT_EQ(m_device->PendingReplies(), 1u);
}

TEST_F(StateRead, SecondReadIsLoggedAtLevelTwo) {
    LogAt(2);
    m_device->QueueBytes({2, 1, 0, 0, 0});
    m_device->QueueBytes(StateReply(0, 0, 0));
    ASSERT_EQ(m_cmd.DoCommand("Dzt"), kOk);
    std::string log = Logged();
    // The short first read has its own line, so a log shows both lengths, 5 and then 22.
    size_t first = log.find("[T] CHlxCmd::DoCommand(2), dwRet = 0, m_dwRecvResponse = 5,\n");
    size_t second = log.find("[T] CHlxCmd::DoCommand(2a), dwRet = 0, m_dwRecvResponse = 22,\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
}

using DataPhase = ExchangeTest;

// The data goes out only after the "OK", and the exchange ends with that write. A reply the
// printer sends afterwards would stay unread, as the queued text shows.
TEST_F(DataPhase, AcceptedUploadSendsTheDataAndReadsNoReplyAfterIt) {
    auto data = Pattern(1000);
    m_device->QueueText("OK");
    m_device->QueueText("never read");
    EXPECT_EQ(m_cmd.DoCommand("Xcb", "0", nullptr, nullptr, nullptr, data.data(), 1000), kOk);
    auto writes = m_device->Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], Wire("Xcb;0"));
    EXPECT_EQ(writes[1], data);
    EXPECT_EQ(m_cmd.m_dwSentData, 1000u);
    EXPECT_EQ(m_device->PendingReplies(), 1u);
    EXPECT_EQ(m_observed->m_reads, 1u);
}

TEST_F(DataPhase, ResultIsThatOfTheDataWrite) {
    // Writes are numbered from 0, the frame being 0 and the data 1. The printer has already said
    // "OK", yet the caller gets the write's error and the command is not repeated.
    m_observed->m_failWrite[1] = kErrGenFailure;  // the write after the frame
    auto data = Pattern(10);
    m_device->QueueText("OK");
    EXPECT_EQ(m_cmd.DoCommand("Xcb", "0", nullptr, nullptr, nullptr, data.data(), 10), kErrGenFailure);
    EXPECT_EQ(m_cmd.m_dwSentData, 0u);
    EXPECT_EQ(Frames(), Repeated("Xcb;0", 1));
}

// One write carries at most 262144 bytes, so 300000 go as 262144 and 37856. With the frame that
// makes three writes, while m_dwSentData adds up the chunks.
TEST_F(DataPhase, DataLongerThanAChunkGoesInChunks) {
    auto data = Pattern(300000);
    m_device->QueueText("OK");
    EXPECT_EQ(m_cmd.DoCommand("Xib", "1", nullptr, nullptr, nullptr, data.data(), 300000), kOk);
    auto writes = m_device->Writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1].size(), 262144u);
    EXPECT_EQ(writes[2].size(), 300000u - 262144u);
    EXPECT_EQ(m_cmd.m_dwSentData, 300000u);
}

// Only a reply containing "OK" releases the data. An error word ends the upload, other text or a
// data reply repeats the frame at once, and not ready repeats it after 500 ms.
TEST_F(DataPhase, RefusedOrUnansweredUploads) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> replies;
        Result result;
        size_t frames;
        uint64_t slept;
        bool dataSent;
    };
    const Case cases[] = {
        {"error word", {ExchangeTest::TextReply("CMD ERR")}, 0x100A1, 1, 0, false},
        {"memory full", {ExchangeTest::TextReply("MEM FULL")}, 0x100A5, 1, 0, false},
        {"plain text, then OK", {ExchangeTest::TextReply("ready"), ExchangeTest::TextReply("OK")}, kOk, 2, 0, true},
        {"lower-case ok is no OK", {ExchangeTest::TextReply("ok"), ExchangeTest::TextReply("OK")}, kOk, 2, 0, true},
        {"data reply, then OK", {{2, 1, 0, 0, 0, 1}, ExchangeTest::TextReply("OK")}, kOk, 2, 0, true},
        {"not ready, then OK", {{0}, ExchangeTest::TextReply("OK")}, kOk, 2, 500, true},
    };
    auto data = Pattern(32);
    for (const Case& c : cases) {
        m_device->ClearWrites();
        // The virtual sleep total runs on across the cases, so each is measured as a difference.
        uint64_t sleptBefore = m_clock.Slept();
        for (const auto& r : c.replies) m_device->QueueBytes(r);
        EXPECT_EQ(m_cmd.DoCommand("Xcb", "2", nullptr, nullptr, nullptr, data.data(), 32), c.result) << c.what;
        EXPECT_EQ(Frames(), Repeated("Xcb;2", c.frames)) << c.what;
        EXPECT_EQ(m_clock.Slept() - sleptBefore, c.slept) << c.what;
        // If the data was held back, the last write is the command frame, which differs from the
        // pattern.
        EXPECT_EQ(m_device->Writes().back() == data, c.dataSent) << c.what;
        EXPECT_EQ(m_device->PendingReplies(), 0u) << c.what;
    }
}

// The same command without a data pointer is a plain exchange: "OK" ends it.
TEST_F(DataPhase, WithoutDataNothingFollowsTheReply) {
    m_device->QueueText("OK");
    EXPECT_EQ(m_cmd.DoCommand("Xcb", "0"), kOk);
    EXPECT_EQ(m_device->Writes().size(), 1u);
}

using ExchangeFailures = ExchangeTest;

// Both entry points check for a link first, so a command object with none attached returns an
// error instead of using a null pointer.
TEST_F(ExchangeFailures, NoLinkGives1911) {
    CHlxCmd cmd;
    EXPECT_EQ(cmd.DoCommand("Ddm"), kErrNoLink);
    EXPECT_EQ(cmd.CheckDeviceStatus(nullptr, 0), kErrNoLink);
}

// A link that was never opened and one closed after use behave alike: the command fails before any
// write, read or log line, even at log level 5.
TEST_F(ExchangeFailures, ClosedLinkGives1167AndLogsNothing) {
    CUsbLink closed;
    closed.SetLogEnable(5, ToWide(LogFile()).c_str(), 0);
    CHlxCmd cmd;
    cmd.m_pUsbLink = &closed;
    m_device->QueueText("OK");
    EXPECT_EQ(cmd.DoCommand("Ddm"), kErrDeviceNotConnected);
    EXPECT_EQ(ReadFile(LogFile()), "");
    EXPECT_EQ(m_device->PendingReplies(), 1u);

    m_link.CloseUsb();
    EXPECT_EQ(m_cmd.DoCommand("Ddm"), kErrDeviceNotConnected);
    EXPECT_TRUE(m_device->Writes().empty());
}

TEST_F(ExchangeFailures, TransportFailuresEndTheExchange) {
    // Only write number 0 fails; the counter runs on, so the later commands in this test write
    // normally.
    m_observed->m_failWrite[0] = kErrGenFailure;
    EXPECT_EQ(m_cmd.DoCommand("Ddm"), kErrGenFailure);
    EXPECT_EQ(m_observed->m_reads, 0u) << "no reply is read after a failed frame";

    m_device->QueueReadError(kErrDeviceNotConnected);
    m_device->QueueText("OK");
    EXPECT_EQ(m_cmd.DoCommand("Ddm"), kErrDeviceNotConnected);
    EXPECT_EQ(m_device->PendingReplies(), 1u) << "a failed read ends the exchange";
    EXPECT_EQ(m_cmd.DoCommand("Ddm"), kOk);

    m_device->QueueStall();
    EXPECT_EQ(m_cmd.DoCommand("Ddm"), kErrIoIncomplete);
    // The read time-out, on the virtual clock; and each exchange after a broken one first
    // waits as long for a late answer to drop (two of them here).
    EXPECT_EQ(m_clock.Slept(), 15000u);
}

TEST_F(ExchangeFailures, BuffersAreClearedBeforeEachExchange) {
    m_device->QueueText("a long first answer");
    ASSERT_EQ(m_cmd.DoCommand("Dsn"), kOk);
    m_device->QueueText("b");
    ASSERT_EQ(m_cmd.DoCommand("Dsn"), kOk);
    EXPECT_EQ(ResponseText(), "b");
    // With no answer at all, length and class must both be 0; otherwise the "b" of the command
    // before could pass for this one's reply.
    m_device->QueueStall();
    EXPECT_EQ(m_cmd.DoCommand("Dsn"), kErrIoIncomplete);
    EXPECT_EQ(m_cmd.m_dwRecvResponse, 0u);
    EXPECT_EQ(m_cmd.ReplyClass(), 0);
}

TEST_F(ExchangeFailures, LockIsHeldThroughTheWholeExchange) {
    test::TempFolder lockDir;
    // Set before EnableMutex, so that the lock file is created in the temporary folder where the
    // test looks for it.
    ScopedEnv env("HALVEX_LOCK_DIR", lockDir.Path().string());
    m_link.m_szSymbolicLink = "\\\\?\\usb#vid_e4a7&pid_0101#lock";
    ASSERT_EQ(m_link.EnableMutex(1), kOk);
    std::string lockFile = lockDir / LockFileName(MutexNameForPath(m_link.m_szSymbolicLink));
    // An flock lock belongs to the open file description, so a second open conflicts with it even
    // inside one process. LOCK_NB makes the probe return at once, and closing the descriptor drops
    // a lock the probe did get. A file that cannot be opened counts as not held.
    auto heldElsewhere = [&] {
        int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
        bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) ::close(fd);
        return held;
    };
    std::vector<bool> heldAtTransfer;
    // The hook runs at the start of each write and read, so the lock is sampled in the middle of
    // the exchange, including after the pause and on both resends.
    m_observed->m_onTransfer = [&] { heldAtTransfer.push_back(heldElsewhere()); };
    m_device->QueueBytes({0});     // not ready: a pause and a resend
    m_device->QueueText("ready");  // plain text to an upload: a resend
    m_device->QueueText("OK");
    auto data = Pattern(8);
    EXPECT_EQ(m_cmd.DoCommand("Xcb", "0", nullptr, nullptr, nullptr, data.data(), 8), kOk);
    EXPECT_EQ(heldAtTransfer, std::vector<bool>(7, true));  // 3 frames, 3 replies, the data
    // The lock must be free again once DoCommand returns, or other processes would stay shut out.
    EXPECT_FALSE(heldElsewhere());
}

using ExchangeLog = ExchangeTest;

// A text reply gets an extra line with its readable form; a data reply has only the hex bytes.
// Results are printed in decimal, so 0x100A1 appears as 65697.
TEST_F(ExchangeLog, FrameReplyAndResultAtLevelOne) {
    LogAt(1);
    m_device->QueueBytes({2, 1, 0, 0, 0, 5});
    ASSERT_EQ(m_cmd.DoCommand("Ddm", "cc"), kOk);
    m_device->QueueText("CMD ERR");
    ASSERT_EQ(m_cmd.DoCommand("Qx"), 0x100A1u);
    EXPECT_EQ(Logged(),
              "[T] >> <1B>Ddm;cc<0D>\n"
              "[T] << 02 01 00 00 00 05 \n"
              "[T] ==>DoCommand(Ddm):: return = 0, m_dwRecvResponse = 6,\n\n"
              "[T] >> <1B>Qx<0D>\n"
              "[T] << 01 43 4D 44 20 45 52 52 00 \n"
              "               == CMD ERR\n"
              "[T] ==>DoCommand(Qx):: return = 65697, m_dwRecvResponse = 9,\n\n");
}

TEST_F(ExchangeLog, StepLinesAtLevelTwo) {
    LogAt(2);
    m_device->QueueText("OK");
    auto data = Pattern(4);
    ASSERT_EQ(m_cmd.DoCommand("Xcb", "0", nullptr, nullptr, nullptr, data.data(), 4), kOk);
    std::string log = Logged();
    // "Xcb;0" with ESC and CR makes 7 bytes, and the reply "OK" with class byte and NUL makes 4.
    const char* steps[] = {
        "[T] CHlxCmd::DoCommand(1), dwRet = 0, m_dwLenHeader = 7, m_dwSentHeader = 7,\n",
        "[T] CHlxCmd::DoCommand(2), dwRet = 0, m_dwRecvResponse = 4,\n",
        "[T] CHlxCmd::DoCommand(3), dwRet = 0, dwDataLen = 4, m_dwSentData = 4,\n",
        "[T] ==>DoCommand(Xcb):: return = 0, m_dwRecvResponse = 4,\n\n",
    };
    size_t pos = 0;
    for (const char* step : steps) {
        // Searching on from the previous match checks the order as well as the presence of the
        // lines. After a miss the position is npos, so the steps behind it fail too.
        pos = log.find(step, pos);
        EXPECT_NE(pos, std::string::npos) << step;
    }
}

// A known model number is logged by its display name. With -1 the product id is logged instead,
// taken from the low 16 bits: 0xE4A77777 gives 0x7777.
TEST_F(ExchangeLog, PrinterIdentityLineFollowsEverySwitchOn) {
    struct Case {
        int32_t model;
        uint32_t vidPid;
        std::string line;
    };
    const std::string name = ToNarrow(std::wstring(GetModelDisplayName(5)));
    const Case cases[] = {
        {5, 0xE4A70101, "[T] Printer Model = \"" + name + "\",\n\n"},
        {-1, 0xE4A77777, "[T] Printer PID = 0x7777,\n\n"},
    };
    const std::string start = "[T] ========================== Start  [D], [T] ========================\n\n";
    for (const Case& c : cases) {
        std::filesystem::remove(LogFile());
        m_link.m_dwModelSN = c.model;
        m_link.m_dwVidPid = c.vidPid;
        m_cmd.SetLogEnable(1, ToWide(LogFile()).c_str(), 1);
        m_cmd.SetLogEnable(1, ToWide(LogFile()).c_str(), 1);  // already open: the line again, no banner
        m_cmd.SetLogEnable(1, ToWide(LogFile()).c_str(), 0);  // no banner flag: no line
        std::string log = Logged();
        // Switching off at the end of each case also lets the next one remove the file and start
        // with a fresh banner.
        m_cmd.SetLogEnable(0, nullptr, 1);  // switching off: no line
        // The first call writes the banner and the identity line, the second only the identity
        // line, and the third, with its flag at 0, nothing.
        EXPECT_EQ(log, start + c.line + c.line);
        std::string after = Logged();
        EXPECT_EQ(after.find("Printer", log.size()), std::string::npos);
    }
    CHlxCmd unattached;
    // The call has to return quietly when no link is attached.
    unattached.SetLogEnable(1, ToWide(LogFile()).c_str(), 1);  // nothing to forward to
}

}  // namespace
}  // namespace halvex
