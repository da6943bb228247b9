#pragma once
// The simulated smart-card reader: its contact head reaches the chip of the card in a
// simulated printer, so the chip answers only while the card sits in the contact station
// and the station's offset (factory plus user offset of channel 4 when the card moved in)
// lies inside the card's chip window.
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/smartcard.h"
#include "sim/printer.h"

namespace halvex {

class SimSmartCardReader : public SmartCardReader {
public:
    // Failure results of the simulated reader.
    static constexpr int16_t kBadHandle = -1;
    static constexpr int16_t kBadSlot = -2;
    static constexpr int16_t kNoCard = -16;

    // Connected unless the printer's scenario says the reader is not.
    explicit SimSmartCardReader(SimPrinter& printer);
    void SetConnected(bool connected);

    SmartCardHandle Init(int port, uint32_t baud) override;
    int16_t SetCpu(SmartCardHandle handle, uint8_t slot) override;
    int16_t CpuReset(SmartCardHandle handle, uint8_t* length, uint8_t* answer) override;
    int16_t Check4442(SmartCardHandle handle) override;
    int16_t Check4428(SmartCardHandle handle) override;
    int16_t Exit(SmartCardHandle handle) override;

    // The calls made, as "Init(100,115200)=1", for tests.
    std::vector<std::string> Calls() const;

private:
    bool ChipAnswers(SimChip chip) const;
    int16_t Log(const std::string& call, int16_t result);

    SimPrinter& m_printer;
    mutable std::mutex m_mutex;
    bool m_connected = true;
    SmartCardHandle m_nextHandle = 1;
    std::set<SmartCardHandle> m_open;
    std::set<SmartCardHandle> m_cpuSelected;
    std::vector<std::string> m_calls;
};

// True when offset lies inside the window: width positions starting width / 2 below center.
bool SimChipWindowContains(const SimChipWindow& window, int offset);

// The chip the contact head reaches in this state: the chip of the card in the contact
// station when its station offset lies inside the chip window; None otherwise.
SimChip SimChipAtContacts(const SimState& state);

// The answer to reset of each chip: the CPU card's, and the ATR a reader makes of the memory
// cards' four answer bytes. Empty for None.
std::span<const uint8_t> SimChipAtr(SimChip chip);

}  // namespace halvex
