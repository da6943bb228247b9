#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>

#include "platform/console_interrupt.h"

namespace halvex {

namespace {

// Ctrl-C, the end of the program asked for (kill, a shutdown) and a closed terminal.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<InterruptRequestsStop::StopFn> g_stop{nullptr};
std::atomic<void*> g_context{nullptr};
std::atomic<const char*> g_note{nullptr};
// The handlers before the outermost scope; an inner scope only changes what a request calls.
struct sigaction g_previous[std::size(kStopSignals)]{};
int g_depth = 0;

extern "C" void OnStopSignal(int) {
    // The second one of any of them takes the default way out: the program ends at once.
    for (int s : kStopSignals) ::signal(s, SIG_DFL);
    if (auto stop = g_stop.load()) stop(g_context.load());
    if (const char* note = g_note.load()) {
        ssize_t ignored = ::write(STDERR_FILENO, note, std::strlen(note));
        (void)ignored;
    }
}

}  // namespace

InterruptRequestsStop::InterruptRequestsStop(StopFn stop, void* context, const char* note)
    : m_previousStop(g_stop.load()), m_previousContext(g_context.load()), m_previousNote(g_note.load()) {
    g_context = context;
    g_note = note;
    g_stop = stop;
    if (g_depth++ > 0) return;
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;  // an answer line being typed is still read
    for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &action, &g_previous[i]);
}

InterruptRequestsStop::~InterruptRequestsStop() {
    if (--g_depth == 0)
        for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &g_previous[i], nullptr);
    g_stop = m_previousStop;
    g_context = m_previousContext;
    g_note = m_previousNote;
}

void InterruptRequestsStop::SetNote(const char* note) { g_note = note; }

}  // namespace halvex
