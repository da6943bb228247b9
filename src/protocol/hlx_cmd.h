#pragma once
// CHlxCmd speaks the printer's command protocol over a CUsbLink: one framed command line
// (ESC, text, CR), one reply block whose first byte gives its class, and for uploads a data
// phase after the printer accepted the command.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link/usb_link.h"
#include "platform/errors.h"

namespace halvex {

// Reply classes (byte 0 of a reply block); every other value is a data reply.
enum : uint8_t { kReplyNotReady = 0, kReplyText = 1 };

// Result codes of the printer's reply words.
enum : Result {
    kErrCmdErr = 0x100A1,
    kErrParaErr = 0x100A2,
    kErrTaskNotCreated = 0x100A3,
    kErrNack = 0x100A4,
    kErrMemFull = 0x100A5,
    kErrNeedAuth = 0x100A6,
};

constexpr uint32_t kReplyBytes = 512;
constexpr uint32_t kMaxCommandText = 255;
constexpr uint32_t kNotReadyPauseMs = 500;
constexpr uint32_t kTaskUnavailablePauseMs = 1000;
constexpr uint32_t kTaskUnavailableRetries = 30;
// A printer that never stops answering not-ready (or never accepts an upload) ends the
// exchange as a transport time-out once the resends of its connection took this long
// together; the first resends keep their timing.
constexpr uint32_t kResendLimitMs = 60000;
constexpr uint32_t kStateReplyBytes = 22;  // the full "Dzt" reply
// The longest any procedure waits for a printer that keeps reporting busy.
constexpr uint32_t kBusyWaitLimitMs = 300000;
constexpr size_t kHeatingTableSlots = 16;

struct Command;
struct MagTrackRecord;

class CHlxCmd {
public:
    CHlxCmd();
    ~CHlxCmd();
    CHlxCmd(const CHlxCmd&) = delete;
    CHlxCmd& operator=(const CHlxCmd&) = delete;

    // One exchange. a1..a4 may be null or empty; data/length give the data phase. A field
    // holding CR, ESC, NUL or ";" is refused with 87 before anything is sent.
    Result DoCommand(const char* cmd, const char* a1 = nullptr, const char* a2 = nullptr, const char* a3 = nullptr,
                     const char* a4 = nullptr, const uint8_t* data = nullptr, uint32_t length = 0);
    // The same for a command of the catalogue.
    Result DoCommand(const Command& command, const uint8_t* data = nullptr, uint32_t length = 0);

    void GetResponse(const uint8_t** reply, uint32_t* length) const;
    // Copies a text reply (at most 511 characters and a NUL) into dst; dst holds 512 bytes.
    void GetResponseText(char* dst) const;
    // Whether the reply holds an integer: a text, or a data reply with a value width from 1
    // to 4 and as many value bytes (GetResponseValue gives 0 for the others).
    bool HasIntegerValue() const;
    int32_t GetResponseValue(int32_t* value = nullptr) const;
    double GetResponseFloat(double* value = nullptr) const;
    void ClearBuffers();
    void SetLogEnable(uint32_t level, const wchar_t* name, uint8_t banner);

    // Status, busy and tasks.
    Result CheckDeviceStatus(uint32_t* status, uint8_t all);
    bool IsBusy(uint8_t all);
    uint32_t WaitBusy(uint32_t intervalMs, uint8_t all);
    Result TaskStart(uint32_t* task);
    Result TaskEnd(uint32_t task);
    bool IsTaskCompleted(uint32_t task);

    // Heating tables and print data uploads.
    // Fills each empty slot i from the "BIN_FILE" resource ids[i] (0: none). A filled slot
    // keeps its table until the object is destroyed; an unknown resource leaves it empty.
    void SetHeatingTableResId(std::span<const int32_t, kHeatingTableSlots> ids);
    // "Xcb";<size>;"a";<panel> with the table as data phase.
    Result SendHeatingTable(const char* panel, const uint8_t* data, uint32_t size);
    // The filled slots 0 to 8 in order, each under its panel name (slot 5 as "rw" and again
    // as "rw2"); the first failure ends the sequence. 0 when no slot is filled.
    Result SendHeatingTableAll();
    // "Xzl";<size>;<panel>;<lines>;<fourth> with the plane as data phase.
    Result SendPrintData(const char* panel, int32_t lines, int32_t fourth, const uint8_t* data, uint32_t size);

    // Printer information: one identity text (id 1 to 13; the copy is bounded by size),
    // ribbon and film type, counts, region (at least 16 bytes) and extended code. Every
    // output is optional.
    Result GetPrinterInfoText(int id, char* text, size_t size);
    Result GetRibbonInfo(uint8_t* ribbonType, int32_t* remainCount, int32_t* originCount, char* region,
                         uint16_t* extCode);
    Result GetFilmInfo(uint8_t* filmType, int32_t* remainCount, int32_t* originCount, char* region, uint16_t* extCode);

    // Magnetic tracks (mag_tracks.h). Each is one firmware task and leaves the card in the
    // printer. WriteTrack encodes the tracks of lpTrack->byFlag; ReadTrack reads them back
    // into lpTrack and hands out the mask of tracks the printer read with errors.
    Result WriteTrack(const MagTrackRecord* lpTrack);
    Result ReadTrack(MagTrackRecord* lpTrack, uint8_t* failMask = nullptr);

    // The reply's class byte, 0 when nothing was read.
    uint8_t ReplyClass() const { return m_byResponse[0]; }
    // The text of a text reply (empty for other classes); always terminated.
    const char* ReplyText() const;

    CUsbLink* m_pUsbLink = nullptr;
    uint8_t* m_lpTableBuf[kHeatingTableSlots] = {};
    uint32_t m_dwTableLen[kHeatingTableSlots] = {};
    uint32_t m_dwLenHeader = 0;
    uint32_t m_dwSentHeader = 0;
    uint32_t m_dwSentData = 0;
    uint32_t m_dwRecvResponse = 0;
    uint8_t m_byHeader[512] = {};
    // One spare byte past the reply always holds a NUL, so a text reply is terminated
    // whatever the printer sent.
    uint8_t m_byResponse[kReplyBytes + 1] = {};

private:
    // The extended code of a "Ddm";"cc" reply: a data value of width 1 to 4 that the reply
    // holds in full, or a decimal text, from 0 to kExtendedStatusMax; false otherwise.
    bool ReadExtendedCode(uint32_t* code) const;
    Result Exchange(const char* mnemonic, const uint8_t* data, uint32_t length);
    // Whether the reply read can be an answer: a text ends with its NUL or fills the block.
    bool ReplyComplete() const;
    // Whether the text reply read has its terminating NUL.
    bool TextEnded() const;
    Result ApplyReplyWords(const char* mnemonic, bool* accepted, bool* retryTask);
    // After a task start that timed out: waits for its late answer and closes the task it
    // names, if any.
    void CloseLateTask();
};

// Whether a text may stand as one field of a command line: no CR, ESC, NUL or ";".
bool IsSafeCommandField(std::string_view field);

// Builds the command text: the mnemonic and the arguments up to the last non-empty one,
// each after ";" (an empty one before it gives an empty field). Cut to 255 characters.
std::string BuildCommandText(const char* cmd, const char* a1, const char* a2, const char* a3, const char* a4);

}  // namespace halvex
