// Finding the n-th printer of the vendor among the present USB printer-class interfaces.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/usb_link.h"
#include "models/models.h"
#include "platform/enumerator.h"
#include "platform/text.h"

namespace halvex {

namespace {

constexpr Result kErrNoMoreItems = 259;

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The hexadecimal number after key and one separator character ("vid_e4a7" gives 0xE4A7).
uint32_t HexAfter(const std::string& lowerText, const char* key) {
    size_t pos = lowerText.find(key);
    if (pos == std::string::npos) return 0;
    pos += std::strlen(key) + 1;
    if (pos >= lowerText.size()) return 0;
    // strtoul stops at the first character that is not a hex digit, such as the & or backslash
    // behind the number. The mask keeps 16 bits, so one half cannot spill into the other when the
    // two are joined.
    return static_cast<uint32_t>(std::strtoul(lowerText.c_str() + pos, nullptr, 16)) & 0xFFFF;
}

}  // namespace

uint32_t VidPidFromInstanceId(const std::string& instanceId) {
    std::string lower = Lower(instanceId);
    // USB\VID_E4A7&PID_0101\x gives 0xE4A70101; a key that is missing leaves its half 0.
    return (HexAfter(lower, "vid") << 16) | HexAfter(lower, "pid");
}

bool MatchesVendor(const UsbPrinterInterface& entry, uint32_t vendorId) {
    if (entry.instanceId.size() > kMaxPathChars) return false;  // unreadable: skipped
    // The closing & forces an exact four-digit match. Vendor 0xE4A7 gives USB\VID_E4A7&, in
    // capitals like the upper-cased instance ID.
    std::string prefix = Format("USB\\VID_%04X&", vendorId & 0xFFFF);
    return Upper(entry.instanceId).compare(0, prefix.size(), prefix) == 0;
}

std::vector<UsbPrinterInterface> ListVendorInterfaces(DeviceEnumerator& enumerator, uint32_t vendorId) {
    std::vector<UsbPrinterInterface> list, out;
    if (enumerator.List(list) != kOk) return out;
    // Cut before filtering, as GetLinkByInterface does, so both count the same printers.
    if (list.size() > kMaxInterfaces) list.resize(kMaxInterfaces);
    for (auto& entry : list)
        if (MatchesVendor(entry, vendorId)) out.push_back(std::move(entry));
    return out;
}

uint32_t ProductIdFromPath(const std::string& devicePath) {
    std::string lower = Lower(devicePath);
    size_t pos = lower.find("pid_");
    if (pos == std::string::npos) return 0;
    return static_cast<uint32_t>(std::strtoul(lower.c_str() + pos + 4, nullptr, 16)) & 0xFFFF;
}

// The index counts from 0 and only over the vendor's interfaces. A caller must look at *linked as
// well as the result: a printer that is found but inactive returns kOk with *linked 0.
Result CUsbLink::GetLinkByInterface(uint32_t index, std::string& path, uint32_t* linked, uint32_t mode,
                                    uint32_t vidPid) {
    std::string prefix = Format("USB\\VID_%04X&", vidPid >> 16);
    DebugPrint("In GetLinkByInterface, szUsbVidPid = \"%s\", dwIndex = %d, dwFlag = %d,\n", prefix.c_str(), index,
               mode);
    *linked = 0;
    std::vector<UsbPrinterInterface> list;
    if (Result r = CurrentEnumerator().List(list)) return r;

    const UsbPrinterInterface* found = nullptr;
    uint32_t matches = 0;
    size_t limit = std::min<size_t>(list.size(), kMaxInterfaces);
    // matches rises at each vendor entry: with vendor entries at 0 and 3 and index 1, entry 0
    // compares 0 with 1, then entry 3 compares 1 with 1 and is taken.
    for (size_t i = 0; i < limit && !found; ++i)
        if (MatchesVendor(list[i], vidPid >> 16) && matches++ == index) found = &list[i];
    // A path too long to hold is a printer we cannot reach, like one not found.
    if (!found || found->devicePath.size() > kMaxPathChars) return kErrNoMoreItems;

    path = found->devicePath;
    m_szInstanceId = found->instanceId;
    *linked = found->active ? 1 : 0;
    DebugPrint("In GetLinkByInterface, szSymbolicLink = \"%s\", dwLinked = %d, szInstanceId = \"%s\",\n", path.c_str(),
               *linked, found->instanceId.c_str());

    uint32_t readVidPid = VidPidFromInstanceId(found->instanceId);
    uint32_t rowVidPid = GetModelRecord(m_dwModelSN).usbId;
    DebugPrint("In GetLinkByInterface, dwVidPid2 = 0x%08X, dwVidPid = 0x%08X,\n", readVidPid, rowVidPid);
    // m_dwModelSN moves only when the ID read differs from the current row's and the model table
    // knows it; an unknown product keeps the row.
    if (readVidPid != rowVidPid) {
        int row = FindModelByUsbId(readVidPid);
        if (row >= 0) {
            m_dwModelSN = row;
            DebugPrint("In GetLinkByInterface, m_dwModelSN = %d,\n", m_dwModelSN);
        }
    }
    return kOk;
}

Result CUsbLink::OpenUsbByVendor(uint32_t instance) {
    // Drops the old lock too: EnableMutex keeps a lock it already has, which would belong to the
    // previous path.
    CloseUsb();
    m_dwModelSN = 0;
    m_dwInstIndex = instance;
    m_dwEnumMode = kEnumModePresentByVendor;
    m_szVIDPID = Format("VID_%04X", kUsbPrinterVendorId);
    m_szInstanceId.clear();

    // The result is not needed: *linked is cleared first, so m_dwLinked stays 0 for a failed
    // search as well as for an inactive interface. Instances count from 1, the index from 0.
    GetLinkByInterface(instance - 1, m_szSymbolicLink, &m_dwLinked, m_dwEnumMode, kUsbPrinterVendorId << 16);
    if (!m_dwLinked) return kErrDeviceNotConnected;

    // A failed open does not end the method: the IDs and the model row below are filled in all the
    // same, and the failure is returned last.
    Result result = CreatePipes();
    if (result == kOk) EnableMutex(1);

    // Linux device paths carry no "pid_": the product ID then comes from the instance ID,
    // so a printer gets the same model row on every system.
    uint32_t pid = ProductIdFromPath(m_szSymbolicLink);
    if (pid == 0) pid = VidPidFromInstanceId(m_szInstanceId) & 0xFFFF;
    m_dwVidPid = (kUsbPrinterVendorId << 16) | pid;
    m_szVIDPID = Format("VID_%04X&PID_%04X", kUsbPrinterVendorId, pid);
    m_dwModelSN = FindModelByUsbId(m_dwVidPid);
    return result;
}

}  // namespace halvex

namespace halvex {

std::string DriverDirectoryFor(const std::string& systemFolder, uint16_t osVersion, bool withVersion) {
    if (osVersion <= 4) return systemFolder;
    bool x64 = osVersion == 9 || osVersion == 11 || osVersion == 13 || osVersion == 15;
    // C:\Windows\System32 with code 9 and withVersion gives
    // C:\Windows\System32\spool\drivers\x64\3; with code 4 it stays as it is, version or not.
    std::string dir = systemFolder + (x64 ? "\\spool\\drivers\\x64" : "\\spool\\drivers\\w32x86");
    if (withVersion) dir += "\\3";
    return dir;
}

std::string GetDriverDirectory(bool withVersion) {
    // HALVEX_DRIVER_DIR names where the driver's alert language files are; on Linux, which
    // has no printer driver folder, it is the only way to use them.
    if (const char* env = std::getenv("HALVEX_DRIVER_DIR")) return env;
    const std::string system = SystemFolder();
    return system.empty() ? std::string() : DriverDirectoryFor(system, GetWindowsVersionCode(), withVersion);
}

}  // namespace halvex
