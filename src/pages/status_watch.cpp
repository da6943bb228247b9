/*
 * Polls the working printer and reports its state when it changes. Run calls Round, compares the
 * answer with the last state shown, then sleeps in short steps.
 */
#include "pages/status_watch.h"

#include <algorithm>

#include "platform/clock.h"

namespace halvex {

// Lists the printers anew each round, so one attached later can be found.
std::optional<LiveStatus> StatusWatch::Round() {
    const std::vector<AttachedPrinter> printers = ListAttachedPrinters();
    return m_probe.Probe(FindWorkingPrinter(printers, m_serial));
}

void StatusWatch::Run(const std::function<bool()>& stop,
                      const std::function<void(uint64_t ms, const LiveStatus&)>& shown) {
    Clock& clock = CurrentClock();
    std::optional<LiveStatus> last;
    while (!stop()) {
        const uint64_t started = clock.Now();
        // A skipped round leaves last alone, so an unchanged state is not shown again after it.
        if (std::optional<LiveStatus> now = Round(); now && (!last || !now->SameAs(*last))) {
            shown(started, *now);
            last = std::move(now);
        }
        // The next round an interval after this one began; the stop request is seen meanwhile.
        for (uint64_t at = clock.Now(); at - started < m_intervalMs && !stop(); at = clock.Now())
            clock.Sleep(static_cast<uint32_t>(std::min<uint64_t>(kStopCheckMs, m_intervalMs - (at - started))));
    }
}

}  // namespace halvex
