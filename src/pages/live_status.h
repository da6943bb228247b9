#pragma once
// The working printer's state as the window's status bar and `status --watch` show it, read
// between operations: the status word and busy state, asked only when nobody else is talking
// to the printer (the printer lock is tried, never waited for).
#include <cstdint>
#include <optional>
#include <string>

#include "pages/printer_roster.h"
#include "service/factory_fn.h"

namespace halvex {

class LanguageTable;

enum class LiveState { kReady, kBusy, kAttention, kNotConnected };

struct LiveStatus {
    bool connected = false;
    uint32_t status = 0;  // the status word; a query's failure code when the query failed
    bool busy = false;
    std::wstring text;        // the status catalogue's text (translated), "Ready", or "Printer is not connected!"
    AttachedPrinter printer;  // the printer read (empty when none is attached)

    LiveState State() const;
    // The same state of the same printer: what a watch does not show twice.
    bool SameAs(const LiveStatus& other) const {
        return connected == other.connected && status == other.status && busy == other.busy && printer == other.printer;
    }
};

// The English name of a state ("ready", "busy", "needs attention", "not connected").
const char* LiveStateName(LiveState state);

class LiveStatusProbe {
public:
    // Texts come from table (English without one).
    explicit LiveStatusProbe(LanguageTable* table = nullptr);

    // The state of printer (nullptr: none attached, "not connected" without asking anything).
    // Nothing when another exchange holds the printer lock: the caller skips this round. A
    // printer that stops answering and has left the listing meanwhile is "not connected".
    std::optional<LiveStatus> Probe(const AttachedPrinter* printer);

    // The read and write time-out of the probe's exchanges: short, as a front end waits.
    static constexpr uint32_t kProbeTimeoutMs = 1000;

private:
    LiveStatus NotConnected();
    std::wstring Translate(const wchar_t* english);

    CFactoryFn m_texts;  // never opened: the alert texts of codes
    LanguageTable* m_table;
};

}  // namespace halvex
