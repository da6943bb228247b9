// The character-device backend: a usblp printer (/dev/usb/lpN) or any terminal that speaks
// the protocol (the simulator daemon's pseudo-terminal), with poll() time-outs.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/device_io.h"

namespace halvex {

namespace {

// Waits for fd to become ready for events; returns 0, 996 on time-out, or an error.
Result PollFor(int fd, short events, uint32_t timeoutMs) {
    pollfd pfd{fd, events, 0};
    for (;;) {
        int n = ::poll(&pfd, 1, static_cast<int>(timeoutMs));
        if (n > 0) return kOk;  // readiness or an error condition: the transfer reports which
        if (n == 0) return kErrIoIncomplete;
        if (errno != EINTR) return ResultFromErrno(errno);
    }
}

// Whether the other end of fd hung up: a printer unplugged, the terminal's far side closed.
bool HungUp(int fd) {
    pollfd pfd{fd, 0, 0};
    int n;
    do n = ::poll(&pfd, 1, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 && (pfd.revents & POLLHUP);
}

// The result of a transfer that failed with err. An I/O error on a device that hung up is a
// printer gone, whatever the driver called it.
Result TransferError(int fd, int err) {
    if (err == EAGAIN) return kErrIoIncomplete;
    if (err == EIO && HungUp(fd)) return kErrDeviceNotConnected;
    return ResultFromErrno(err);
}

class CharDevice : public DeviceIo {
public:
    explicit CharDevice(int fd) : m_fd(fd) {}
    ~CharDevice() override { ::close(m_fd); }

    Result Write(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t timeoutMs) override {
        *written = 0;
        if (len == 0) return kOk;
        if (Result r = PollFor(m_fd, POLLOUT, timeoutMs)) return r;
        ssize_t n;
        do n = ::write(m_fd, data, len);
        while (n < 0 && errno == EINTR);
        if (n < 0) return TransferError(m_fd, errno);
        *written = static_cast<uint32_t>(n);
        return kOk;
    }

    Result Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) override {
        *read = 0;
        if (len == 0) return kOk;
        if (Result r = PollFor(m_fd, POLLIN, timeoutMs)) return r;
        ssize_t n;
        do n = ::read(m_fd, buffer, len);
        while (n < 0 && errno == EINTR);
        if (n < 0) return TransferError(m_fd, errno);
        // Readable and yet nothing to read: the other end hung up (a printer unplugged, the
        // terminal's far side closed).
        if (n == 0) return kErrDeviceNotConnected;
        *read = static_cast<uint32_t>(n);
        return kOk;
    }

    bool InputWaiting() override {
        pollfd pfd{m_fd, POLLIN, 0};
        int n;
        do n = ::poll(&pfd, 1, 0);
        while (n < 0 && errno == EINTR);
        return n > 0 && (pfd.revents & POLLIN);
    }

    DroppedInput DiscardInput(uint32_t waitMs) override {
        DroppedInput dropped;
        if (waitMs > 0) {
            pollfd pfd{m_fd, POLLIN, 0};
            int n;
            do n = ::poll(&pfd, 1, static_cast<int>(waitMs));
            while (n < 0 && errno == EINTR);
            if (n <= 0 || !(pfd.revents & POLLIN)) return dropped;
        }
        // Read what is there, without waiting, and drop it. Bounded, so a device that never
        // stops sending cannot hold us.
        uint8_t scratch[4096];
        while (!dropped.Endless()) {
            ssize_t n = ::read(m_fd, scratch, sizeof scratch);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // nothing more (EAGAIN), end of data or an error: the next transfer reports it
            dropped.Add(scratch, static_cast<size_t>(n));
        }
        // A terminal may have queued more in the meantime.
        if (m_tty && !dropped.Endless()) ::tcflush(m_fd, TCIFLUSH);
        return dropped;
    }

    bool m_tty = false;

private:
    int m_fd;
};

}  // namespace

std::unique_ptr<DeviceIo> OpenCharDevice(const std::string& path, Result* error) {
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = kErrOpenFailed;
        return nullptr;
    }
    // A terminal (the simulator daemon's pseudo-terminal) must pass bytes unchanged.
    termios tio{};
    const bool tty = ::isatty(fd);
    if (tty && ::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    if (error) *error = kOk;
    auto device = std::make_unique<CharDevice>(fd);
    device->m_tty = tty;
    return device;
}

}  // namespace halvex
