/*
 * Checks byte transfer through a character device and the choice of device by path prefix. The
 * transfer tests open the slave end of a pseudo terminal as the device and play the other side
 * through its master end, so no hardware is needed. The prefix test registers, replaces and clears
 * a provider in turn, so its steps depend on their order.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/device_io.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::PseudoTerminal;

// Reads from fd until want bytes arrived or nothing comes for a second.
std::string ReadAvailable(int fd, size_t want) {
    std::string got;
    char buf[256];
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        // The second starts anew with each chunk, so it limits silence, not the total time.
        if (::poll(&p, 1, 1000) <= 0) break;
        // May take in more than want bytes; a surplus then shows up as a mismatch in the caller's
        // comparison.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

TEST(CharDevice, MissingPathFailsToOpen) {
    Result error = kOk;
    EXPECT_EQ(OpenCharDevice("/nonexistent/halvex/lp0", &error), nullptr);
    EXPECT_EQ(error, kErrOpenFailed);
}

// The literal is split because a hex escape would swallow the D and d after 1B and the e after 00.
// The explicit length of 14 keeps the zero byte, where a plain C string would end.
TEST(CharDevice, TerminalPassesEveryByteUnchanged) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    Result error = 1;
    auto dev = OpenCharDevice(pty.SlaveName(), &error);
    ASSERT_TRUE(dev);
    ASSERT_EQ(error, kOk);

    // CR, LF, ESC, ^C, ^D, ^S and a high byte: a cooked terminal would translate, echo or act on them.
    const std::string bytes(
        "\x1B"
        "Ddm\r\n\x03\x04\x13\xFF\x00"
        "end",
        14);
    uint32_t written = 0;
    ASSERT_EQ(dev->Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &written, 1000), kOk);
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(ReadAvailable(pty.Master(), bytes.size()), bytes);

    ASSERT_TRUE(pty.Send(bytes));
    std::string got;
    // One read may return only part of the 14 bytes, so pieces are joined, over at most ten reads.
    for (int i = 0; i < 10 && got.size() < bytes.size(); ++i) {
        uint8_t buf[64];
        uint32_t read = 0;
        ASSERT_EQ(dev->Read(buf, sizeof buf, &read, 1000), kOk);
        got.append(reinterpret_cast<char*>(buf), read);
    }
    EXPECT_EQ(got, bytes);
    // Nothing was echoed back to the other side.
    pollfd p{pty.Master(), POLLIN, 0};
    // The written bytes were drained from the master above, so anything readable now would be an
    // echo.
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST(CharDevice, ReadWithoutDataTimesOutThenWorks) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    auto dev = OpenCharDevice(pty.SlaveName(), nullptr);
    ASSERT_TRUE(dev);
    uint8_t buf[16];
    // A nonzero start shows that a timed-out read itself sets the count to 0.
    uint32_t read = 77;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dev->Read(buf, sizeof buf, &read, 100), kErrIoIncomplete);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    EXPECT_EQ(read, 0u);

    ASSERT_TRUE(pty.Send(std::string("\x01OK\0", 4)));
    ASSERT_EQ(dev->Read(buf, sizeof buf, &read, 1000), kOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), read), std::string("\x01OK\0", 4));
}

TEST(CharDevice, ZeroLengthTransfersMoveNothing) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    auto dev = OpenCharDevice(pty.SlaveName(), nullptr);
    ASSERT_TRUE(dev);
    uint8_t b = 0;
    uint32_t n = 5;
    EXPECT_EQ(dev->Write(&b, 0, &n, 10), kOk);
    EXPECT_EQ(n, 0u);
    n = 5;
    EXPECT_EQ(dev->Read(&b, 0, &n, 10), kOk);
    EXPECT_EQ(n, 0u);
}

// Reports every write as complete and every read as empty, without touching the buffers.
class NullDevice : public DeviceIo {
public:
    Result Write(const uint8_t*, uint32_t len, uint32_t* written, uint32_t) override {
        *written = len;
        return kOk;
    }
    Result Read(uint8_t*, uint32_t, uint32_t* read, uint32_t) override {
        *read = 0;
        return kOk;
    }
};

TEST(OpenDevice, RegisteredPrefixGoesToItsProvider) {
    std::string seen;
    // The provider refers to the local seen, so it must be unregistered before this test returns.
    RegisterDeviceProvider("fake:", [&](const std::string& path, Result* error) -> std::unique_ptr<DeviceIo> {
        seen = path;
        *error = kOk;
        return std::make_unique<NullDevice>();
    });
    Result error = 1;
    EXPECT_TRUE(OpenDevice("fake:one", &error));
    EXPECT_EQ(error, kOk);
    EXPECT_EQ(seen, "fake:one");

    // A provider that gives nothing without naming an error still fails the open.
    RegisterDeviceProvider("fake:", [](const std::string&, Result*) { return std::unique_ptr<DeviceIo>(); });
    // error still holds kOk from the first open and this provider leaves it alone, so OpenDevice
    // itself must set the failure.
    EXPECT_FALSE(OpenDevice("fake:two", &error));
    EXPECT_EQ(error, kErrOpenFailed);

    RegisterDeviceProvider("fake:", nullptr);
    EXPECT_FALSE(OpenDevice("fake:three", &error));  // now a character device path that does not exist
    EXPECT_EQ(error, kErrOpenFailed);
}

}  // namespace
}  // namespace halvex
