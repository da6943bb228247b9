#pragma once
// Ctrl-C, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and closing the console) as a
// request to stop a long job: while an InterruptRequestsStop lives, the first of them calls its
// stop function (which must only set a flag or write to a pipe: it runs in a signal handler)
// and writes its note, when there is one, to standard error; a second one ends the program at
// once, as usual. What a job leaves unfinished then is in its journal.
namespace halvex {

class InterruptRequestsStop {
public:
    using StopFn = void (*)(void* context);
    InterruptRequestsStop(StopFn stop, void* context, const char* note);
    ~InterruptRequestsStop();
    InterruptRequestsStop(const InterruptRequestsStop&) = delete;
    InterruptRequestsStop& operator=(const InterruptRequestsStop&) = delete;

    // The note the first request writes from now on.
    void SetNote(const char* note);

private:
    StopFn m_previousStop;
    void* m_previousContext;
    const char* m_previousNote;
};

}  // namespace halvex
