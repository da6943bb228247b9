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
    // changed. A watch that cannot see changes waits and says false: its caller lists the
    // printers again once a second all the same (kRosterRelistMs), which finds them.
    virtual bool WaitForChange(uint32_t ms) = 0;
};

// The system's watch. Linux: inotify on the device folder (HALVEX_DEV_ROOT or /dev, and its
// usb folder) and the usbmisc class folder of sysfs (HALVEX_SYSFS_ROOT or /sys), which sees
// the fake tree of the simulator daemon as well as the kernel's; where inotify cannot be used
// it only waits. Windows: it only waits (the once-a-second listing finds the changes).
std::unique_ptr<DeviceWatch> OpenDeviceWatch();

// A watch that sees nothing: it waits on the current clock (the in-process simulated printer,
// a named device, a virtual clock).
std::unique_ptr<DeviceWatch> PollingDeviceWatch();

}  // namespace halvex
