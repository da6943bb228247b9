#pragma once
// CFactoryFn: the service layer every page owns. Opens the printer at the start of each user
// action and closes it at the end, knows the model of the printer it opened, turns result
// codes into display texts, writes the per-printer service log, and carries the service
// procedures built from printer commands.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "link/usb_link.h"
#include "platform/errors.h"
#include "protocol/hlx_cmd.h"

namespace halvex {

class LanguageTable;
struct Command;

constexpr uint32_t kBusyPollMs = 500;
constexpr uint32_t kMaxPrinterInstances = 100;
constexpr uint32_t kBusyWaitLimitMs = 300000;

// The pages show "Printer is not connected!" for these open results.
inline bool IsNotConnected(Result r) { return r == kErrPrinterNotFound || r == kErrDeviceNotConnected; }

class CFactoryFn {
public:
    CFactoryFn();
    ~CFactoryFn();
    CFactoryFn(const CFactoryFn&) = delete;
    CFactoryFn& operator=(const CFactoryFn&) = delete;

    // --- Connection -------------------------------------------------------------------
    void SetAppInfo(const std::wstring& folder, const std::wstring& programName);
    Result OpenUsbConnection(const wchar_t* serialNumber = nullptr, int model = 0);
    Result CloseUsbConnection();
    bool IsPrinterBusy(uint8_t all = 1);
    Result GetModelText(std::wstring& text);
    Result GetSerialNumber(std::wstring& text);
    // The display text of a result or status code; never fails.
    std::wstring GetAlertText(Result code);
    void SetLanguageTable(LanguageTable* table) { m_pLanguage = table; }
    LanguageTable* GetLanguageTable() const { return m_pLanguage; }

    // Waits while the printer is busy (500 ms between asks). A printer busy for longer than
    // kBusyWaitLimitMs ends the wait with 996 instead of hanging the page.
    Result WaitWhileBusy();

    // Opens any printer, waits while it is busy, sends one command, closes. *openResult gets
    // the open's result (check IsNotConnected); returns the command's result, or the open's.
    Result RunDirectCommand(const Command& command, Result* openResult = nullptr);

    // --- Service log ----------------------------------------------------------------------
    bool OpenServiceLog(const std::wstring& serialNumber);
    bool WriteServiceLog(const wchar_t* format, ...);
    bool CloseServiceLog();
    const std::string& ServiceLogPath() const { return m_serviceLogPath; }

    CHlxCmd* Cmd() { return m_pCmd.get(); }
    CUsbLink* Link() { return m_pLink.get(); }

    int32_t m_nModelSN = 0;
    uint32_t m_dwUsbId = 0;
    std::wstring m_szMatchedSerial;
    std::wstring m_szModelName;
    std::wstring m_szLinkLogPath;
    LanguageTable* m_pLanguage = nullptr;
    std::unique_ptr<CUsbLink> m_pLink;
    std::unique_ptr<CHlxCmd> m_pCmd;
    FILE* m_fpServiceLog = nullptr;
    std::wstring m_szProgramName;
    std::wstring m_szProgramFolder;

    // --- Procedures: declared in their own sections below by their areas -----------------

private:
    bool EnsureObjects();
    std::string m_serviceLogPath;
};

// A serial number from the printer made safe as part of a file name: path separators,
// "..", control characters and other characters a file name cannot hold are replaced.
std::wstring SafeFileNamePart(const std::wstring& text);

}  // namespace halvex
