/*
 * Sleeps out the whole wait on the clock that is current at that call, then reports no change.
 */
#include "platform/clock.h"
#include "platform/device_watch.h"

namespace halvex {

namespace {

class ClockPollingWatch : public DeviceWatch {
public:
    bool WaitForChange(uint32_t ms) override {
        CurrentClock().Sleep(ms);
        return false;
    }
};

}  // namespace

std::unique_ptr<DeviceWatch> PollingDeviceWatch() { return std::make_unique<ClockPollingWatch>(); }

}  // namespace halvex
