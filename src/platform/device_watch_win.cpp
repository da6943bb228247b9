// Windows: no notification is asked for; the callers' listing once a second (a SetupDi
// enumeration, cheap enough) finds a printer plugged in or out.
#include "platform/device_watch.h"

namespace halvex {

std::unique_ptr<DeviceWatch> OpenDeviceWatch() { return PollingDeviceWatch(); }

}  // namespace halvex
