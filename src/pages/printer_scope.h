#pragma once
// The printer of one page operation: opened when the operation starts, closed on every way
// out of it (early returns and exceptions too). Scopes do not nest: the inner one would close
// the outer one's connection.
#include "pages/page_base.h"

namespace halvex {

class PrinterScope {
public:
    // Opens the page's printer (its serial number, or the first one attached). When none is
    // attached, "Printer is not connected!" is shown with notConnectedCaption as caption, or
    // nothing at all when the caption is null.
    explicit PrinterScope(PageBase& page, const wchar_t* notConnectedCaption = L"Error");
    ~PrinterScope() { Close(); }
    PrinterScope(const PrinterScope&) = delete;
    PrinterScope& operator=(const PrinterScope&) = delete;

    Result OpenResult() const { return m_open; }
    bool Connected() const { return !IsNotConnected(m_open); }
    bool Opened() const { return m_open == kOk; }

    // For an operation that goes no further without an opened printer: true when the printer
    // did not open, with outcome saying so (not connected, or the open's failure).
    bool Refuse(PageOutcome& outcome) const;
    // For an operation that goes on after any other failure of the open (and reports it):
    // true when no printer is attached, with outcome saying so.
    bool RefuseNotConnected(PageOutcome& outcome) const { return !Connected() && Refuse(outcome); }
    // Waits while the printer is busy (the wait's failure when it stays busy), then sends
    // command and gives its result.
    Result WaitAndSend(const Command& command);
    // Closes now; the end of the scope then closes nothing.
    void Close();

    CFactoryFn& Fn() { return m_page.m_FactoryFn; }
    // What the open did with the work an interrupted run left on the printer (told already).
    const PendingReport& PendingWork() const { return m_pending; }

private:
    PageBase& m_page;
    Result m_open = kOk;
    bool m_closed = false;
    PendingReport m_pending;
};

}  // namespace halvex
