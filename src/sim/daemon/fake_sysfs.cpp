/*
 * Builds and tears down a tree of plain files and symbolic links in place of sysfs and /dev. Paths
 * are derived from the root and the printer's number, so adding, unplugging and removing reach the
 * same entries without a stored list. Only the highest number added is remembered, for the final
 * sweep over the device nodes.
 */
#include "fake_sysfs.h"

#include <filesystem>
#include <fstream>

#include "platform/text.h"

namespace halvex {

namespace {

namespace fs = std::filesystem;

bool WriteAttribute(const fs::path& file, const std::string& value) {
    std::ofstream out(file, std::ios::trunc);
    out << value << "\n";
    return static_cast<bool>(out);
}

}  // namespace

std::string FakeSysfs::UsbDeviceFolder(int number) const {
    // USB ports count from one, so lp0 is device 1-1 and lp1 is 1-2.
    return Format("%s/devices/sim/usb1/1-%d", SysRoot().c_str(), number + 1);
}

std::string FakeSysfs::DeviceNode(int number) const { return Format("%s/usb/lp%d", DevRoot().c_str(), number); }

bool FakeSysfs::Add(const FakeUsbPrinter& p, std::string* error) {
    std::error_code ec;
    fs::path device = UsbDeviceFolder(p.number);
    std::string interfaceName = Format("1-%d:1.0", p.number + 1);
    fs::path iface = device / interfaceName;
    fs::path classEntry = Format("%s/class/usbmisc/lp%d", SysRoot().c_str(), p.number);
    fs::path node = DeviceNode(p.number);

    // Entries left from an earlier run or plug go first, because creating a link fails where one
    // already exists.
    fs::remove_all(device, ec);
    fs::remove_all(classEntry, ec);
    fs::remove(node, ec);
    fs::create_directories(iface, ec);
    fs::create_directories(classEntry, ec);
    fs::create_directories(node.parent_path(), ec);
    bool ok = !ec;
    ok = ok && WriteAttribute(device / "idVendor", Format("%04x", p.vendorId));
    ok = ok && WriteAttribute(device / "idProduct", Format("%04x", p.productId));
    ok = ok && WriteAttribute(device / "serial", p.serial);
    ok = ok && WriteAttribute(device / "authorized", "1");
    ok = ok && WriteAttribute(device / "product", "Simulated card printer");
    ok = ok && WriteAttribute(iface / "bInterfaceClass", "07");
    ok = ok && WriteAttribute(iface / "bInterfaceSubClass", "01");
    ok = ok && WriteAttribute(iface / "bInterfaceProtocol", "02");
    // For lp0 the link reads "../../../devices/sim/usb1/1-1/1-1:1.0". The device node comes last,
    // so a program that finds it can already read the attributes.
    if (ok) {
        // Relative, as in the real sysfs: class/usbmisc/lpN/device -> the interface folder.
        fs::create_directory_symlink(fs::relative(iface, classEntry, ec), classEntry / "device", ec);
        if (!ec) fs::create_symlink(p.terminal, node, ec);
        ok = !ec;
    }
    if (!ok && error) *error = Format("cannot build the device tree of lp%d: %s", p.number, ec.message().c_str());
    // Starts at -1, so the sweep in RemoveDeviceNodes touches nothing until one Add has succeeded.
    if (ok && p.number > m_highest) m_highest = p.number;
    return ok;
}

void FakeSysfs::Unplug(int number) {
    std::error_code ec;
    fs::remove(DeviceNode(number), ec);
    // Unlike Remove, this leaves the device folder and class entry in place, with "authorized" now
    // reading 0.
    WriteAttribute(fs::path(UsbDeviceFolder(number)) / "authorized", "0");
}

void FakeSysfs::Remove(int number) {
    std::error_code ec;
    // The device node first: a program that lists the printers now no longer finds it usable.
    fs::remove(DeviceNode(number), ec);
    fs::remove_all(Format("%s/class/usbmisc/lp%d", SysRoot().c_str(), number), ec);
    fs::remove_all(UsbDeviceFolder(number), ec);
}

void FakeSysfs::RemoveDeviceNodes() {
    std::error_code ec;
    for (int n = 0; n <= m_highest; ++n) fs::remove(DeviceNode(n), ec);
}

}  // namespace halvex
