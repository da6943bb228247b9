// CFactoryFn: opening and closing the printer, and the per-printer service log.
#include "service/factory_fn.h"

#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <cwchar>
#include <new>

#include "models/models.h"
#include "platform/clock.h"
#include "platform/log_folder.h"
#include "platform/text.h"
#include "protocol/info_queries.h"

namespace halvex {

namespace {

tm LocalNow(int* ms = nullptr) {
    uint64_t t[2];
    GetTimeOfDay(nullptr, t);
    time_t secs = static_cast<time_t>(t[0]);
    tm lt{};
    LocalTime(secs, lt);
    // The second value counts nanoseconds: 250000000 gives 250 ms.
    if (ms) *ms = static_cast<int>(t[1] / 1000000);
    return lt;
}

}  // namespace

// Makes text usable as one piece of a file name, never as a path, since separators are replaced
// too. The length stays the same: "a/../b" becomes "a____b". Empty text stays empty.
std::wstring SafeFileNamePart(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        bool bad = c < 0x20 || c == 0x7F || c == L'/' || c == L'\\' || c == L':' || c == L'*' || c == L'?' ||
                   c == L'"' || c == L'<' || c == L'>' || c == L'|';
        out.push_back(bad ? L'_' : c);
    }
    // No part may climb out of the folder or hide as a dot file.
    for (size_t pos; (pos = out.find(L"..")) != std::wstring::npos;) out.replace(pos, 2, L"__");
    if (!out.empty() && out[0] == L'.') out[0] = L'_';
    return out;
}

CFactoryFn::CFactoryFn() = default;

// The log goes first because closing it writes its end line. The command object holds a plain
// pointer to the link, so it is destroyed before the link.
CFactoryFn::~CFactoryFn() {
    CloseServiceLog();
    m_pCmd.reset();
    m_pLink.reset();
}

// The link log's path, time included, is fixed here, so later connections use the same file until
// this is called again.
void CFactoryFn::SetAppInfo(const std::wstring& folder, const std::wstring& programName) {
    m_szProgramFolder = folder;
    m_szProgramName = programName;
    tm lt = LocalNow();
    m_szLinkLogPath = folder + L"/" + programName + ToWide(LinkLogNameSuffix(lt));
}

// Creates what is still missing and keeps what exists, so it can be called before each open. The
// link stays owned here; the command object only borrows it.
bool CFactoryFn::EnsureObjects() {
    if (!m_pLink) m_pLink.reset(new (std::nothrow) CUsbLink());
    if (!m_pCmd) m_pCmd.reset(new (std::nothrow) CHlxCmd());
    if (!m_pLink || !m_pCmd) return false;
    m_pCmd->m_pUsbLink = m_pLink.get();
    return true;
}

// Connects to the printer with this serial number or, when it is null or empty, to the first one
// that opens. The second parameter is not used.
Result CFactoryFn::OpenUsbConnection(const wchar_t* serialNumber, int) {
    if (!EnsureObjects()) return kErrNotEnoughMemory;
    bool bySerial = serialNumber && *serialNumber;
    if (bySerial && !m_szMatchedSerial.empty() && m_pLink->IsOpen() && m_szMatchedSerial == serialNumber)
        return kOk;  // still open to that printer

    // Cleared before the search, so that a search without a match leaves no earlier printer's
    // model behind.
    m_nModelSN = 0;
    m_pLink->CloseUsb();
    m_pCmd->SetLogEnable(0, nullptr, 0);
    const wchar_t* logName = m_szLinkLogPath.empty() ? nullptr : m_szLinkLogPath.c_str();

    // A printer's serial number can only be asked once it is open, so each instance is opened in
    // turn and passed over when its answer differs.
    for (uint32_t index = 1; index <= kMaxPrinterInstances; ++index) {
        if (m_pLink->OpenUsbByVendor(index) != kOk) continue;
        m_pCmd->SetLogEnable(m_dwLinkLogLevel, logName, 1);
        if (bySerial) {
            std::wstring serial;
            GetSerialNumber(serial);
            if (serial != serialNumber) continue;
            m_szMatchedSerial = serialNumber;
        }
        m_nModelSN = m_pLink->m_dwModelSN;
        m_dwUsbId = m_pLink->m_dwVidPid;
        // A model number of -1 has no display name to look up, so the printer's own model code
        // stands in, cut to 31 characters.
        if (m_nModelSN == -1) {
            std::wstring code;
            GetModelText(code);
            m_szModelName = code.substr(0, 31);
        } else {
            const wchar_t* name = GetModelDisplayName(m_nModelSN);
            m_szModelName = name ? name : L"";
        }
        // What an interrupted run left on this printer comes before anything else is sent.
        m_pendingReport = FinishPendingWork();
        return kOk;
    }
    return kErrDeviceNotConnected;
}

// Forgetting the matched serial makes the next open search again instead of taking the shortcut
// for a printer still open. The link and command objects are kept for reuse.
Result CFactoryFn::CloseUsbConnection() {
    m_nModelSN = 0;
    DebugPrint("CFactoryFn::CloseUsbConnection(0)\n");
    if (m_pLink) {
        m_pLink->CloseUsb();
        if (m_pCmd) m_pCmd->SetLogEnable(0, nullptr, 0);
        m_szMatchedSerial.clear();
    }
    return kOk;
}

// Without a command object the answer is "not busy", so a wait built on this ends at once.
bool CFactoryFn::IsPrinterBusy(uint8_t all) { return m_pCmd && m_pCmd->IsBusy(all); }

namespace {

// The text is set even when the query fails, so go by the result. The zeroed buffer makes it empty
// if nothing was written.
Result InfoTextAsWide(CHlxCmd* cmd, PrinterInfoId id, std::wstring& text) {
    text.clear();
    if (!cmd) return kErrNoLink;
    char buffer[64] = {};
    Result r = cmd->GetPrinterInfoText(static_cast<int>(id), buffer, sizeof buffer);
    text = ToWide(std::string(buffer));
    return r;
}

}  // namespace

Result CFactoryFn::GetModelText(std::wstring& text) {
    return InfoTextAsWide(m_pCmd.get(), PrinterInfoId::kModelCode, text);
}

Result CFactoryFn::GetSerialNumber(std::wstring& text) {
    return InfoTextAsWide(m_pCmd.get(), PrinterInfoId::kPrinterSerial, text);
}

// Closes a log still open, then appends to the file of this serial number, so earlier sessions
// stay in it. Program "Tool" with serial "12/3" writes to "Tool-12_3.log". The folder is not
// passed through the name clean-up, which would replace its separators.
bool CFactoryFn::OpenServiceLog(const std::wstring& serialNumber) {
    CloseServiceLog();
    std::wstring folder = m_szProgramFolder.empty() ? ToWide(StateFolder()) : m_szProgramFolder;
    std::wstring name = m_szProgramName.empty() ? L"HalvexFixTool" : m_szProgramName;
    m_serviceLogPath =
        ToNarrow(folder + L"/" + SafeFileNamePart(name) + L"-" + SafeFileNamePart(serialNumber) + L".log");
    MakeFolders(ToNarrow(folder));
    m_fpServiceLog = std::fopen(m_serviceLogPath.c_str(), "a");
    if (!m_fpServiceLog) {
        m_serviceLogHealth.Note(m_serviceLogPath, errno);
        return false;
    }
    tm lt = LocalNow();
    std::string head =
        Format("========================== Start  [%04d/%02d/%02d], [%02d:%02d:%02d] ========================\n",
               lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    // The serial line is left out only for a number that starts with 2; an empty one still gets
    // its line.
    if (serialNumber.empty() || serialNumber[0] != L'2') head += "SN= " + LogSafeText(ToNarrow(serialNumber)) + "\n";
    m_serviceLogHealth.Write(m_fpServiceLog, m_serviceLogPath, head);
    return true;
}

bool CFactoryFn::WriteServiceLog(const wchar_t* format, ...) {
    if (!m_fpServiceLog) return false;
    wchar_t wide[4096];
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(wide, 4096, format, args);
    va_end(args);
    if (n < 0) wide[4095] = L'\0';  // too long: keep what fitted
    // Printer texts in the values must not break or forge lines; the entry's own final line
    // ends stay.
    std::string text = LogSafeText(ToNarrow(std::wstring(wide)), true);
    if (text.size() > 4095) text.resize(4095);
    // A text of one character, such as a lone line end, gets no time stamp and so can serve as a
    // blank line. The stamp comes after the cut above, so an entry can reach 4110 bytes.
    if (text.size() > 1) {
        int ms = 0;
        tm lt = LocalNow(&ms);
        text = Format("[%02d:%02d:%02d.%03d] ", lt.tm_hour, lt.tm_min, lt.tm_sec, ms) + text;
    }
    m_serviceLogHealth.Write(m_fpServiceLog, m_serviceLogPath, text);
    return true;
}

// Does nothing without an open log, so the destructor and the opening of a new log can call it
// unasked.
bool CFactoryFn::CloseServiceLog() {
    if (!m_fpServiceLog) return false;
    tm lt = LocalNow();
    m_serviceLogHealth.Write(
        m_fpServiceLog, m_serviceLogPath,
        Format("========================== End    [%04d/%02d/%02d], [%02d:%02d:%02d] ========================\n\n",
               lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec));
    m_serviceLogHealth.Close(m_fpServiceLog, m_serviceLogPath);
    m_fpServiceLog = nullptr;
    return true;
}

// Returns copies, the link log's failure before the service log's, with at most one of each.
std::vector<LogFailure> CFactoryFn::LogFailures() const {
    std::vector<LogFailure> out;
    if (m_pLink && m_pLink->LinkLogFailure()) out.push_back(*m_pLink->LinkLogFailure());
    if (m_serviceLogHealth.Failure()) out.push_back(*m_serviceLogHealth.Failure());
    return out;
}

}  // namespace halvex
