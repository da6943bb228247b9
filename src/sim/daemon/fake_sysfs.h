#pragma once
// The fake sysfs and /dev tree the Linux enumerator reads: under DIR/sys the usbmisc class
// entry lpN whose "device" link leads to a printer-class interface folder, whose parent is
// the USB device folder with idVendor, idProduct, serial and authorized; under DIR/dev the
// device node usb/lpN as a link to a pseudo-terminal.
#include <cstdint>
#include <string>

namespace halvex {

struct FakeUsbPrinter {
    int number = 0;  // the N of lpN
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string serial;
    std::string terminal;  // path of the pseudo-terminal's slave side
};

class FakeSysfs {
public:
    explicit FakeSysfs(std::string root) : m_root(std::move(root)) {}

    std::string SysRoot() const { return m_root + "/sys"; }
    std::string DevRoot() const { return m_root + "/dev"; }

    // Creates (or replaces) the entries of one printer; false with a message on failure.
    bool Add(const FakeUsbPrinter& printer, std::string* error);
    // The printer went away: its device node goes and its USB device is no longer authorized.
    void Unplug(int number);
    // The printer was pulled out: its device node, class entry and USB device folder go, as
    // the kernel takes them away; Add brings them back.
    void Remove(int number);
    // Removes the device nodes (they point at terminals that close with the daemon).
    void RemoveDeviceNodes();

private:
    std::string UsbDeviceFolder(int number) const;
    std::string DeviceNode(int number) const;

    std::string m_root;
    int m_highest = -1;
};

}  // namespace halvex
