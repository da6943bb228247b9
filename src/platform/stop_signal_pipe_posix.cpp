/*
 * Turns a stop request into a byte in a pipe, so that an event loop can wait for it as for any
 * other descriptor.
 */
#include <fcntl.h>
#include <unistd.h>

#include "platform/stop_signal_pipe.h"

namespace halvex {

StopSignalPipe::StopSignalPipe() {
    int fds[2];
    // Non-blocking at both ends: Notify cannot hang on a full pipe, and Drain ends once the pipe
    // is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_read = fds[0];
    m_write = fds[1];
    m_requests = std::make_unique<InterruptRequestsStop>(&StopSignalPipe::Notify, this, nullptr);
}

StopSignalPipe::~StopSignalPipe() {
    // Goes before the descriptors that Notify writes to are closed.
    m_requests.reset();
    if (m_read >= 0) ::close(m_read);
    if (m_write >= 0) ::close(m_write);
}

// In the signal handler: one write, nothing else.
void StopSignalPipe::Notify(void* self) {
    const char byte = 1;
    ssize_t ignored = ::write(static_cast<StopSignalPipe*>(self)->m_write, &byte, 1);
    (void)ignored;
}

void StopSignalPipe::Drain() {
    char buffer[16];
    while (m_read >= 0 && ::read(m_read, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace halvex
