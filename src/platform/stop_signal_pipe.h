#pragma once
// The stop requests of InterruptRequestsStop for a program with an event loop (the desktop
// program): while a StopSignalPipe lives, the first SIGTERM, SIGHUP or SIGINT makes ReadFd()
// readable, and the loop closes the window as its close button does (which stops a running
// job at its safe point). A second one ends the program at once.
#include <memory>

#include "platform/console_interrupt.h"

namespace halvex {

class StopSignalPipe {
public:
    StopSignalPipe();
    ~StopSignalPipe();
    StopSignalPipe(const StopSignalPipe&) = delete;
    StopSignalPipe& operator=(const StopSignalPipe&) = delete;

    // Readable once a request came; -1 where a window program gets no such signals (Windows:
    // the system closes the window itself).
    int ReadFd() const { return m_read; }
    // Takes what a request wrote, so the descriptor is quiet again.
    void Drain();

private:
    static void Notify(void* self);

    int m_read = -1, m_write = -1;
    std::unique_ptr<InterruptRequestsStop> m_requests;
};

}  // namespace halvex
