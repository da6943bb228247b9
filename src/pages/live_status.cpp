/*
 * Reads one printer's status word and busy state over a link made for that probe, and pairs them
 * with a translated text. Probe ends in a filled status, a not-connected one, or nothing when the
 * lock is taken. State() then ranks the fields: connection first, then the status word, then busy.
 */
#include "pages/live_status.h"

#include <algorithm>

#include "localization/language_table.h"
#include "link/usb_link.h"
#include "protocol/hlx_cmd.h"

namespace halvex {

LiveState LiveStatus::State() const {
    if (!connected) return LiveState::kNotConnected;
    // Attention outranks busy: status 5 with busy true gives kAttention, not kBusy.
    if (status != 0) return LiveState::kAttention;
    return busy ? LiveState::kBusy : LiveState::kReady;
}

const char* LiveStateName(LiveState state) {
    switch (state) {
    case LiveState::kReady: return "ready";
    case LiveState::kBusy: return "busy";
    case LiveState::kAttention: return "needs attention";
    case LiveState::kNotConnected: break;
    }
    return "not connected";
}

LiveStatusProbe::LiveStatusProbe(LanguageTable* table) : m_table(table) { m_texts.SetLanguageTable(table); }

std::wstring LiveStatusProbe::Translate(const wchar_t* english) {
    return m_table ? m_table->TranslateText(english) : std::wstring(english);
}

LiveStatus LiveStatusProbe::NotConnected() {
    LiveStatus s;
    s.text = Translate(L"Printer is not connected!");
    return s;
}

std::optional<LiveStatus> LiveStatusProbe::Probe(const AttachedPrinter* printer) {
    if (!printer) return NotConnected();
    CUsbLink link;
    link.m_szSymbolicLink = printer->devicePath;
    link.m_dwTimeOutR = link.m_dwTimeOutW = kProbeTimeoutMs;
    if (link.CreatePipes() != kOk) return NotConnected();
    link.EnableMutex(1);
    // Another exchange (a page's operation, another program) has the printer: not now.
    if (link.TryLockLink() != kOk) return std::nullopt;
    CHlxCmd cmd;
    cmd.m_pUsbLink = &link;
    LiveStatus s;
    s.printer = *printer;
    s.connected = true;
    const Result result = cmd.CheckDeviceStatus(&s.status, 1);
    // Busy is asked only after the status query succeeded; a failed query leaves it false.
    s.busy = result == kOk && cmd.IsBusy(1);
    link.UnlockLink();
    link.CloseUsb();
    if (result != kOk) {
        // A printer unplugged while it was asked: the listing says so by now.
        const std::vector<AttachedPrinter> now = ListAttachedPrinters();
        // A printer still listed after a failed query stays connected, and its status code picks
        // the text below.
        if (std::find(now.begin(), now.end(), *printer) == now.end()) return NotConnected();
    }
    s.text = s.status == 0 ? Translate(L"Ready") : m_texts.GetAlertText(s.status);
    return s;
}

}  // namespace halvex
