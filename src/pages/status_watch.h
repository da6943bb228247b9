#pragma once
// Following the working printer's state over time (`status --watch`): a round every interval
// on the clock seam, a line each time the state changes. A round the printer lock keeps busy
// is skipped, not waited for.
#include <cstdint>
#include <functional>
#include <string>

#include "pages/live_status.h"

namespace halvex {

class StatusWatch {
public:
    static constexpr uint32_t kDefaultIntervalMs = 2000;
    static constexpr uint32_t kShortestIntervalMs = 500;
    // How often the stop request is looked at while waiting for the next round.
    static constexpr uint32_t kStopCheckMs = 100;

    // Follows the printer of serial (empty: the first one attached), reading every intervalMs.
    StatusWatch(LiveStatusProbe& probe, std::wstring serial, uint32_t intervalMs)
        : m_probe(probe), m_serial(std::move(serial)), m_intervalMs(intervalMs) {}

    // Runs rounds until stop() says true: shown gets the first state read, then each one
    // that differs from the last shown, with the clock's time of its round.
    void Run(const std::function<bool()>& stop, const std::function<void(uint64_t ms, const LiveStatus&)>& shown);

    // One round: the state now, nothing when the round was skipped.
    std::optional<LiveStatus> Round();

private:
    LiveStatusProbe& m_probe;
    std::wstring m_serial;
    uint32_t m_intervalMs;
};

}  // namespace halvex
