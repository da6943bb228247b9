#pragma once
// Ctrl-C on the console as a request to stop a long job: while an InterruptRequestsStop lives,
// the first Ctrl-C calls its stop function (which must only set a flag) and writes its note to
// standard error; a second Ctrl-C ends the program at once, as usual.
namespace halvex {

class InterruptRequestsStop {
public:
    using StopFn = void (*)(void* context);
    InterruptRequestsStop(StopFn stop, void* context, const char* note);
    ~InterruptRequestsStop();
    InterruptRequestsStop(const InterruptRequestsStop&) = delete;
    InterruptRequestsStop& operator=(const InterruptRequestsStop&) = delete;
};

}  // namespace halvex
