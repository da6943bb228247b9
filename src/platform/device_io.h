#pragma once
// The device I/O seam: one open printer interface that moves bytes with time-outs.
// Backends: the system's device (usblp or any device speaking the protocol on Linux, the
// USB printing interface or a named pipe on Windows), the
// in-process simulated printer, and a scripted device for tests.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace halvex {

// The most one DiscardInput drops: a device still sending after this much never stops.
constexpr uint32_t kMaxDiscardBytes = 64 * 4096;
// How much of the dropped input DiscardInput hands back (one reply block).
constexpr uint32_t kDroppedKeptBytes = 512;

// What DiscardInput dropped: how many bytes, and the first of them (a late reply).
struct DroppedInput {
    uint32_t bytes = 0;
    std::vector<uint8_t> first;  // at most kDroppedKeptBytes
    // The input did not stop within what one discard drops.
    bool Endless() const { return bytes >= kMaxDiscardBytes; }
    // Counts n more bytes dropped, keeping them while fewer than kDroppedKeptBytes are kept.
    void Add(const uint8_t* data, size_t n) {
        bytes += static_cast<uint32_t>(n);
        size_t keep = std::min<size_t>(n, kDroppedKeptBytes - first.size());
        first.insert(first.end(), data, data + keep);
    }
};

class DeviceIo {
public:
    virtual ~DeviceIo() = default;
    // One write of at most len bytes, bounded by timeoutMs. *written gets the bytes moved,
    // which may be fewer than len. Returns 0, 996 when nothing completed in time, or an error.
    virtual Result Write(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t timeoutMs) = 0;
    // One read of at most len bytes, bounded by timeoutMs. Returns 0 with *read = 0 when the
    // device signalled end of data, 996 when nothing arrived in time, or an error.
    virtual Result Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) = 0;
    // Drops whatever transfer is outstanding, so the next one starts clean.
    virtual void Cancel() {}
    // Drops input that arrived without being asked for (a reply that came after its read
    // timed out). With waitMs above 0, first waits up to that long for such input to come;
    // the wait ends early once some came. Never blocks longer than waitMs, and drops at most
    // kMaxDiscardBytes, so a device that never stops sending cannot hold it. Says what it
    // dropped; a device that cannot tell reports nothing.
    virtual DroppedInput DiscardInput(uint32_t waitMs) {
        (void)waitMs;
        return {};
    }
    // Whether more input waits to be read right now (never waits); false where it cannot tell.
    virtual bool InputWaiting() { return false; }
};

using DeviceFactory = std::function<std::unique_ptr<DeviceIo>(const std::string& path, Result* error)>;

// Opens a device path for reading and writing. A path that starts with a registered prefix
// goes to that provider; any other path is opened as a character device.
std::unique_ptr<DeviceIo> OpenDevice(const std::string& path, Result* error);

// Registers (or with an empty factory removes) the provider of paths starting with prefix.
void RegisterDeviceProvider(const std::string& prefix, DeviceFactory factory);

// The system's device backend. Linux: a character device opened O_RDWR|O_NONBLOCK with
// poll() time-outs, raw mode on a terminal. Windows: the device path opened for overlapped
// I/O, each transfer waited for up to its time-out and cancelled after it.
std::unique_ptr<DeviceIo> OpenCharDevice(const std::string& path, Result* error);

}  // namespace halvex
