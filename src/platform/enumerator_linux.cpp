/*
 * Lists USB printers by walking the class folder in sysfs, keeping entries named lp plus a number,
 * and sorting them by that number. Each one is followed through its device link to the interface
 * folder, whose class is checked, and then to the parent folder, which supplies the ids and
 * serial. The roots are read from the environment again at every call, so no state is kept between
 * calls.
 */
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/enumerator.h"
#include "platform/text.h"

namespace halvex {

namespace {

namespace fs = std::filesystem;

std::string RootFrom(const char* variable, const char* fallback) {
    const char* env = std::getenv(variable);
    return env && *env ? env : fallback;
}

// Gives an empty string when the file cannot be opened, so callers see a missing attribute and an
// empty one alike.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string value;
    std::getline(in, value);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' ')) value.pop_back();
    return value;
}

// The usblp interfaces under <sysfs>/class/usbmisc/lpN: the interface is lpN's "device",
// the USB device that owns it is the interface's parent folder.
class SysfsEnumerator : public DeviceEnumerator {
public:
    Result List(std::vector<UsbPrinterInterface>& out) override {
        out.clear();
        fs::path sysfs = RootFrom("HALVEX_SYSFS_ROOT", "/sys");
        fs::path dev = RootFrom("HALVEX_DEV_ROOT", "/dev");
        std::error_code ec;
        std::vector<std::pair<int, fs::path>> entries;
        // With ec passed, a missing class folder gives no entries instead of an exception, and the
        // result is an empty list with kOk.
        for (const auto& entry : fs::directory_iterator(sysfs / "class" / "usbmisc", ec)) {
            std::string name = entry.path().filename().string();
            if (name.size() < 3 || name.compare(0, 2, "lp") != 0) continue;
            if (name.find_first_not_of("0123456789", 2) != std::string::npos) continue;
            int number = 0;  // a number too long for an int is no printer's
            if (std::from_chars(name.data() + 2, name.data() + name.size(), number).ec != std::errc()) continue;
            entries.emplace_back(number, entry.path());
        }
        // Sorts by number, not by name, so lp2 comes before lp10.
        std::sort(entries.begin(), entries.end());
        for (const auto& [number, path] : entries) {
            // The link must be resolved first: the parent of the unresolved path would be the lpN
            // folder, not the USB device.
            fs::path iface = fs::canonical(path / "device", ec);
            if (ec) continue;
            if (ReadAttribute(iface / "bInterfaceClass") != "07") continue;
            fs::path usbDevice = iface.parent_path();
            unsigned vid = std::strtoul(ReadAttribute(usbDevice / "idVendor").c_str(), nullptr, 16);
            unsigned pid = std::strtoul(ReadAttribute(usbDevice / "idProduct").c_str(), nullptr, 16);
            std::string serial = ReadAttribute(usbDevice / "serial");
            if (serial.empty()) serial = usbDevice.filename().string();  // the bus path
            std::string authorized = ReadAttribute(usbDevice / "authorized");
            UsbPrinterInterface info;
            info.instanceId = Format("USB\\VID_%04X&PID_%04X\\", vid & 0xFFFF, pid & 0xFFFF) + serial;
            info.devicePath = (dev / "usb" / ("lp" + std::to_string(number))).string();
            struct stat st {};
            // A missing authorized attribute reads as empty and does not make the printer
            // inactive; an inactive printer is still listed.
            info.active = ::stat(info.devicePath.c_str(), &st) == 0 && authorized != "0";
            out.push_back(std::move(info));
        }
        return kOk;
    }
};

}  // namespace

DeviceEnumerator& SystemEnumerator() {
    static SysfsEnumerator enumerator;
    return enumerator;
}

}  // namespace halvex
