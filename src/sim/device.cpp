/*
 * Makes printers that live in this process reachable by device path. Each live SimEnvironment is
 * in a global list, and the first one registers a single provider that searches the whole list and
 * wraps the printer it finds in a SimDeviceIo. Each environment also installs its own enumerator
 * and remembers the one before it. One mutex guards the list and the adding of printers, since a
 * path may be looked up while an environment is changing.
 */
#include "sim/device.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "models/models.h"
#include "platform/text.h"

namespace halvex {

namespace {

// The live environments, newest last; the device provider serves the printers of all.
std::mutex g_environmentsMutex;
std::vector<SimEnvironment*> g_environments;

// Texts of different length compare unequal because both ends are passed. The casts matter:
// tolower is undefined for a negative char.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}
std::shared_ptr<SimPrinter> FindInEnvironments(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_environmentsMutex);
    // Serials are unique only within one environment, so two can hold the same path; the newest
    // wins.
    for (auto it = g_environments.rbegin(); it != g_environments.rend(); ++it)
        if (auto printer = (*it)->Find(path)) return printer;
    return nullptr;
}

}  // namespace

std::string SimDevicePath(uint16_t productId, const std::string& serial) {
    return Format("%svid_%04x&pid_%04x#%s#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", kSimPathPrefix, kVendorId, productId,
                  serial.c_str());
}

std::string SimInstanceId(uint16_t productId, const std::string& serial) {
    return Format("USB\\VID_%04X&PID_%04X\\%s", kVendorId, productId, serial.c_str());
}

// The time-out goes unused: Receive is handed all bytes in one call, so a connected printer takes
// the full length.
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

DroppedInput SimDeviceIo::DiscardInput(uint32_t waitMs) {
    std::vector<uint8_t> first;
    const size_t bytes = m_printer->DiscardReplies(waitMs, &first);
    DroppedInput dropped;
    dropped.Add(first.data(), first.size());
    // Set after Add, so the total from DiscardReplies stands even when `first` holds fewer bytes
    // than were dropped.
    dropped.bytes = static_cast<uint32_t>(bytes);
    return dropped;
}

void SimEnumerator::Add(std::shared_ptr<SimPrinter> printer) {
    UsbPrinterInterface entry;
    entry.instanceId = printer->InstanceId();
    entry.devicePath = printer->DevicePath();
    entry.active = true;
    // Entry and printer are appended together because List pairs them by index.
    Entries().push_back(entry);
    m_printers.push_back(std::move(printer));
}

Result SimEnumerator::List(std::vector<UsbPrinterInterface>& out) {
    // Connection state is copied at each listing, so a printer that went away stays listed but
    // inactive.
    for (size_t i = 0; i < m_printers.size() && i < Entries().size(); ++i)
        Entries()[i].active = m_printers[i]->Connected();
    return FixedEnumerator::List(out);
}

SimEnvironment::SimEnvironment() {
    std::lock_guard<std::mutex> guard(g_environmentsMutex);
    if (g_environments.empty())
        RegisterDeviceProvider(kSimPathPrefix, [](const std::string& path, Result* error) -> std::unique_ptr<DeviceIo> {
            std::shared_ptr<SimPrinter> printer = FindInEnvironments(path);
            if (!printer || !printer->Connected()) {
                *error = kErrOpenFailed;
                return nullptr;
            }
            *error = kOk;
            // The connection shares ownership, so the printer outlives its environment while a
            // SimDeviceIo is still open.
            return std::make_unique<SimDeviceIo>(printer);
        });
    g_environments.push_back(this);
    m_previousEnumerator = SetCurrentEnumerator(&m_enumerator);
}

// The delegated constructor has finished and released the mutex before Add takes it. Should Add
// throw, the destructor still runs and undoes the registration.
SimEnvironment::SimEnvironment(int model) : SimEnvironment() { Add(SimScenario::ForModel(model)); }

SimEnvironment::~SimEnvironment() {
    // The system enumerator is restored as nullptr, not by its address.
    SetCurrentEnumerator(m_previousEnumerator == &SystemEnumerator() ? nullptr : m_previousEnumerator);
    std::lock_guard<std::mutex> guard(g_environmentsMutex);
    std::erase(g_environments, this);
    if (g_environments.empty()) RegisterDeviceProvider(kSimPathPrefix, nullptr);
}

SimPrinter& SimEnvironment::Add(const SimScenario& scenario) {
    std::lock_guard<std::mutex> guard(g_environmentsMutex);
    SimScenario s = scenario;
    auto taken = [this](const std::string& serial) {
        return std::any_of(m_printers.begin(), m_printers.end(), [&](const auto& p) { return p->Serial() == serial; });
    };
    // The wanted serial is kept if free. With SIM00001 and SIM00002 present, another SIM00001
    // starts at n = 3 and becomes SIM00003; were that taken too, n would go on to 4.
    for (int n = static_cast<int>(m_printers.size()) + 1; taken(s.serial); ++n) s.serial = Format("SIM%05d", n);
    auto printer = std::make_shared<SimPrinter>(s);
    m_printers.push_back(printer);
    m_enumerator.Add(printer);
    return *printer;
}

// Takes no lock: FindInEnvironments calls it with the mutex held, and locking that again would
// deadlock.
std::shared_ptr<SimPrinter> SimEnvironment::Find(const std::string& path) const {
    for (const auto& p : m_printers)
        if (SameIgnoringCase(p->DevicePath(), path)) return p;
    return nullptr;
}

}  // namespace halvex
