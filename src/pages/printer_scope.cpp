/*
 * Opens the page's printer on construction, notes it and handles pending work before the operation
 * sends its own commands, and closes the connection once.
 */
#include "pages/printer_scope.h"

namespace halvex {

PrinterScope::PrinterScope(PageBase& page, const wchar_t* notConnectedCaption) : m_page(page) {
    m_open = page.OpenUsb();
    if (m_open == kOk) {
        page.NotePrinterOpened();
        m_pending = page.TellPendingWork();
    }
    if (IsNotConnected(m_open) && notConnectedCaption)
        page.ShowMessage(L"Printer is not connected!", notConnectedCaption, MsgButtons::kOk, MsgIcon::kError);
}

bool PrinterScope::Refuse(PageOutcome& outcome) const {
    if (Opened()) return false;
    outcome.connected = Connected();
    outcome.result = m_open;
    return true;
}

Result PrinterScope::WaitAndSend(const Command& command) {
    Result result = Fn().WaitWhileBusy();
    if (result == kOk) result = Fn().Cmd()->DoCommand(command);
    return result;
}

void PrinterScope::Close() {
    if (m_closed) return;
    // Set before the call, so a second Close does nothing. The close also runs when the open
    // failed.
    m_closed = true;
    m_page.m_FactoryFn.CloseUsbConnection();
}

}  // namespace halvex
