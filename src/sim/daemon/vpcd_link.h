#pragma once
// --vpcd: the chip of the simulated printer as a virtual card of vsmartcard's vpcd reader
// driver for pcscd. The card is connected to vpcd (so the reader holds a card) exactly while
// the printer holds a card in its contact station with the offset inside the chip window,
// and answers with that chip's ATR; otherwise it is disconnected and the reader is empty.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/printer.h"
#include "sim/vpcd_card.h"

namespace halvex {

class VpcdLink {
public:
    // Waits this long before connecting again after a failed connection.
    static constexpr uint64_t kRetryMs = 250;

    VpcdLink(const VpcdAddress& address, SimPrinter& printer);
    ~VpcdLink();
    VpcdLink(const VpcdLink&) = delete;
    VpcdLink& operator=(const VpcdLink&) = delete;

    // Connects or disconnects as the printer's state asks; call after the printer's frames.
    void Update(uint64_t nowMs);
    // The socket to poll (-1 when disconnected) and the events to poll it for.
    int Fd() const { return m_fd; }
    short Events() const;
    void OnEvents(short revents, uint64_t nowMs);

private:
    enum class Phase { Off, Connecting, Connected };
    void StartConnect(const std::vector<uint8_t>& atr, uint64_t nowMs);
    void Disconnect(const char* why);
    void Flush();

    VpcdAddress m_address;
    SimPrinter& m_printer;
    Phase m_phase = Phase::Off;
    int m_fd = -1;
    std::unique_ptr<VpcdCard> m_card;
    std::vector<uint8_t> m_out;
    uint64_t m_retryAt = 0;
    bool m_reportedFailure = false;
};

}  // namespace halvex
