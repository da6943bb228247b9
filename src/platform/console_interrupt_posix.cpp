#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/console_interrupt.h"

namespace halvex {

namespace {

std::atomic<InterruptRequestsStop::StopFn> g_stop{nullptr};
std::atomic<void*> g_context{nullptr};
std::atomic<const char*> g_note{nullptr};
struct sigaction g_previous {};

extern "C" void OnInterrupt(int) {
    if (auto stop = g_stop.load()) stop(g_context.load());
    if (const char* note = g_note.load()) {
        ssize_t ignored = ::write(STDERR_FILENO, note, std::strlen(note));
        (void)ignored;
    }
    ::signal(SIGINT, SIG_DFL);
}

}  // namespace

InterruptRequestsStop::InterruptRequestsStop(StopFn stop, void* context, const char* note) {
    g_context = context;
    g_note = note;
    g_stop = stop;
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // an answer line being typed is still read
    sigaction(SIGINT, &action, &g_previous);
}

InterruptRequestsStop::~InterruptRequestsStop() {
    sigaction(SIGINT, &g_previous, nullptr);
    g_stop = nullptr;
    g_context = nullptr;
}

}  // namespace halvex
