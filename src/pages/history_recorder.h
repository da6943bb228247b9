#pragma once
// The recorder of the service history that both front ends hook into their pages: every
// operation that names itself and reached a printer becomes one record of that printer's
// history. A history that cannot be written never stops an operation: the recorder says once
// that it is not being kept, and why.
#include <functional>
#include <mutex>
#include <string>

#include "pages/page_base.h"

namespace halvex {

class HistoryRecorder {
public:
    // frontEnd: "cli" or "window". warn shows the one warning (a translated text).
    using Warn = std::function<void(const std::wstring& text)>;
    HistoryRecorder(std::string frontEnd, Warn warn) : m_frontEnd(std::move(frontEnd)), m_warn(std::move(warn)) {}

    // Makes this recorder the listener of the page's outcomes.
    void Attach(PageBase& page);
    // Records one outcome of page (any thread).
    void Record(const PageOutcome& outcome, PageBase& page);
    // Whether the outcome is one a history keeps: a named operation that reached a printer.
    static bool Kept(const PageOutcome& outcome);
    bool Warned() const;

private:
    std::string m_frontEnd;
    Warn m_warn;
    mutable std::mutex m_mutex;
    bool m_warned = false;
};

}  // namespace halvex
