#pragma once
// CFactoryFn: the service layer every page owns. Opens the printer at the start of each user
// action and closes it at the end, knows the model of the printer it opened, turns result
// codes into display texts, writes the per-printer service log, and carries the service
// procedures built from printer commands.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "link/usb_link.h"
#include "platform/errors.h"
#include "platform/log_failure.h"
#include "protocol/hlx_cmd.h"
#include "service/motor_values.h"
#include "service/pending_work.h"

namespace halvex {

class LanguageTable;
struct Command;
struct ChartJob;

constexpr uint32_t kBusyPollMs = 500;
constexpr uint32_t kMaxPrinterInstances = 100;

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

    // Whether the page asked its running operation to stop: the procedures that have safe
    // points of their own (the test chart) end at the next one. Never asked without a check.
    void SetStopCheck(std::function<bool()> check) { m_stopCheck = std::move(check); }
    bool StopRequested() const { return m_stopCheck && m_stopCheck(); }

    // --- Unfinished work (pending_work.h) --------------------------------------------------
    // Finishes what an interrupted run left on the printer now open (its journal): closes the
    // task it may have left open, puts back the settings it had changed, and removes the
    // journal. Every successful open does this first, for a journal that no running operation
    // holds and that this run has not already told about (again: that one too). The report of
    // the open's own call stays until TakePendingReport.
    PendingReport FinishPendingWork(bool again = false);
    PendingReport TakePendingReport() { return std::exchange(m_pendingReport, PendingReport{}); }
    // Ends the firmware tasks the printer has open: task when given, otherwise every one it
    // knows of that is not done, found with "Rzt" (the printer names none of them itself).
    // The commands sent and the tasks closed go into report; the first failing exchange ends it.
    Result CloseOpenTasks(std::optional<uint32_t> task, PendingReport& report);

    // Waits while the printer is busy (500 ms between asks; all as for IsBusy). A printer busy
    // for longer than kBusyWaitLimitMs ends the wait with 996 instead of hanging the page.
    Result WaitWhileBusy(uint8_t all = 1);

    // --- Service log ----------------------------------------------------------------------
    // A log that cannot be written never stops the operation: Open gives false when the file
    // does not open, Write and Close false only without an open log; every failure to open or
    // write is kept (see ServiceLogFailure and LogFailures).
    bool OpenServiceLog(const std::wstring& serialNumber);
    bool WriteServiceLog(const wchar_t* format, ...);
    bool CloseServiceLog();
    // The file the service log was to be written to (named even when it failed: see below).
    const std::string& ServiceLogPath() const { return m_serviceLogPath; }
    // The first failure to open or write the service log since this object was made.
    const std::optional<LogFailure>& ServiceLogFailure() const { return m_serviceLogHealth.Failure(); }
    // The logs that failed since this object was made, the first failure of each: the link
    // log's, then the service log's. Empty while both were written.
    std::vector<LogFailure> LogFailures() const;

    CHlxCmd* Cmd() { return m_pCmd.get(); }
    CUsbLink* Link() { return m_pLink.get(); }

    int32_t m_nModelSN = 0;
    uint32_t m_dwUsbId = 0;
    std::wstring m_szMatchedSerial;
    std::wstring m_szModelName;
    std::wstring m_szLinkLogPath;
    uint32_t m_dwLinkLogLevel = kLogResults;  // the level the link log opens at
    LanguageTable* m_pLanguage = nullptr;
    std::unique_ptr<CUsbLink> m_pLink;
    std::unique_ptr<CHlxCmd> m_pCmd;
    FILE* m_fpServiceLog = nullptr;
    LogHealth m_serviceLogHealth{"service log"};
    std::wstring m_szProgramName;
    std::wstring m_szProgramFolder;

    // --- Procedures: declared in their own sections below by their areas -----------------

    // --- Calibration procedures ------------------------------------------------------------
    // Each expects the connection to be open and neither opens nor closes it. A failed read
    // leaves its value 0 and the sequence goes on.
    Result ReadRibbonMotorValues(RibbonMotorValues* values = nullptr);  // result of "Dsms";"s";"5"
    Result CalibrateRibbonMotors(int value);                            // "Tsm", then the wait's status
    Result FineAdjustRibbonMotors(int take, int supply);                // last "Sss" (0: none), then the wait's
    Result StartRibbonLedCalibration();                                 // "Ts", then the wait's status
    Result SwitchRibbonLedSensor(bool on);                              // result of "Ksd"
    Result ReadRibbonLedValues(int32_t* sensor7 = nullptr, int32_t* sensor8 = nullptr,
                               int32_t* sensor9 = nullptr);                     // result of "Dg";"9"
    Result ReadLedDacValues(int32_t* dac5 = nullptr, int32_t* dac6 = nullptr);  // result of "Dda";"6"
    Result ReadDacValue(int32_t* value = nullptr);                              // result of "Dda";"7"
    // Sets and stores the print head DAC (brought into 0 to 255 first); up to three rounds
    // until it reads back equal. 0 once it read back equal; otherwise the last read-back's
    // failure, or 13 when every read-back gave another value.
    Result WriteDacValue(int value);
    // Stores the print head serial; up to three rounds until it reads back equal. 0 once it
    // read back equal; otherwise the last read-back's failure, or 13 when it never matched.
    Result WriteTphSerialNumber(const std::wstring& serial);
    Result ReadHeadSensorAfterRenew(int32_t* value = nullptr);
    // The module byte of "Dzt" (bit 4: contact smart-card module); false when "Dzt" failed.
    // *result (when given) gets the query's result.
    bool ReadModuleFlags(uint8_t* moduleByte, Result* result = nullptr);
    // The status word of CheckDeviceStatus with that flag; 0 when nothing was stored.
    uint32_t GetDeviceStatus(bool all);

    // The ribbon LED calibration: start it, switch the sensor on, judge sensors 7 and 8 (13
    // when either lies outside 190 to 210), read DAC channels 5 and 6 after a pass, and
    // switch the sensor off again in every case.
    Result CalibrateRibbonLed(RibbonLedReadings* readings = nullptr);
    // A new print head: its code (serial, hyphen, resistance digits) and resistance. Stores
    // the code and the DAC of the model's table; the result is the head sensor reading's.
    // *serialResult gets the result of the serial write.
    Result RenewPrintHead(const std::wstring& headCode, int resistance, Result* serialResult = nullptr);
    // The print head voltage step: the DAC read plus step, written back. A higher DAC value
    // gives a lower voltage. *newDac gets the value written (0 when nothing was written): a
    // failed read writes nothing, so the head never jumps to a value stepped from 0. *oldDac
    // gets the value read (0 when the read failed).
    Result StepPrintHeadDac(int step, int32_t* newDac = nullptr, int32_t* oldDac = nullptr);

    // --- Sensor, motor and module procedures --------------------------------------------
    // MoveCard's answer for a move the printer refused.
    static constexpr Result kCardMoveRefused = kErrNotSupported;
    // Each expects the connection to be open and neither opens nor closes it.
    // The "Dg" result unchanged, so a refused sensor number (0x100A2) tells from a value.
    Result ReadSensorValue(int sensor, int32_t* value = nullptr);
    // "Dkw": positions below 3 (no card) read as 0.
    Result GetCardPosition(int32_t* position = nullptr);
    Result ReadFilmMotorValues(FilmMotorValues* values = nullptr);  // result of "Dmms";"s";"8"
    // On: feed mode "2" and the model's required option bits; off: feed mode "0" only.
    Result SetAdfTestMode(bool on);
    Result FineAdjustFilmMotor(int nL, int nUL, int nG, int nUG);  // last "Sgms" (0: none), then the wait's
    // Feeds count cards from the ADF; a feeder fault seen before the feed, or the status after.
    Result FeedCardFromAdf(int count);
    // 50 when the printer refuses the move, else the status after it.
    Result MoveCard(int position);
    Result ClearCardError();  // result of "Rjx";"c"

    // --- Printer state for the page prompts ---------------------------------------------------
    // Each expects the connection to be open. The status word of CheckDeviceStatus (all set)
    // after the ribbon query; *type gets the ribbon type only when the ribbon query succeeded.
    uint32_t GetRibbonTypeAndStatus(int* type);
    // "Ddm" flag characters: "E" or "C" (no usable ribbon), "!" (door open); false when the
    // query fails.
    bool IsRibbonAbsent();
    bool IsDoorOpen();
    // True when the printer takes its cards from the feeder ("Djk" answers "f1").
    bool CheckIfInsertCardFromFeeder();
    // True when "Ddm" flags "_" (no card), else when sensor 15 says so (255; 0 on the model
    // whose sensor reads inverted).
    bool IsCardMissing();

    // --- Test chart printing ----------------------------------------------------------------
    // Prints the job's chart, one firmware task per copy; expects the connection open. Returns
    // 0, the printer's status, 2 when the image cannot be had from its archive (nothing of the
    // print is sent then), or the result of the failing exchange.
    Result DoPrintChart2(const ChartJob& job);
    // When not empty, the chart archive DoPrintChart2 reads instead of the job's resource
    // (the bytes stay the caller's).
    std::span<const uint8_t> m_byChartArchive;

    // --- Magnetic stripe encode test -------------------------------------------------------
    // Writes the tracks of *trackMask (coercivity 1: high) from the three texts (a null text
    // is written empty), reads them back, compares, and reads the tracks that differed a
    // second time. *byFailR1 gets the tracks that differed at the first read, *byFailR2 those
    // that still differed at the second (0xFF: no such comparison). 0x11006 when some track
    // differed twice; otherwise 0, or the failing write, read or status. A masked text longer
    // than 255 bytes is refused with 87 before anything is sent. Expects the connection open.
    Result DoEncodeMagTrack(const uint8_t* trackMask, int coercivity, const char* track1, const char* track2,
                            const char* track3, uint8_t* byFailR1, uint8_t* byFailR2);

private:
    bool EnsureObjects();
    // Sends a command of unfinished work and notes it in report.
    Result SendForReport(const Command& command, PendingReport& report);
    // Ends task when the printer has it and is not done with it.
    Result CloseTaskIfOpen(uint32_t task, PendingReport& report, bool* known = nullptr);
    void LogPendingReport(const PendingReport& report);

    std::function<bool()> m_stopCheck;
    PendingReport m_pendingReport;

    // Steps of the procedures. Before the first open they answer kErrNoLink.
    Result Send(const Command& command);
    // The integer or real reply of the last command when result is 0, else 0.
    int32_t IntegerReply(Result result) const;
    double RealReply(Result result) const;
    // Byte index of the last reply; 0 past what the printer sent.
    uint8_t ReplyByte(size_t index) const;
    // WaitBusy with a 500 ms poll, all clear: the status that ended it.
    uint32_t WaitUntilIdle();
    // A command's result, or when it succeeded the status the wait after it ended with: a
    // printer that faults (or never becomes idle) after the command is not a success.
    static Result Settled(Result command, uint32_t waitStatus) { return command != kOk ? command : waitStatus; }
    // CheckDeviceStatus with all clear: the status word (the failure code when it failed);
    // *queryResult gets the query's own result.
    uint32_t ReadStatus(Result* queryResult = nullptr);
    // True when a flag character of the last "Ddm" reply is one of flags.
    bool StatusFlagged(const char* flags);
    std::string m_serviceLogPath;
};

// A serial number from the printer made safe as part of a file name: path separators,
// "..", control characters and other characters a file name cannot hold are replaced.
std::wstring SafeFileNamePart(const std::wstring& text);

}  // namespace halvex
