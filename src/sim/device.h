#pragma once
// How simulated printers are reached in-process: a device path under the prefix
// "\\?\sim#", served through the device I/O seam, and listed by a simulation enumerator.
#include <memory>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "platform/enumerator.h"
#include "sim/printer.h"

namespace halvex {

// The prefix of every simulated device path.
inline constexpr const char* kSimPathPrefix = "\\\\?\\sim#";

// "\\?\sim#vid_e4a7&pid_0302#SIM00001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"
std::string SimDevicePath(uint16_t productId, const std::string& serial);
// "USB\VID_E4A7&PID_0302\SIM00001"
std::string SimInstanceId(uint16_t productId, const std::string& serial);

// One open connection to a simulated printer: writes go to the printer, each read takes
// one reply block.
class SimDeviceIo : public DeviceIo {
public:
    explicit SimDeviceIo(std::shared_ptr<SimPrinter> printer) : m_printer(std::move(printer)) {}
    Result Write(const uint8_t* data, uint32_t len, uint32_t* written, uint32_t timeoutMs) override;
    Result Read(uint8_t* buffer, uint32_t len, uint32_t* read, uint32_t timeoutMs) override;
    DroppedInput DiscardInput(uint32_t waitMs) override;

private:
    std::shared_ptr<SimPrinter> m_printer;
};

// The simulation enumerator: the installed printers, marked inactive once they went away.
class SimEnumerator : public FixedEnumerator {
public:
    void Add(std::shared_ptr<SimPrinter> printer);
    Result List(std::vector<UsbPrinterInterface>& out) override;

private:
    std::vector<std::shared_ptr<SimPrinter>> m_printers;
};

// Installs simulated printers in this process for its lifetime: registers the device
// provider for the simulated path prefix and makes its simulation enumerator current; the
// destructor restores both. Environments may nest (destroyed in reverse order); the
// provider serves the printers of every live one.
class SimEnvironment {
public:
    SimEnvironment();
    // A printer of the model with the scenario's other defaults.
    explicit SimEnvironment(int model);
    ~SimEnvironment();
    SimEnvironment(const SimEnvironment&) = delete;
    SimEnvironment& operator=(const SimEnvironment&) = delete;

    // Adds a printer; its serial is made unique when another printer has it already.
    SimPrinter& Add(const SimScenario& scenario);
    SimPrinter& Printer(size_t index = 0) { return *m_printers.at(index); }
    size_t Count() const { return m_printers.size(); }
    SimEnumerator& Enumerator() { return m_enumerator; }

    // The printer with this device path (letter case aside), nullptr when none.
    std::shared_ptr<SimPrinter> Find(const std::string& path) const;

private:
    std::vector<std::shared_ptr<SimPrinter>> m_printers;
    SimEnumerator m_enumerator;
    DeviceEnumerator* m_previousEnumerator = nullptr;
};

}  // namespace halvex
