/*
 * Turns outcomes that pass Kept into history records, and warns on the first failed write only.
 */
#include "pages/history_recorder.h"

#include "localization/text_template.h"
#include "pages/history.h"
#include "platform/text.h"

namespace halvex {

void HistoryRecorder::Attach(PageBase& page) {
    // The listener captures the page by reference and this recorder by pointer, so both must
    // outlive its last call.
    page.SetOutcomeListener([this, &page](const PageOutcome& outcome) { Record(outcome, page); });
}

bool HistoryRecorder::Kept(const PageOutcome& outcome) {
    return !outcome.operation.empty() && outcome.connected && !outcome.refused && outcome.printer.opened;
}

void HistoryRecorder::Record(const PageOutcome& outcome, PageBase& page) {
    if (!Kept(outcome)) return;
    std::string error;
    if (AppendHistoryRecord(HistoryRecordOf(outcome, m_frontEnd, UtcTimeNow()), &error)) return;
    {
        // Threads failing together still give one warning; m_warn runs after the lock is released,
        // so it may call Warned().
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_warned) return;
        m_warned = true;
    }
    if (m_warn) m_warn(FillTemplate(page.Tr(L"The service history is not being kept: %s"), {Utf8ToWide(error)}));
}

bool HistoryRecorder::Warned() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_warned;
}

}  // namespace halvex
