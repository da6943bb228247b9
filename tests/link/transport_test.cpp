/*
 * Checks how a link moves bytes: splitting writes into chunks, carrying on after partial ones,
 * retrying empty ones, and reporting errors, time-outs and log lines. The fixture opens the link
 * on a ScriptedDevice, which records writes and hands out queued replies. Tests that need control
 * over each single write swap in a StepDevice through UseSteps. Time runs on a virtual clock that
 * must be in place before the link is used, so time-outs cost no real waiting.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "link/usb_link.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/scripted_device.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::MaskTimes;
using test::ReadFile;
using test::ScopedEnv;
using test::TempFolder;

constexpr uint32_t kChunk = 262144;

// The i / 251 term shifts the values every 251 bytes, so the pattern does not simply repeat after
// 256. Byte 0 is 0, for example, but byte 256 is 1792 + 1, which is 1 in its low byte. A chunk
// sent twice or out of order therefore changes the comparison.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return v;
}

// The dump of a transfer as the log writes it after the time prefix and the mark.
std::string DumpText(const uint8_t* data, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // Breaks the line before every sixteenth byte but not before the first, which follows the
        // mark. 256 bytes make 16 lines.
        if (i > 0 && i % 16 == 0) out += "\n" + std::string(18, ' ');
        out += Format("%02X ", data[i]);
    }
    return out + "\n";
}

// A device whose writes follow a script: each call moves the given count (or everything
// with -1) and returns the given result; reads always time out.
class StepDevice : public DeviceIo {
public:
    struct Step {
        int count;
        Result result;
    };
    explicit StepDevice(std::vector<Step> steps) : m_steps(steps.begin(), steps.end()) {}
    Result Write(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t) override {
        m_asked.push_back(len);
        // Once the script has run out, every further write succeeds in full, so a test lists only
        // the steps that go wrong.
        Step s = m_steps.empty() ? Step{-1, kOk} : m_steps.front();
        if (!m_steps.empty()) m_steps.pop_front();
        *written = s.count < 0 ? len : std::min<uint32_t>(len, static_cast<uint32_t>(s.count));
        // Keeps just the bytes counted as moved, so after a retry this must equal the caller's
        // data with no gap and no repeat.
        m_bytes.insert(m_bytes.end(), data, data + *written);
        return s.result;
    }
    Result Read(uint8_t*, uint32_t, uint32_t* read, uint32_t) override {
        *read = 0;
        return kErrIoIncomplete;
    }
    void Cancel() override { ++m_cancels; }

    std::deque<Step> m_steps;
    std::vector<uint32_t> m_asked;
    std::vector<uint8_t> m_bytes;
    int m_cancels = 0;
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Install returns the path under which CreatePipes finds the scripted device, so it has to
        // come first.
        m_link.m_szSymbolicLink = m_device->Install();
        ASSERT_EQ(m_link.CreatePipes(), kOk);
    }
    void TearDown() override { m_device->Uninstall(); }

    // Opens the log without a Start banner, so Logged() holds only the lines of the transfer.
    void LogAt(uint32_t level) { m_link.SetLogEnable(level, ToWide(LogFile()).c_str(), 0); }
    std::string LogFile() const { return m_dir / "link.log"; }
    std::string Logged() const { return MaskTimes(ReadFile(LogFile())); }
    std::vector<size_t> WriteSizes() const {
        std::vector<size_t> sizes;
        for (const auto& w : m_device->Writes()) sizes.push_back(w.size());
        return sizes;
    }
    StepDevice* UseSteps(std::vector<StepDevice::Step> steps) {
        auto dev = std::make_unique<StepDevice>(std::move(steps));
        // The link owns the device from the next line on. This pointer stays good only while the
        // link keeps that pipe, so it must not be used after a close or reopen.
        StepDevice* raw = dev.get();
        m_link.m_hPipe = std::move(dev);
        return raw;
    }

    TempFolder m_dir;
    // Declared before m_scoped, which refers to it, and before m_link, so the link is destroyed
    // while the virtual clock is still in place.
    VirtualClock m_clock;
    ScopedClock m_scoped{m_clock};
    std::shared_ptr<ScriptedDevice> m_device = std::make_shared<ScriptedDevice>();
    CUsbLink m_link;
};

TEST_F(TransportTest, NewLinkDefaults) {
    CUsbLink link;
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.m_dwTimeOutR, 5000u);
    EXPECT_EQ(link.m_dwTimeOutW, 5000u);
    EXPECT_EQ(link.m_dwMaxChunk, kChunk);
    EXPECT_EQ(link.m_dwModelSN, 0);
    EXPECT_EQ(link.m_dwLogLevel, 0u);
    EXPECT_EQ(link.m_bMutexEnabled, 0);
}

TEST_F(TransportTest, ZeroBytesWriteNothingAndLogOnlyTheMark) {
    LogAt(1);
    // A leftover value, so that the 0 below must have been set by WriteData.
    uint32_t written = 99;
    uint8_t byte = 0x55;
    EXPECT_EQ(m_link.WriteData(&byte, 0, &written), kOk);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(m_device->Writes().empty());
    EXPECT_EQ(Logged(), "[T] >> \n");
}

TEST_F(TransportTest, LongWriteGoesAsFullChunksThenTheRest) {
    LogAt(1);
    // 2 * 262144 + 1000 gives the 525288 bytes named in the log line.
    auto data = Pattern(2 * kChunk + 1000);
    uint32_t written = 0;
    EXPECT_EQ(m_link.WriteData(data.data(), data.size(), &written), kOk);
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(WriteSizes(), (std::vector<size_t>{kChunk, kChunk, 1000}));
    EXPECT_EQ(m_device->AllWritten(), data);
    // Only the first 256 bytes are dumped, then the length asked and the length written.
    EXPECT_EQ(Logged(), "[T] >> " + DumpText(data.data(), 256) + "[T] \t dwDataLen = 525288, dwSendRtrn = 525288,\n");
}

TEST_F(TransportTest, ChunkStepsAtLevelTwo) {
    LogAt(2);
    auto data = Pattern(kChunk + 5);
    uint32_t written = 0;
    EXPECT_EQ(m_link.WriteData(data.data(), data.size(), &written), kOk);
    std::string log = Logged();
    EXPECT_NE(log.find("[T] CUsbLink::WriteData(), SingleWrite() return 0, dwWriteLen = 262144, BytesWritten = 262144, "
                       "dwWriteAmount = 262144,\n"),
              std::string::npos);
    // dwWriteAmount is the running total: 262144 from the first chunk plus these 5 bytes makes
    // 262149.
    EXPECT_NE(log.find("[T] CUsbLink::WriteData(), SingleWrite() return 0, dwWriteLen = 5, BytesWritten = 5, "
                       "dwWriteAmount = 262149,\n"),
              std::string::npos);
}

// Tests both sides of the limit: 256 bytes are dumped whole and need no length line, while 257
// leave one byte out of the dump.
TEST_F(TransportTest, LengthLineOnlyPastTheDumpedBytes) {
    for (uint32_t n : {256u, 257u}) {
        // The log is opened for appending, so a length line left by an earlier round would be
        // found again.
        std::filesystem::remove(LogFile());
        CUsbLink link;
        link.m_szSymbolicLink = m_link.m_szSymbolicLink;
        ASSERT_EQ(link.CreatePipes(), kOk);
        link.SetLogEnable(1, ToWide(LogFile()).c_str(), 0);
        auto data = Pattern(n);
        uint32_t written = 0;
        ASSERT_EQ(link.WriteData(data.data(), n, &written), kOk);
        link.SetLogEnable(0, nullptr, 0);
        bool hasLine = Logged().find("dwDataLen") != std::string::npos;
        EXPECT_EQ(hasLine, n > 256) << n;
    }
}

// With 1000 bytes accepted per call, 2500 bytes take three writes, each starting where the last
// one stopped.
TEST_F(TransportTest, PartialWritesContinueUntilDone) {
    m_device->SetWriteLimit(1000);
    auto data = Pattern(2500);
    uint32_t written = 0;
    EXPECT_EQ(m_link.WriteData(data.data(), data.size(), &written), kOk);
    EXPECT_EQ(written, 2500u);
    EXPECT_EQ(WriteSizes(), (std::vector<size_t>{1000, 1000, 500}));
    EXPECT_EQ(m_device->AllWritten(), data);
}

TEST_F(TransportTest, ManySmallCompletionsAreNoRetries) {
    // Only completions that wrote nothing count against the write.
    m_device->SetWriteLimit(1);
    // Forty one-byte completions are far more than the five retries allowed, so the write passes
    // only if progress is not counted as a retry.
    auto data = Pattern(40);
    uint32_t written = 0;
    EXPECT_EQ(m_link.WriteData(data.data(), data.size(), &written), kOk);
    EXPECT_EQ(written, 40u);
}

TEST_F(TransportTest, CompletionsThatWriteNothing) {
    struct Case {
        int zeroCompletions;
        Result result;
        uint32_t written;
    };
    // Five retries are allowed; the sixth empty completion ends the write with 24.
    const Case cases[] = {{1, kOk, 64}, {5, kOk, 64}, {6, kErrBadLength, 0}, {50, kErrBadLength, 0}};
    for (const Case& c : cases) {
        m_device->ClearWrites();
        m_device->SetWriteZeroCount(c.zeroCompletions);
        auto data = Pattern(64);
        uint32_t written = 99;
        EXPECT_EQ(m_link.WriteData(data.data(), data.size(), &written), c.result) << c.zeroCompletions;
        EXPECT_EQ(written, c.written) << c.zeroCompletions;
        // The case with 50 gives up after six attempts and leaves empty completions behind, which
        // must not reach a later write.
        m_device->SetWriteZeroCount(0);
    }
}

TEST_F(TransportTest, SixAttemptsBeforeGivingUpOnEmptyCompletions) {
    // Twenty empty steps are more than the link may use up, so the count of attempts comes from
    // the link and not from the end of the script.
    StepDevice* dev = UseSteps(std::vector<StepDevice::Step>(20, {0, kOk}));
    uint8_t data[10] = {};
    uint32_t written = 0;
    EXPECT_EQ(m_link.WriteData(data, sizeof data, &written), kErrBadLength);
    EXPECT_EQ(dev->m_asked.size(), 6u);
}

TEST_F(TransportTest, FailureWithNothingWrittenStopsAtOnce) {
    // An error with no bytes moved ends the write with that same error. This differs from an empty
    // completion that reports success, which is retried.
    for (Result error : {kErrInvalidFunction, kErrGenFailure, kErrIoIncomplete}) {
        m_device->ClearWrites();
        m_device->FailWrites(error, 1);  // the next attempt would succeed: it must not be made
        auto data = Pattern(100);
        uint32_t written = 99;
        EXPECT_EQ(m_link.WriteData(data.data(), data.size(), &written), error);
        EXPECT_EQ(written, 0u);
        EXPECT_TRUE(m_device->Writes().empty()) << error;
    }
}

TEST_F(TransportTest, FailedWriteIsCancelled) {
    StepDevice* dev = UseSteps({{0, kErrIoIncomplete}});
    uint8_t data[4] = {1, 2, 3, 4};
    uint32_t written = 0;
    EXPECT_EQ(m_link.WriteData(data, 4, &written), kErrIoIncomplete);
    // A failed transfer must be cancelled exactly once, so that nothing stays pending on the
    // device.
    EXPECT_EQ(dev->m_cancels, 1);
}

TEST_F(TransportTest, ChunkThatWroteSomeBytesContinuesDespiteItsError) {
    // The first call is asked for 262144 bytes, moves 100 and reports an error. The script is then
    // empty, so the second call takes the other 262094 bytes and its success becomes the result.
    StepDevice* dev = UseSteps({{100, kErrGenFailure}});
    auto data = Pattern(kChunk + 50);
    uint32_t written = 0;
    EXPECT_EQ(m_link.WriteData(data.data(), data.size(), &written), kOk);  // the last chunk's result
    EXPECT_EQ(written, data.size());
    EXPECT_EQ(dev->m_bytes, data);
    // The rest after the 100 bytes fits in one chunk.
    EXPECT_EQ(dev->m_asked, (std::vector<uint32_t>{kChunk, kChunk + 50 - 100}));
}

// The data pointer is checked before the device: a closed link given null reports the bad
// parameter, and only with a valid buffer does it report the missing handle. The count is set to 0
// in each case.
TEST_F(TransportTest, NullPointersAndMissingDevice) {
    CUsbLink closed;
    uint8_t buf[8] = {};
    uint32_t n = 99;
    struct Case {
        CUsbLink* link;
        bool nullData;
        Result expected;
    };
    const Case cases[] = {
        {&m_link, true, kErrInvalidParameter},
        {&closed, true, kErrInvalidParameter},
        {&closed, false, kErrInvalidHandle},
    };
    for (const Case& c : cases) {
        n = 99;
        EXPECT_EQ(c.link->WriteData(c.nullData ? nullptr : buf, sizeof buf, &n), c.expected);
        EXPECT_EQ(n, 0u);
        n = 99;
        EXPECT_EQ(c.link->ReadData(c.nullData ? nullptr : buf, sizeof buf, &n), c.expected);
        EXPECT_EQ(n, 0u);
    }
    // The single transfers take the device as an argument, so a null one is refused even though
    // the link itself is open.
    EXPECT_EQ(m_link.SingleWrite(nullptr, buf, 8, &n, 100), kErrInvalidHandle);
    EXPECT_EQ(m_link.SingleRead(nullptr, buf, 8, &n, 100), kErrInvalidHandle);
}

TEST_F(TransportTest, ReadZeroesTheBufferAndTakesAShortReply) {
    m_device->QueueBytes({0x01, 'O', 'K'});
    uint8_t buf[16];
    // Filled with a value other than 0, so the 13 zeros after the three-byte reply must come from
    // ReadData.
    std::fill(std::begin(buf), std::end(buf), 0xEE);
    uint32_t read = 0;
    EXPECT_EQ(m_link.ReadData(buf, sizeof buf, &read), kOk);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 16),
              (std::vector<uint8_t>{0x01, 'O', 'K', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(TransportTest, ReadOfSizeZeroReadsNothing) {
    m_device->QueueText("OK");
    uint8_t buf[1] = {0xEE};
    uint32_t read = 5;
    EXPECT_EQ(m_link.ReadData(buf, 0, &read), kOk);
    EXPECT_EQ(read, 0u);
    // With size 0 the buffer is not touched, and the queued reply stays for the next read.
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(m_device->PendingReplies(), 1u);
}

TEST_F(TransportTest, ReadOutcomes) {
    uint8_t buf[512];
    uint32_t read = 0;
    m_device->QueueBytes({});  // completed with nothing
    EXPECT_EQ(m_link.ReadData(buf, sizeof buf, &read), kErrBadLength);
    EXPECT_EQ(read, 0u);
    m_device->QueueReadError(kErrDeviceNotConnected);
    EXPECT_EQ(m_link.ReadData(buf, sizeof buf, &read), kErrDeviceNotConnected);
    m_device->QueueStall();
    EXPECT_EQ(m_link.ReadData(buf, sizeof buf, &read), kErrIoIncomplete);
    EXPECT_EQ(read, 0u);
    // This is the total slept so far, so the empty completion and the read error before the stall
    // returned without waiting.
    EXPECT_EQ(m_clock.Slept(), 5000u);  // the read time-out, on the virtual clock
    m_device->QueueText("OK");
    EXPECT_EQ(m_link.ReadData(buf, sizeof buf, &read), kOk);  // the next read works
    // The two letters arrive as a reply of four bytes.
    EXPECT_EQ(read, 4u);
}

TEST_F(TransportTest, ReadAsksAtMostOneChunk) {
    // The chunk limit bounds a read as well: the buffer has room for 512 bytes, but only 4 of the
    // 8 queued ones are taken.
    m_link.m_dwMaxChunk = 4;
    m_device->QueueBytes({1, 2, 3, 4, 5, 6, 7, 8});
    uint8_t buf[512];
    uint32_t read = 0;
    EXPECT_EQ(m_link.ReadData(buf, sizeof buf, &read), kOk);
    EXPECT_EQ(read, 4u);
}

TEST_F(TransportTest, ReadDumpsTextReplyAndAtMost256Bytes) {
    LogAt(1);
    uint8_t buf[512];
    uint32_t read = 0;
    m_device->QueueBytes({0x01, 0x4F, 0x4B});
    ASSERT_EQ(m_link.ReadData(buf, sizeof buf, &read), kOk);
    EXPECT_EQ(Logged(), "[T] << 01 4F 4B \n               == OK\n");

    // The file is removed while the link still has it open, so the End banner from switching off
    // goes to the deleted file. LogAt then starts an empty one. Switching off first and not
    // removing the file would leave old lines in the comparison.
    std::filesystem::remove(LogFile());
    m_link.SetLogEnable(0, nullptr, 0);
    LogAt(1);
    auto big = Pattern(300);
    m_device->QueueBytes(big);
    ASSERT_EQ(m_link.ReadData(buf, sizeof buf, &read), kOk);
    // Only the dump is limited to 256 bytes; the caller still gets all 300.
    EXPECT_EQ(read, 300u);
    EXPECT_EQ(Logged(), "[T] << " + DumpText(big.data(), 256));
}

TEST_F(TransportTest, OpenFailureLeavesNoHandle) {
    CUsbLink link;
    link.m_szSymbolicLink = m_dir / "no-such-device";
    EXPECT_EQ(link.CreatePipes(), kErrOpenFailed);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.m_hPipe, nullptr);
}

// CreatePipes gives up the device it had before the new open has succeeded, so a failed reopen
// does not fall back to the old one.
TEST_F(TransportTest, ReopeningToABadPathLeavesTheLinkClosed) {
    ASSERT_TRUE(m_link.IsOpen());
    m_link.m_szSymbolicLink = m_dir / "no-such-device";
    EXPECT_EQ(m_link.CreatePipes(), kErrOpenFailed);
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_EQ(m_link.m_hPipe, nullptr);
}

// Closing drops only the device handle. The path, the lock flag and m_dwModelSN stay, so the link
// can be opened again without being set up anew.
TEST_F(TransportTest, CloseKeepsPathsAndSettings) {
    m_link.m_bMutexEnabled = 1;
    m_link.m_dwModelSN = 17;
    EXPECT_EQ(m_link.CloseUsb(), kOk);
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_EQ(m_link.m_hPipe, nullptr);
    EXPECT_EQ(m_link.m_szSymbolicLink, "scripted:printer");
    EXPECT_EQ(m_link.m_bMutexEnabled, 1);
    EXPECT_EQ(m_link.m_dwModelSN, 17);
    uint8_t b = 0;
    uint32_t n = 0;
    // After the close a write reports the missing handle and does not open the device again by
    // itself.
    EXPECT_EQ(m_link.WriteData(&b, 1, &n), kErrInvalidHandle);
}

}  // namespace
}  // namespace halvex
