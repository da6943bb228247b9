#include "sim/device.h"

#include <algorithm>
#include <cctype>

#include "models/models.h"
#include "platform/text.h"

namespace halvex {

namespace {
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}
}  // namespace

std::string SimDevicePath(uint16_t productId, const std::string& serial) {
    return Format("%svid_%04x&pid_%04x#%s#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", kSimPathPrefix, kVendorId,
                  productId, serial.c_str());
}

std::string SimInstanceId(uint16_t productId, const std::string& serial) {
    return Format("USB\\VID_%04X&PID_%04X\\%s", kVendorId, productId, serial.c_str());
}

Result SimDeviceIo::Write(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t) {
    *written = 0;
    if (!m_printer->Connected()) return kErrDeviceNotConnected;
    m_printer->Receive(data, len);
    *written = len;
    return kOk;
}

Result SimDeviceIo::Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) {
    return m_printer->ReadReply(buffer, len, read, timeoutMs);
}

void SimEnumerator::Add(std::shared_ptr<SimPrinter> printer) {
    UsbPrinterInterface entry;
    entry.instanceId = printer->InstanceId();
    entry.devicePath = printer->DevicePath();
    entry.active = true;
    Entries().push_back(entry);
    m_printers.push_back(std::move(printer));
}

Result SimEnumerator::List(std::vector<UsbPrinterInterface>& out) {
    for (size_t i = 0; i < m_printers.size() && i < Entries().size(); ++i)
        Entries()[i].active = m_printers[i]->Connected();
    return FixedEnumerator::List(out);
}

SimEnvironment::SimEnvironment() {
    RegisterDeviceProvider(kSimPathPrefix, [this](const std::string& path, Result* error) -> std::unique_ptr<DeviceIo> {
        std::shared_ptr<SimPrinter> printer = Find(path);
        if (!printer || !printer->Connected()) {
            *error = kErrOpenFailed;
            return nullptr;
        }
        *error = kOk;
        return std::make_unique<SimDeviceIo>(printer);
    });
    m_previousEnumerator = SetCurrentEnumerator(&m_enumerator);
}

SimEnvironment::SimEnvironment(int model) : SimEnvironment() { Add(SimScenario::ForModel(model)); }

SimEnvironment::~SimEnvironment() {
    RegisterDeviceProvider(kSimPathPrefix, nullptr);
    SetCurrentEnumerator(m_previousEnumerator == &SystemEnumerator() ? nullptr : m_previousEnumerator);
}

SimPrinter& SimEnvironment::Add(const SimScenario& scenario) {
    SimScenario s = scenario;
    auto taken = [this](const std::string& serial) {
        return std::any_of(m_printers.begin(), m_printers.end(),
                           [&](const auto& p) { return p->Serial() == serial; });
    };
    for (int n = static_cast<int>(m_printers.size()) + 1; taken(s.serial); ++n) s.serial = Format("SIM%05d", n);
    auto printer = std::make_shared<SimPrinter>(s);
    m_printers.push_back(printer);
    m_enumerator.Add(printer);
    return *printer;
}

std::shared_ptr<SimPrinter> SimEnvironment::Find(const std::string& path) const {
    for (const auto& p : m_printers)
        if (SameIgnoringCase(p->DevicePath(), path)) return p;
    return nullptr;
}

}  // namespace halvex
