#include "platform/stop_signal_pipe.h"

namespace halvex {

// A window program has no console: closing the window and ending the session reach it as
// window messages, which the window handles itself.
StopSignalPipe::StopSignalPipe() = default;
StopSignalPipe::~StopSignalPipe() = default;
void StopSignalPipe::Notify(void*) {}
void StopSignalPipe::Drain() {}

}  // namespace halvex
