#pragma once
// Tells a front end when the attached printers may have changed, so it lists them again at
// once instead of finding out at the next button press. It only wakes the caller: what changed
// is found by listing the printers (the enumeration seam) again.
#include <cstdint>
#include <memory>

namespace halvex {

class DeviceWatch {
public:
    virtual ~DeviceWatch() = default;
    // Waits up to ms for a change in the places printers appear; true when something there
    // changed (or may have: a watch that cannot tell says true after its wait).
    virtual bool WaitForChange(uint32_t ms) = 0;
};

// The system's watch. Linux: inotify on the device folder (HALVEX_DEV_ROOT or /dev, and its
// usb folder) and the usbmisc class folder of sysfs (HALVEX_SYSFS_ROOT or /sys), which sees
// the fake tree of the simulator daemon as well as the kernel's; where inotify cannot be used
// it waits and says true, so the caller simply lists again. Windows: the same waiting poll.
std::unique_ptr<DeviceWatch> OpenDeviceWatch();

// A watch that never sees anything: waits on the current clock and says true, so a caller
// lists again after each wait (the in-process simulated printer, a virtual clock).
std::unique_ptr<DeviceWatch> PollingDeviceWatch();

}  // namespace halvex
