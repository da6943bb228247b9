#pragma once
// The device enumeration seam: the present USB printer-class interfaces, in a stable order.
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace halvex {

struct UsbPrinterInterface {
    std::string instanceId;  // "USB\VID_xxxx&PID_xxxx\<serial>"
    std::string devicePath;  // what OpenDevice opens
    bool active = false;     // present and usable
};

class DeviceEnumerator {
public:
    virtual ~DeviceEnumerator() = default;
    // Fills out with the present interfaces; returns 0 or a system error.
    virtual Result List(std::vector<UsbPrinterInterface>& out) = 0;
};

// A fixed list, for the simulator, --device and tests.
class FixedEnumerator : public DeviceEnumerator {
public:
    FixedEnumerator() = default;
    explicit FixedEnumerator(std::vector<UsbPrinterInterface> list) : m_list(std::move(list)) {}
    Result List(std::vector<UsbPrinterInterface>& out) override {
        out = m_list;
        return kOk;
    }
    std::vector<UsbPrinterInterface>& Entries() { return m_list; }

private:
    std::vector<UsbPrinterInterface> m_list;
};

// The system's enumerator (on Linux the usblp interfaces in sysfs).
DeviceEnumerator& SystemEnumerator();

// The process-wide current enumerator: the system's unless one was installed.
DeviceEnumerator& CurrentEnumerator();
// Installs enumerator (nullptr restores the system's); returns the previous one.
DeviceEnumerator* SetCurrentEnumerator(DeviceEnumerator* enumerator);

}  // namespace halvex
