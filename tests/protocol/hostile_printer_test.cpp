// A printer that misbehaves: answers that come late, error words for the busy query, status
// replies that are cut short or of the wrong kind. None of it may hang the tool or show up
// as a value.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_lock.h"
#include "protocol/commands.h"
#include "protocol/exchange_fixture.h"
#include "protocol/hlx_cmd.h"
#include "protocol/info_queries.h"
#include "protocol/mag_tracks.h"
#include "support/test_support.h"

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

namespace halvex {
namespace {

using test::ExchangeTest;
using HostileWaits = ExchangeTest;

// A printer that stays busy, or keeps refusing the busy query: every wait ends at the one
// busy-wait limit with 996, asking at its poll interval.
TEST_F(HostileWaits, BusyWaitEndsAtTheLimitWhateverTheStateQueryAnswers) {
    struct Case {
        const char* what;
        std::vector<uint8_t> state;
    };
    const Case cases[] = {
        {"busy for ever", StateReply(0x80, 0, 0)},
        {"busy in the wide sense for ever", StateReply(0x40, 0, 0)},
        {"state query refused", TextReply("NACK")},
        {"state reply cut short", {2, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        test::AnsweringDevice& printer =
            AnswerWith([&](const std::string& frame) { return frame == "Ddm" ? StatusReply({}) : c.state; });
        const uint64_t start = m_clock.Now();
        EXPECT_EQ(m_cmd.WaitBusy(500, 0), kErrIoIncomplete) << c.what;
        const uint64_t waited = m_clock.Now() - start;
        EXPECT_GE(waited, kBusyWaitLimitMs) << c.what;
        EXPECT_LT(waited, kBusyWaitLimitMs + 60000) << c.what;  // a cut reply costs a read time-out each
        EXPECT_LE(printer.m_frames.size(), 2 * (kBusyWaitLimitMs / 500 + 2)) << c.what;
    }
}

// The magnetic head that never finishes: the task is still closed and the card checked, and
// the write or read ends with 996 after the limit.
TEST_F(HostileWaits, MagneticHeadBusyForEverEndsTheTaskWith996) {
    for (bool write : {true, false}) {
        bool started = false;
        test::AnsweringDevice& printer = AnswerWith([&](const std::string& frame) {
            if (frame == "Ddm") return StatusReply({});
            if (frame == "Dzt") return started ? StateReply(0x80, 0, 0) : StateReply(0, 0, 0);
            if (frame == "Rk") return TextReply("5");
            if (frame == "Rxc" || frame == "Rdc" || frame.rfind("Rxc", 0) == 0 || frame.rfind("Rdc", 0) == 0)
                started = true;
            return TextReply("OK");
        });
        MagTrackRecord record{};
        record.byFlag = 0x01;
        record.byLength[0] = 3;
        std::memcpy(record.byTrack[0], "ABC", 3);
        const uint64_t start = m_clock.Now();
        Result r = write ? m_cmd.WriteTrack(&record) : m_cmd.ReadTrack(&record);
        EXPECT_EQ(r, kErrIoIncomplete) << (write ? "write" : "read");
        EXPECT_LT(m_clock.Now() - start, kBusyWaitLimitMs + 30000);
        EXPECT_TRUE(started) << "the encode or read was never started";
        EXPECT_EQ(std::count(printer.m_frames.begin(), printer.m_frames.end(), "Rj;5"), 1);
        EXPECT_EQ(printer.m_frames.back(), "Ddm") << "the card is checked after the task";
    }
}

// Replies that cannot be read as what they should be are failures.
TEST_F(HostileWaits, MalformedRepliesAreFailures) {
    // A "Dzt" still short after its second read.
    m_device->QueueBytes({2, 1, 0, 0, 0, 0x11});
    m_device->QueueBytes({2, 1, 0, 0, 0, 0x11, 0x22});
    EXPECT_EQ(m_cmd.DoCommand("Dzt"), kErrInvalidData);
    // An "Rk" that names no task.
    for (const char* text : {"0", "OK", "", "-3"}) {
        m_device->QueueText(text);
        uint32_t task = 7;
        EXPECT_EQ(m_cmd.TaskStart(&task), kErrInvalidData) << text;
        EXPECT_EQ(task, 0u) << text;
    }
    // An identity text answered with a data block.
    m_device->QueueBytes({2, 1, 0, 0, 0, 0x31});
    char text[32] = "unchanged";
    EXPECT_EQ(m_cmd.GetPrinterInfoText(static_cast<int>(PrinterInfoId::kPrinterSerial), text, sizeof text),
              kErrInvalidData);
    EXPECT_STREQ(text, "unchanged");
}

// The extended code of status 0x82 must fit its own block of codes.
TEST_F(HostileWaits, ExtendedCodeThatDoesNotFitIsAFailure) {
    struct Case {
        std::vector<uint8_t> reply;
        Result result;
        uint32_t status;
    };
    const Case cases[] = {
        {{2, 2, 0, 0, 0, 0x0B, 0x00}, kOk, 0x1200B},
        {ExchangeTest::TextReply("11"), kOk, 0x1200B},
        {{2, 2, 0, 0, 0, 0xFF, 0x0F}, kOk, 0x12FFF},
        {{2, 2, 0, 0, 0, 0x00, 0x10}, kErrInvalidData, 0x10082},  // 0x1000: past the block
        {{2, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, kErrInvalidData, 0x10082},
        {{2, 4, 0, 0, 0, 0x0B}, kErrInvalidData, 0x10082},  // width 4, one byte sent
        {{2, 5, 0, 0, 0, 1, 0, 0, 0, 0}, kErrInvalidData, 0x10082},
        {ExchangeTest::TextReply("-1"), kErrInvalidData, 0x10082},
        {ExchangeTest::TextReply("none"), kErrInvalidData, 0x10082},
    };
    for (const Case& c : cases) {
        m_device->QueueBytes(StatusReply({0x82}));
        m_device->QueueBytes(c.reply);
        uint32_t status = 0;
        EXPECT_EQ(m_cmd.CheckDeviceStatus(&status, 1), c.result);
        EXPECT_EQ(status, c.status);
    }
}

// A field that would end the frame or start another field is refused before anything is sent.
TEST_F(HostileWaits, CommandFieldsWithDelimitersAreRefused) {
    const std::string withNul("12\0;Xx", 6);
    Command nulArg;
    nulArg.mnemonic = "Xxl";
    nulArg.args = {"t", withNul, "", ""};
    EXPECT_EQ(m_cmd.DoCommand(nulArg), kErrInvalidParameter);
    for (const char* bad : {"12;34", "12\r34",
                            "12\x1B"
                            "34",
                            ";"}) {
        EXPECT_EQ(m_cmd.DoCommand("Xxl", "t", bad), kErrInvalidParameter) << bad;
        EXPECT_EQ(m_cmd.DoCommand(bad), kErrInvalidParameter) << bad;
    }
    EXPECT_TRUE(m_device->Writes().empty());
    m_device->QueueText("OK");
    EXPECT_EQ(m_cmd.DoCommand("Xxl", "t", "12-34567-3100"), kOk);
    EXPECT_EQ(Frames(), std::vector<std::string>{"Xxl;t;12-34567-3100"});
}

// What the printer says is written into the link log with its control characters in the
// log's own notation: it cannot break a line or make one up.
TEST_F(HostileWaits, PrinterTextCannotForgeLogLines) {
    LogAt(2);
    m_device->QueueText("SN1\r\n2026/01/01 forged line\x1B");
    char text[64] = {};
    EXPECT_EQ(m_cmd.GetPrinterInfoText(static_cast<int>(PrinterInfoId::kPrinterSerial), text, sizeof text), kOk);
    const std::string log = Logged();
    EXPECT_EQ(log.find("\nforged"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2026/01/01 forged"), std::string::npos) << log;
    EXPECT_NE(log.find("== SN1<0D><0A>2026/01/01 forged line<1B>\n"), std::string::npos) << log;
    EXPECT_NE(log.find("szInfoTextA = SN1<0D><0A>2026/01/01 forged line<1B>,\n\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos);
    EXPECT_EQ(log.find('\x1B'), std::string::npos);
}

// A lock that fails for another reason than an interrupted wait: the exchange fails with 167
// and nothing goes to the printer without the lock.
class FailingLock : public NamedLock {
public:
    Result Lock() override { return kErrLockFailed; }
    bool TryLock() override { return false; }
    void Unlock() override { ++unlocks; }
    int unlocks = 0;
};

TEST_F(HostileWaits, LockErrorFailsTheExchange) {
    auto lock = std::make_unique<FailingLock>();
    FailingLock& ref = *lock;
    m_link.m_hMutexRW = std::move(lock);
    m_link.m_bMutexEnabled = 1;
    m_device->QueueText("SN1");
    EXPECT_EQ(m_cmd.DoCommand("Dsn"), kErrLockFailed);
    EXPECT_TRUE(m_device->Writes().empty());
    EXPECT_EQ(ref.unlocks, 0);
}

// The descriptor of this process that has path open; -1 when none has.
int DescriptorOf(const std::filesystem::path& path) {
    std::error_code ec;
    const auto wanted = std::filesystem::canonical(path, ec);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (!linkError && target == wanted) return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// flock() itself failing, not interrupted: the real lock file's descriptor is replaced by
// one of the same file opened with O_PATH, on which flock() answers EBADF. The exchange fails
// with 167 every time and the printer receives nothing; the lock file stays free.
TEST_F(HostileWaits, FlockFailingForRealFailsTheExchangeAndSendsNothing) {
    test::TempFolder folder;
    test::ScopedEnv lockDir{"HALVEX_LOCK_DIR", folder.Path().string()};
    ASSERT_EQ(m_link.EnableMutex(1), kOk);
    ASSERT_NE(m_link.m_hMutexRW, nullptr);
    const std::filesystem::path lockFile = folder.Path() / LockFileName(MutexNameForPath(m_link.m_szSymbolicLink));
    // The lock works as it is.
    m_device->QueueText("SN1");
    ASSERT_EQ(m_cmd.DoCommand("Dsn"), kOk);
    ASSERT_EQ(m_device->Writes().size(), 1u);

    const int fd = DescriptorOf(lockFile);
    ASSERT_GE(fd, 0) << "the lock file is not open: " << lockFile;
    const int pathOnly = ::open(lockFile.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(pathOnly, 0);
    ASSERT_EQ(::dup3(pathOnly, fd, O_CLOEXEC), fd);
    ::close(pathOnly);
    ASSERT_NE(::flock(fd, LOCK_EX), 0);  // the failure is real
    ASSERT_EQ(errno, EBADF);

    m_device->QueueText("SN2");
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(m_cmd.DoCommand("Dsn"), kErrLockFailed);
        char text[64] = {};
        EXPECT_EQ(m_cmd.GetPrinterInfoText(static_cast<int>(PrinterInfoId::kPrinterSerial), text, sizeof text),
                  kErrLockFailed);
        EXPECT_STREQ(text, "");
    }
    EXPECT_EQ(m_device->Writes().size(), 1u) << "a frame went out without the lock";
    // Nobody holds the lock file: another process could take it at once.
    const int other = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

}  // namespace
}  // namespace halvex
