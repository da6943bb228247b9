#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/console_interrupt.h"

namespace halvex {

namespace {

// The system ends a program whose console closes about five seconds after telling it: the
// job gets nearly all of that to reach its safe point and clean up.
constexpr DWORD kCloseGraceMs = 4500;

std::atomic<InterruptRequestsStop::StopFn> g_stop{nullptr};
std::atomic<void*> g_context{nullptr};
std::atomic<const char*> g_note{nullptr};
std::atomic<bool> g_asked{false};
std::atomic<int> g_depth{0};
HANDLE g_ended = nullptr;  // set when the outermost scope ends

// Runs on a thread of its own that the system starts for the console event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (!closing && event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (g_asked.exchange(true)) return FALSE;  // the second one: the default handler ends us
    if (auto stop = g_stop.load()) stop(g_context.load());
    if (const char* note = g_note.load()) std::fputs(note, stderr);
    // The program ends when this returns: the job first reaches its safe point and cleans up.
    if (closing && g_ended) WaitForSingleObject(g_ended, kCloseGraceMs);
    return TRUE;
}

}  // namespace

InterruptRequestsStop::InterruptRequestsStop(StopFn stop, void* context, const char* note)
    : m_previousStop(g_stop.load()), m_previousContext(g_context.load()), m_previousNote(g_note.load()) {
    g_context = context;
    g_note = note;
    g_stop = stop;
    if (g_depth++ > 0) return;
    g_asked = false;
    if (!g_ended) g_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_ended) ResetEvent(g_ended);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptRequestsStop::~InterruptRequestsStop() {
    g_stop = m_previousStop;
    g_context = m_previousContext;
    g_note = m_previousNote;
    if (--g_depth > 0) return;
    if (g_ended) SetEvent(g_ended);
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

void InterruptRequestsStop::SetNote(const char* note) { g_note = note; }

}  // namespace halvex
