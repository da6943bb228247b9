// Windows: the printers are listed again after each wait (SetupDi enumeration is cheap enough
// for a poll once a second).
#include "platform/device_watch.h"

namespace halvex {

std::unique_ptr<DeviceWatch> OpenDeviceWatch() { return PollingDeviceWatch(); }

}  // namespace halvex
