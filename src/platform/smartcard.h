#pragma once
// The smart-card reader seam: the few calls the contact-station calibration makes on a USB
// smart-card reader. Backends: PC/SC, and the simulated reader tied to a simulated printer.
// Every call but Init returns a 16-bit result, 0 for success.
#include <atomic>
#include <cstdint>

namespace halvex {

// 0 means "no reader open".
using SmartCardHandle = intptr_t;

// The reader slot of the contact CPU card.
constexpr uint8_t kContactCpuSlot = 12;
// The largest answer a CPU card reset gives.
constexpr uint32_t kCpuResetAnswerSize = 512;

class SmartCardReader {
public:
    virtual ~SmartCardReader() = default;
    // Opens the reader on port at baud; a handle, or 0 when it cannot be opened.
    virtual SmartCardHandle Init(int port, uint32_t baud) = 0;
    // Selects the card slot (kContactCpuSlot for the contact CPU card).
    virtual int16_t SetCpu(SmartCardHandle handle, uint8_t slot) = 0;
    // Resets the CPU card; *length gets the answer's length and answer (at least
    // kCpuResetAnswerSize bytes) the answer bytes.
    virtual int16_t CpuReset(SmartCardHandle handle, uint8_t* length, uint8_t* answer) = 0;
    // Presence checks of the SLE4442 and SLE4428 memory cards.
    virtual int16_t Check4442(SmartCardHandle handle) = 0;
    virtual int16_t Check4428(SmartCardHandle handle) = 0;
    virtual int16_t Exit(SmartCardHandle handle) = 0;
};

// The reader used when none is installed: it never opens.
class NoSmartCardReader : public SmartCardReader {
public:
    SmartCardHandle Init(int, uint32_t) override { return 0; }
    int16_t SetCpu(SmartCardHandle, uint8_t) override { return -1; }
    int16_t CpuReset(SmartCardHandle, uint8_t* length, uint8_t*) override {
        if (length) *length = 0;
        return -1;
    }
    int16_t Check4442(SmartCardHandle) override { return -1; }
    int16_t Check4428(SmartCardHandle) override { return -1; }
    int16_t Exit(SmartCardHandle) override { return -1; }
};

namespace detail {
inline std::atomic<SmartCardReader*>& CurrentSmartCardReaderSlot() {
    static std::atomic<SmartCardReader*> slot{nullptr};
    return slot;
}
}  // namespace detail

// The process-wide current reader: a reader that never opens unless one was installed.
inline SmartCardReader& CurrentSmartCardReader() {
    static NoSmartCardReader none;
    SmartCardReader* reader = detail::CurrentSmartCardReaderSlot().load();
    return reader ? *reader : none;
}

// Installs reader (nullptr restores the default); returns the previous one (nullptr for the default).
inline SmartCardReader* SetCurrentSmartCardReader(SmartCardReader* reader) {
    return detail::CurrentSmartCardReaderSlot().exchange(reader);
}

// Makes a reader the current one for the scope's lifetime, then restores the one before.
class ScopedSmartCardReader {
public:
    explicit ScopedSmartCardReader(SmartCardReader& reader) : m_previous(SetCurrentSmartCardReader(&reader)) {}
    ~ScopedSmartCardReader() { SetCurrentSmartCardReader(m_previous); }
    ScopedSmartCardReader(const ScopedSmartCardReader&) = delete;
    ScopedSmartCardReader& operator=(const ScopedSmartCardReader&) = delete;

private:
    SmartCardReader* m_previous;
};

}  // namespace halvex
