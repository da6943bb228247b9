// Overlapped device I/O against a named pipe standing in for the printer, and the discovery
// on a machine without printers.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "link/usb_link.h"
#include "platform/device_io.h"
#include "platform/enumerator.h"
#include "platform/text.h"

namespace halvex {
namespace {

// The printer's end of the pipe; the tool's end is opened by path like a printer interface.
class PipePrinter {
public:
    // The path joins the process id and a counter, so the second printer of process 4120 ends in
    // -4120-2 and parallel runs don't meet. The handle isn't overlapped, so Send and Receive
    // block. A client can open the path as soon as the pipe exists, without a connect call here.
    PipePrinter()
        : m_path("\\\\.\\pipe\\halvex-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(++s_count)) {
        m_pipe =
            CreateNamedPipeA(m_path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    }
    ~PipePrinter() {
        if (m_pipe != INVALID_HANDLE_VALUE) CloseHandle(m_pipe);
    }
    const std::string& Path() const { return m_path; }
    bool Ok() const { return m_pipe != INVALID_HANDLE_VALUE; }

    void Send(const std::string& bytes) {
        DWORD n = 0;
        WriteFile(m_pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    }
    // Waits until some bytes arrive, then returns what is there up to size, so call it after the
    // device has written.
    std::string Receive(DWORD size) {
        std::string bytes(size, '\0');
        DWORD n = 0;
        ReadFile(m_pipe, bytes.data(), size, &n, nullptr);
        bytes.resize(n);
        return bytes;
    }
    void HangUp() {
        CloseHandle(m_pipe);
        // Marks the handle as gone so that the destructor doesn't close it a second time.
        m_pipe = INVALID_HANDLE_VALUE;
    }

private:
    static inline int s_count = 0;
    std::string m_path;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
};

// One read of the device, as text.
std::string ReadText(DeviceIo& device, uint32_t timeoutMs, Result* result) {
    uint8_t buffer[512] = {};
    uint32_t read = 0;
    *result = device.Read(buffer, sizeof buffer, &read, timeoutMs);
    // Built from the count, so zero bytes inside the data survive and a read of nothing gives an
    // empty string.
    return std::string(reinterpret_cast<char*>(buffer), read);
}

TEST(WindowsTransport, BytesGoBothWaysThroughTheOverlappedDevice) {
    PipePrinter printer;
    ASSERT_TRUE(printer.Ok());
    Result error = 1;
    auto device = OpenCharDevice(printer.Path(), &error);
    ASSERT_TRUE(device) << error;

    // The literal is split because a hex escape takes every hex digit after it: unsplit, D and d
    // would join \x1b. The frame is 8 bytes, so the receive of 64 below returns less than it asks
    // for.
    const std::string frame =
        "\x1b"
        "Ddm;cc\r";
    uint32_t written = 0;
    EXPECT_EQ(device->Write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), &written, 5000), kOk);
    EXPECT_EQ(written, frame.size());
    EXPECT_EQ(printer.Receive(64), frame);

    printer.Send("\x01OK");
    Result result = 1;
    EXPECT_EQ(ReadText(*device, 5000, &result), "\x01OK");
    EXPECT_EQ(result, kOk);
}

TEST(WindowsTransport, AReadThatSeesNothingTimesOutIsCancelledAndTheNextReadWorks) {
    PipePrinter printer;
    auto device = OpenCharDevice(printer.Path(), nullptr);
    ASSERT_TRUE(device);
    uint8_t buffer[64] = {};
    // Preset to 99 so the check below proves that a timed-out read sets the count to 0.
    uint32_t read = 99;
    EXPECT_EQ(device->Read(buffer, sizeof buffer, &read, 100), kErrIoIncomplete);
    EXPECT_EQ(read, 0u);

    // The cancelled read took nothing: what comes next is read whole.
    printer.Send(
        "\x01"
        "AB");
    Result result = 1;
    EXPECT_EQ(ReadText(*device, 5000, &result),
              "\x01"
              "AB");
    EXPECT_EQ(result, kOk);
}

TEST(WindowsTransport, LateInputIsDiscardedBeforeTheNextExchange) {
    PipePrinter printer;
    auto device = OpenCharDevice(printer.Path(), nullptr);
    ASSERT_TRUE(device);
    // Sent first so that it already waits in the pipe. A byte pipe keeps no message bounds, so
    // without the discard these 11 bytes would come ahead of the 6 fresh ones.
    printer.Send("\x01LATE REPLY");
    device->DiscardInput(1000);
    printer.Send(
        "\x01"
        "FRESH");
    Result result = 1;
    EXPECT_EQ(ReadText(*device, 5000, &result),
              "\x01"
              "FRESH");
    EXPECT_EQ(result, kOk);
}

TEST(WindowsTransport, APrinterThatWentAwayReadsAsTheEndOfData) {
    PipePrinter printer;
    auto device = OpenCharDevice(printer.Path(), nullptr);
    ASSERT_TRUE(device);
    printer.HangUp();
    Result result = 1;
    EXPECT_EQ(ReadText(*device, 1000, &result), "");
    EXPECT_EQ(result, kOk);
}

TEST(WindowsTransport, ThroughTheLinkAnEmptyReadIsResult24AndAMissingPathIs110) {
    PipePrinter printer;
    CUsbLink link;
    link.m_szSymbolicLink = printer.Path();
    ASSERT_EQ(link.CreatePipes(), kOk);
    printer.HangUp();
    uint8_t buffer[16];
    uint32_t read = 0;
    // Unlike the device, which reports success with no bytes, the link turns an empty read into an
    // error.
    EXPECT_EQ(link.ReadData(buffer, sizeof buffer, &read), kErrBadLength);

    CUsbLink missing;
    missing.m_szSymbolicLink = "\\\\.\\pipe\\halvex-test-no-such-printer";
    EXPECT_EQ(missing.CreatePipes(), kErrOpenFailed);
    EXPECT_FALSE(missing.IsOpen());
}

TEST(WindowsDiscovery, AMachineWithoutPrintersListsNoneAndTheLinkSaysNotConnected) {
    // Starts with a stale entry to show that List empties the vector even when it finds nothing.
    std::vector<UsbPrinterInterface> found{{"stale", "stale", true}};
    EXPECT_EQ(SystemEnumerator().List(found), kOk);
    EXPECT_TRUE(found.empty());
    CUsbLink link;
    EXPECT_EQ(link.OpenUsbByVendor(1), kErrDeviceNotConnected);
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace
}  // namespace halvex
