/*
 * Turns the vendor's USB interfaces into printer records, picks the one to work with and compares
 * two listings. The serial is matched exactly, as UTF-8. FindWorkingPrinter returns a pointer into
 * the vector it is given, so that vector must outlive the pointer and stay unchanged.
 */
#include "pages/printer_roster.h"

#include <algorithm>

#include "link/usb_link.h"
#include "models/models.h"
#include "platform/text.h"

namespace halvex {

AttachedPrinter DescribePrinterInterface(const UsbPrinterInterface& entry) {
    AttachedPrinter printer;
    printer.devicePath = entry.devicePath;
    printer.instanceId = entry.instanceId;
    printer.active = entry.active;
    uint32_t pid = ProductIdFromPath(entry.devicePath);
    if (pid == 0) pid = VidPidFromInstanceId(entry.instanceId) & 0xFFFF;
    printer.usbId = (kUsbPrinterVendorId << 16) | pid;
    printer.model = FindModelByUsbId(printer.usbId);
    const wchar_t* name = GetModelDisplayName(printer.model);
    printer.modelName = name ? WideToUtf8(name) : "(unlisted)";
    // The instance id USB\VID_1234&PID_5678\AB12 gives the serial AB12; an id without a backslash
    // leaves the serial empty.
    const size_t slash = entry.instanceId.find_last_of('\\');
    if (slash != std::string::npos) printer.serial = entry.instanceId.substr(slash + 1);
    return printer;
}

std::vector<AttachedPrinter> ListAttachedPrinters(bool activeOnly) {
    std::vector<AttachedPrinter> out;
    for (const UsbPrinterInterface& entry : ListVendorInterfaces(CurrentEnumerator(), kUsbPrinterVendorId))
        if (entry.active || !activeOnly) out.push_back(DescribePrinterInterface(entry));
    return out;
}

const AttachedPrinter* FindWorkingPrinter(const std::vector<AttachedPrinter>& printers, const std::wstring& serial) {
    if (serial.empty()) return printers.empty() ? nullptr : &printers.front();
    const std::string wanted = WideToUtf8(serial);
    for (const AttachedPrinter& p : printers)
        if (p.serial == wanted) return &p;
    return nullptr;
}

std::vector<RosterChange> CompareRosters(const std::vector<AttachedPrinter>& before,
                                         const std::vector<AttachedPrinter>& after) {
    std::vector<RosterChange> changes;
    auto in = [](const std::vector<AttachedPrinter>& list, const AttachedPrinter& p) {
        return std::find(list.begin(), list.end(), p) != list.end();
    };
    // Equality covers the active flag as well as the path and instance id, so a printer that only
    // turns inactive gives two changes: its old entry goes away and its new one appears.
    for (const AttachedPrinter& p : before)
        if (!in(after, p)) changes.push_back({false, p});
    for (const AttachedPrinter& p : after)
        if (!in(before, p)) changes.push_back({true, p});
    return changes;
}

}  // namespace halvex
