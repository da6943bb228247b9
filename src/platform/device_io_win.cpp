// The Windows device backend: the USB printing interface's device path (or a named pipe that
// stands in for a printer) opened for overlapped I/O. Every transfer waits for its completion
// event up to its time-out; one that does not complete in time is cancelled, and its end is
// awaited, so the buffer is never written after the call returned.
#include <windows.h>

#include <algorithm>

#include "platform/device_io.h"
#include "platform/text.h"

namespace halvex {

namespace {

class OverlappedDevice : public DeviceIo {
public:
    OverlappedDevice(HANDLE handle, HANDLE event) : m_handle(handle), m_event(event) {}
    ~OverlappedDevice() override {
        CancelIo(m_handle);
        CloseHandle(m_handle);
        CloseHandle(m_event);
    }

    Result Write(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t timeoutMs) override {
        return Transfer(false, const_cast<uint8_t*>(data), len, written, timeoutMs);
    }

    Result Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) override {
        const Result r = Transfer(true, buffer, len, read, timeoutMs);
        // A pipe whose other end went away reads as the end of data, as a closed device does.
        return r == ERROR_BROKEN_PIPE ? kOk : r;
    }

    void Cancel() override { CancelIo(m_handle); }

    DroppedInput DiscardInput(uint32_t waitMs) override {
        // The printing interface keeps no input queue to purge: read what comes, wait only for
        // the first piece, and stop at the first read that finds nothing. Bounded, so a device
        // that never stops sending cannot hold us.
        DroppedInput dropped;
        uint8_t scratch[4096];
        uint32_t timeout = waitMs;
        while (!dropped.Endless()) {
            uint32_t got = 0;
            if (Transfer(true, scratch, sizeof scratch, &got, timeout) != kOk || got == 0) break;
            dropped.Add(scratch, got);
            timeout = 0;
        }
        return dropped;
    }

private:
    Result Transfer(bool read, uint8_t* buffer, uint32_t len, uint32_t* moved, uint32_t timeoutMs) {
        *moved = 0;
        if (len == 0) return kOk;
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_event;
        ResetEvent(m_event);
        const BOOL started = read ? ReadFile(m_handle, buffer, len, nullptr, &overlapped)
                                  : WriteFile(m_handle, buffer, len, nullptr, &overlapped);
        if (!started) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) return error;
        }
        DWORD count = 0;
        Result result = kOk;
        if (WaitForSingleObject(m_event, timeoutMs) != WAIT_OBJECT_0) {
            CancelIo(m_handle);
            // The cancelled transfer still ends, possibly with bytes it moved just before: wait
            // for that end, and keep what it moved.
            if (GetOverlappedResult(m_handle, &overlapped, &count, TRUE)) {
                *moved = count;
                return kOk;
            }
            result = kErrIoIncomplete;
        } else if (!GetOverlappedResult(m_handle, &overlapped, &count, FALSE)) {
            result = GetLastError();
        }
        *moved = count;
        return result;
    }

    HANDLE m_handle;
    HANDLE m_event;
};

}  // namespace

std::unique_ptr<DeviceIo> OpenCharDevice(const std::string& path, Result* error) {
    const std::wstring wide = Utf8ToWide(path);
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error) *error = kErrOpenFailed;
        return nullptr;
    }
    // Manual reset, initially signalled: each transfer resets it before it starts.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (!event) {
        const Result r = GetLastError();
        CloseHandle(handle);
        if (error) *error = r;
        return nullptr;
    }
    if (error) *error = kOk;
    return std::make_unique<OverlappedDevice>(handle, event);
}

}  // namespace halvex
