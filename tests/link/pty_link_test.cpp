/*
 * Runs the link against a real pseudo terminal, so that chunking, time-outs and hang-ups go
 * through the kernel and not through a scripted device. The link opens the slave side by name as
 * if it were the printer's device, and the test plays the printer on the master side. Long writes
 * need a Drain reading the master at the same time, because the terminal buffers only a little.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/usb_link.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::PseudoTerminal;
using test::TempFolder;

// Drains the other side of the terminal on a thread until want bytes came or it stays quiet.
class Drain {
public:
    Drain(int fd, size_t want)
        : m_thread([this, fd, want] {
              uint8_t buf[65536];
              while (m_bytes.size() < want) {
                  pollfd p{fd, POLLIN, 0};
                  // Three seconds of silence end the drain, so lost bytes make the comparison fail
                  // and do not hang the test.
                  if (::poll(&p, 1, 3000) <= 0) break;
                  ssize_t n = ::read(fd, buf, sizeof buf);
                  if (n <= 0) break;
                  m_bytes.insert(m_bytes.end(), buf, buf + n);
              }
          }) {}
    // The bytes are shared with the thread without a lock, so they may be read only after the
    // join. The joinable check lets the destructor call this again.
    const std::vector<uint8_t>& Join() {
        if (m_thread.joinable()) m_thread.join();
        return m_bytes;
    }
    ~Drain() { Join(); }

private:
    // Must be declared before m_thread, which starts running in the constructor and adds to this
    // vector straight away.
    std::vector<uint8_t> m_bytes;
    std::thread m_thread;
};

class PtyLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_pty.Ok());
        m_link.m_szSymbolicLink = m_pty.SlaveName();
        ASSERT_EQ(m_link.CreatePipes(), kOk);
    }

    TempFolder m_dir;
    PseudoTerminal m_pty;
    CUsbLink m_link;
};

TEST_F(PtyLinkTest, ReadWithoutDataTimesOutAndTheNextReadWorks) {
    m_link.m_dwTimeOutR = 100;
    uint8_t buf[512];
    // A value other than 0, to show that a read that times out resets the count.
    uint32_t read = 7;
    EXPECT_EQ(m_link.ReadData(buf, sizeof buf, &read), kErrIoIncomplete);
    EXPECT_EQ(read, 0u);
    ASSERT_TRUE(
        m_pty.Send(std::string("\x01"
                               "OK\0",
                               4)));
    EXPECT_EQ(m_link.ReadData(buf, sizeof buf, &read), kOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), read), std::string("\x01"
                                                                           "OK\0",
                                                                           4));
}

TEST_F(PtyLinkTest, LongWriteGoesOutAsFullChunksThenTheRest) {
    std::string log = m_dir / "pty.log";
    m_link.SetLogEnable(2, ToWide(log).c_str(), 0);
    // Two full chunks of 262144 and a rest of 75712 make 600000 bytes.
    std::vector<uint8_t> data(2 * 262144 + 75712);
    // The shifted term changes the pattern every 512 bytes, so a lost or swapped block does not go
    // unnoticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    // Has to run before the write starts, or the terminal fills up and the write times out.
    Drain drain(m_pty.Master(), data.size());
    uint32_t written = 0;
    EXPECT_EQ(m_link.WriteData(data.data(), static_cast<uint32_t>(data.size()), &written), kOk);
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(drain.Join() == data) << "bytes lost, added or changed on the way";

    std::string text = test::MaskTimes(test::ReadFile(log));
    const char* chunkLines[] = {
        "SingleWrite() return 0, dwWriteLen = 262144, BytesWritten = 262144, dwWriteAmount = 262144,\n",
        "SingleWrite() return 0, dwWriteLen = 262144, BytesWritten = 262144, dwWriteAmount = 524288,\n",
        "SingleWrite() return 0, dwWriteLen = 75712, BytesWritten = 75712, dwWriteAmount = 600000,\n",
    };
    size_t pos = 0;
    for (const char* line : chunkLines) {
        // Each search starts where the last line was found, so the chunks must be logged in this
        // order.
        pos = text.find(line, pos);
        EXPECT_NE(pos, std::string::npos) << line;
    }
    EXPECT_NE(text.find("[T] \t dwDataLen = 600000, dwSendRtrn = 600000,\n"), std::string::npos);
}

TEST_F(PtyLinkTest, WriteNobodyReadsTimesOut) {
    m_link.m_dwTimeOutW = 100;
    // Four MiB is far more than a terminal holds unread, so the write must stall partway.
    std::vector<uint8_t> data(4 * 1024 * 1024, 0x5A);
    uint32_t written = 0;
    EXPECT_EQ(m_link.WriteData(data.data(), static_cast<uint32_t>(data.size()), &written), kErrIoIncomplete);
    EXPECT_LT(written, data.size());
}

// The printer goes away while the link is open (the terminal's far side closes, as the
// simulator daemon's does): writes and reads say the printer is not connected, at once.
TEST(PtyHangUp, TransfersToAGonePrinterAreNotConnected) {
    auto pty = std::make_unique<PseudoTerminal>();
    ASSERT_TRUE(pty->Ok());
    CUsbLink link;
    link.m_szSymbolicLink = pty->SlaveName();
    ASSERT_EQ(link.CreatePipes(), kOk);
    pty.reset();
    const auto start = std::chrono::steady_clock::now();
    const uint8_t frame[] = {0x1B, 'D', 'd', 'm', 0x0D};
    uint8_t reply[512];
    uint32_t moved = 0;
    EXPECT_EQ(link.WriteData(frame, sizeof frame, &moved), kErrDeviceNotConnected);
    EXPECT_EQ(link.ReadData(reply, sizeof reply, &moved), kErrDeviceNotConnected);
    // Finishing within the read time-out shows that neither call waited for it to expire.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(link.m_dwTimeOutR));
}

}  // namespace
}  // namespace halvex
