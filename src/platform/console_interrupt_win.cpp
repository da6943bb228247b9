#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/console_interrupt.h"

namespace halvex {

namespace {

std::atomic<InterruptRequestsStop::StopFn> g_stop{nullptr};
std::atomic<void*> g_context{nullptr};
std::atomic<const char*> g_note{nullptr};
std::atomic<bool> g_asked{false};

// Runs on a thread of its own that the system starts for the console event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (g_asked.exchange(true)) return FALSE;  // the second one: the default handler ends us
    if (auto stop = g_stop.load()) stop(g_context.load());
    if (const char* note = g_note.load()) std::fputs(note, stderr);
    return TRUE;
}

}  // namespace

InterruptRequestsStop::InterruptRequestsStop(StopFn stop, void* context, const char* note) {
    g_context = context;
    g_note = note;
    g_asked = false;
    g_stop = stop;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptRequestsStop::~InterruptRequestsStop() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_stop = nullptr;
    g_context = nullptr;
}

}  // namespace halvex
