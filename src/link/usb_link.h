#pragma once
// CUsbLink: one connection to one printer's USB printer-class interface. Moves bytes with
// time-outs, keeps other processes off the printer with a machine-wide lock during an
// exchange, finds the printer among the vendor's interfaces, and writes the link log.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "platform/enumerator.h"
#include "platform/errors.h"
#include "platform/log_failure.h"
#include "platform/named_lock.h"
#include "platform/text.h"

namespace halvex {

constexpr uint32_t kUsbPrinterVendorId = 0xE4A7;
constexpr uint32_t kEnumModePresentByVendor = 0x402;
constexpr uint32_t kMaxInterfaces = 1000;
constexpr size_t kMaxPathChars = 259;

// Log levels of the link log.
enum : uint32_t { kLogResults = 1, kLogSteps = 2, kLogIo = 3, kLogChunks = 5 };
// Kinds of a dump.
enum : uint32_t { kDataSent = 1, kDataReceived = 2 };

class CUsbLink {
public:
    CUsbLink();
    ~CUsbLink();
    CUsbLink(const CUsbLink&) = delete;
    CUsbLink& operator=(const CUsbLink&) = delete;

    bool IsOpen() const { return m_bOpen != 0; }
    Result CloseUsb();
    Result CreatePipes();
    Result EnableMutex(uint8_t enable);
    // Takes the machine-wide lock of the printer (when enabled); false when the lock failed,
    // and then it is not held and no exchange may run.
    bool LockLink();
    bool UnlockLink();

    Result WriteData(const uint8_t* data, uint32_t length, uint32_t* written);
    Result ReadData(uint8_t* buffer, uint32_t size, uint32_t* read);
    // Drops input the printer sent unasked before a new frame goes out. After a broken
    // exchange (a read or write that failed, a reply that could not be the answer) the
    // printer may still be answering the old frame: then this first waits up to the read
    // time-out for that late answer and drops it too, so it never passes for the next one
    // (its first bytes go to *late when given). Returns 0, or the failure every exchange of
    // this connection now ends with at once: a printer that let an exchange time out and
    // stayed silent through the wait for its late answer is gone (996), and so is a device
    // that never stops sending (13).
    Result DiscardStaleInput(std::vector<uint8_t>* late = nullptr);
    // Marks the line out of step: the next DiscardStaleInput waits for a late answer.
    void MarkOutOfStep() { m_bOutOfStep = 1; }
    // After an upload whose data phase may have begun and not ended (its reply was broken, or
    // its data stopped short): a frame sent now could be taken as the missing data. Stays
    // quiet, dropping what comes, until the printer has surely given that data phase up
    // (it does after a transfer time-out without data).
    void AbandonDataPhase();
    // The failure an exchange ends with at once on this connection, 0 while the printer
    // answers. A try allowed by AllowOneMoreTry is used up here.
    Result GoneFailure();
    // Lets the next exchange out even though the printer is taken as gone: closing what an
    // operation opened is worth one try, as a printer that ignored one command may still
    // answer the next. Any reply brings the link back.
    void AllowOneMoreTry() { m_bOneMoreTry = 1; }
    // Whether more input already waits (a reply longer than the one read).
    bool InputWaiting() { return m_hPipe && m_hPipe->InputWaiting(); }
    Result SingleWrite(DeviceIo* handle, const uint8_t* data, uint32_t length, uint32_t* written, uint32_t timeoutMs);
    Result SingleRead(DeviceIo* handle, uint8_t* buffer, uint32_t length, uint32_t* read, uint32_t timeoutMs);

    // Discovery of the instance-th (1-based) printer of the vendor.
    Result OpenUsbByVendor(uint32_t instance);
    Result GetLinkByInterface(uint32_t index, std::string& path, uint32_t* linked, uint32_t mode, uint32_t vidPid);

    // Link log.
    void SetLogEnable(uint32_t level, const wchar_t* name, uint8_t banner);
    void LogPrint(uint32_t level, const char* format, ...) HALVEX_PRINTF(3, 4);
    void LogData(uint32_t level, const uint8_t* data, uint32_t length, uint32_t kind);
    bool LogAllowed(uint32_t level) const { return level >= 1 && level <= m_dwLogLevel && m_fpLog; }
    // The first failure to open or write the link log since this link was made (the exchanges
    // go on without it); nothing while the log was written. An open that fell back to the
    // spool folder is no failure: m_szLogPath names where the log went.
    const std::optional<LogFailure>& LinkLogFailure() const { return m_logHealth.Failure(); }

    // The folder a log name without ".log" goes to ("C:/Halvex" on the original platform):
    // the per-user state folder, or HALVEX_LOG_DIR when set.
    static std::string DefaultLogFolder();

    int32_t m_dwModelSN = 0;
    uint32_t m_dwVidPid = 0;
    uint32_t m_dwLogLevel = 0;
    FILE* m_fpLog = nullptr;
    char m_szLogLine[4096] = {};
    std::unique_ptr<DeviceIo> m_hPipe;
    uint16_t m_wOsVersion = 0;
    uint8_t m_bOpen = 0;
    std::unique_ptr<NamedLock> m_hMutexRW;
    std::string m_szSymbolicLink;  // device path of the printer interface
    std::string m_szVIDPID;        // "VID_%04X&PID_%04X" ("VID_%04X" while still looking)
    std::string m_szInstanceId;    // instance ID of the interface found
    std::string m_szLogPath;
    uint8_t m_bLogBanner = 0;
    uint8_t m_bMutexEnabled = 0;
    // What this connection learnt about its printer; every open starts afresh.
    uint8_t m_bOutOfStep = 0;   // the last exchange broke; a late answer may still come
    uint8_t m_bUnanswered = 0;  // and it broke by a time-out: silence after it means gone
    uint8_t m_bHeard = 0;       // the printer sent something since the last write
    uint8_t m_bOneMoreTry = 0;
    Result m_dwGone = kOk;      // every exchange ends at once with this (0: the printer answers)
    uint64_t m_qwResendMs = 0;  // time spent resending (the exchange keeps it to one bound)
    uint32_t m_dwTimeOutR = 5000;
    uint32_t m_dwTimeOutW = 5000;
    uint32_t m_dwMaxChunk = 0x40000;
    uint32_t m_dwInstIndex = 0;
    uint32_t m_dwLinked = 0;
    uint32_t m_dwEnumMode = 0;

private:
    // Drops input for up to waitMs (with wholeWait, all of waitMs even after some came) and
    // judges the printer as DiscardStaleInput says.
    Result SettleInput(uint32_t waitMs, bool wholeWait, std::vector<uint8_t>* late);
    void WriteLogLine(const std::string& line);
    void CloseLogFile();
    void WriteBanner(const char* word, bool withMs);
    std::recursive_mutex m_logMutex;  // LogPrint/LogData of one link never overlap
    LogHealth m_logHealth{"link log"};
};

// The lock name of a device path: "Global\" and the path from its fifth character on,
// lower-cased, without backslashes.
std::string MutexNameForPath(const std::string& devicePath);

// The printer driver folder the alert language files are found in (HALVEX_DRIVER_DIR here;
// empty when unset).
std::string GetDriverDirectory(bool withVersion);
// The driver folder as the original platform builds it from its system folder and
// generation code: "\spool\drivers\x64" on 64-bit systems, "\spool\drivers\w32x86" on the
// others, "\3" with version; the system folder alone for codes 0 to 4.
std::string DriverDirectoryFor(const std::string& systemFolder, uint16_t osVersion, bool withVersion);

// VID in the high and PID in the low half, read from an instance ID ("USB\VID_E4A7&PID_0101\x").
uint32_t VidPidFromInstanceId(const std::string& instanceId);
// Whether an interface belongs to the vendor: its instance ID starts with "USB\VID_xxxx&",
// compared without regard to case.
bool MatchesVendor(const UsbPrinterInterface& entry, uint32_t vendorId);
// The vendor's interfaces among the first 1000 present, in enumeration order: instance n is
// the n-th of them.
std::vector<UsbPrinterInterface> ListVendorInterfaces(DeviceEnumerator& enumerator, uint32_t vendorId);

// The product ID after "pid_" in a device path, 0 when there is none.
uint32_t ProductIdFromPath(const std::string& devicePath);

}  // namespace halvex
