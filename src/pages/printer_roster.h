#pragma once
// The printers attached now, as discovery finds them (no printer is opened or asked anything):
// each one's device path, model and serial, which of them the pages work with, and what
// changed between two listings.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/enumerator.h"

namespace halvex {

// A front end that watches for printers lists them again at least this often, whatever its
// device watch saw (a watch that missed a change costs a second, no more).
constexpr uint32_t kRosterRelistMs = 1000;

struct AttachedPrinter {
    std::string devicePath;
    std::string instanceId;
    uint32_t usbId = 0;     // vendor id in the high half, product id in the low half
    int model = -1;         // the model table's row, -1 for a product it does not list
    std::string modelName;  // its display name, "(unlisted)" for -1
    std::string serial;     // the serial number of the USB device (what --serial names)
    bool active = false;    // present and usable

    // The same printer in the same place.
    bool operator==(const AttachedPrinter& other) const {
        return devicePath == other.devicePath && instanceId == other.instanceId && active == other.active;
    }
};

// One vendor interface as a printer: its model from the product id (of the path, else of the
// instance id) and its serial from the last part of the instance id.
AttachedPrinter DescribePrinterInterface(const UsbPrinterInterface& entry);

// The vendor's printers of the current enumerator in discovery order (with activeOnly, those
// present and usable only: the ones a page can open).
std::vector<AttachedPrinter> ListAttachedPrinters(bool activeOnly = true);

// The printer the pages work with: the one whose serial is serial, or the first one when
// serial is empty; nullptr when it is not attached.
const AttachedPrinter* FindWorkingPrinter(const std::vector<AttachedPrinter>& printers, const std::wstring& serial);

struct RosterChange {
    bool attached = false;  // appeared (true) or went away (false)
    AttachedPrinter printer;
};

// What went away (first, in the old order), then what appeared (in the new order).
std::vector<RosterChange> CompareRosters(const std::vector<AttachedPrinter>& before,
                                         const std::vector<AttachedPrinter>& after);

}  // namespace halvex
