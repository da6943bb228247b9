// The Windows enumeration: the present interfaces of the USB printing device interface class,
// through the device-setup services, in the system's order.
#include <windows.h>
#include <setupapi.h>

#include <vector>

#include "platform/enumerator.h"
#include "platform/text.h"

namespace halvex {

namespace {

// {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}: the USB printing device interface class.
constexpr GUID kUsbPrintInterfaceClass = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};
constexpr DWORD kMostInterfaces = 1000;

// The device path of one interface and the device it belongs to; false when it cannot be read.
bool ReadInterfacePath(HDEVINFO list, SP_DEVICE_INTERFACE_DATA& data, SP_DEVINFO_DATA& device, std::wstring& path) {
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailW(list, &data, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return false;
    std::vector<uint8_t> buffer(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    device = SP_DEVINFO_DATA{};
    device.cbSize = sizeof device;
    if (!SetupDiGetDeviceInterfaceDetailW(list, &data, detail, needed, nullptr, &device)) return false;
    path = detail->DevicePath;
    return true;
}

bool ReadInstanceId(HDEVINFO list, SP_DEVINFO_DATA& device, std::wstring& id) {
    DWORD needed = 0;
    SetupDiGetDeviceInstanceIdW(list, &device, nullptr, 0, &needed);
    if (needed == 0) return false;
    std::vector<wchar_t> buffer(needed + 1, L'\0');
    if (!SetupDiGetDeviceInstanceIdW(list, &device, buffer.data(), needed + 1, nullptr)) return false;
    id = buffer.data();
    return true;
}

class SetupDiEnumerator : public DeviceEnumerator {
public:
    Result List(std::vector<UsbPrinterInterface>& out) override {
        out.clear();
        HDEVINFO list =
            SetupDiGetClassDevsW(&kUsbPrintInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (list == INVALID_HANDLE_VALUE) return GetLastError();
        for (DWORD index = 0; index < kMostInterfaces; ++index) {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof data;
            if (!SetupDiEnumDeviceInterfaces(list, nullptr, &kUsbPrintInterfaceClass, index, &data)) {
                const DWORD error = GetLastError();
                if (error == ERROR_NO_MORE_ITEMS || error == ERROR_INVALID_HANDLE) break;
                continue;  // any other failure skips this interface
            }
            SP_DEVINFO_DATA device{};
            std::wstring path, id;
            if (!ReadInterfacePath(list, data, device, path) || !ReadInstanceId(list, device, id)) continue;
            UsbPrinterInterface entry;
            entry.instanceId = WideToUtf8(id);
            entry.devicePath = WideToUtf8(path);
            entry.active = data.Flags == SPINT_ACTIVE;  // active, and neither default nor removed
            out.push_back(std::move(entry));
        }
        SetupDiDestroyDeviceInfoList(list);
        return kOk;
    }
};

}  // namespace

DeviceEnumerator& SystemEnumerator() {
    static SetupDiEnumerator enumerator;
    return enumerator;
}

}  // namespace halvex
