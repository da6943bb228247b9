/*
 * Runs one button press as a single exchange: open the connection, wait until the printer is idle,
 * send one command, close.
 */
#include "pages/direct_page.h"

namespace halvex {

Result DirectPage::OpenPrinter(const wchar_t* captionKey) {
    Result open = OpenUsb();
    if (IsNotConnected(open) && captionKey)
        ShowMessage(L"Printer is not connected!", captionKey, MsgButtons::kOk, MsgIcon::kError);
    return open;
}

ButtonOutcome DirectPage::SendDirect(const Command& command) {
    ButtonOutcome out;
    out.openResult = OpenPrinter();
    if (out.openResult != kOk) {
        out.result = out.openResult;
        return out;
    }
    // A failed wait skips the command, yet the connection is still closed below.
    out.result = m_FactoryFn.WaitWhileBusy();
    if (out.result == kOk) out.result = m_FactoryFn.Cmd()->DoCommand(command);
    m_FactoryFn.CloseUsbConnection();
    return out;
}

}  // namespace halvex
