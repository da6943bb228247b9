// Magnetic track write and read: each is one firmware task of settings, uploads or fetches,
// a busy wait, and a final status check that recovers a jammed or misfed card.
#include "protocol/mag_tracks.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "protocol/hlx_cmd.h"
#include "protocol/status_catalogue.h"

namespace halvex {

namespace {

constexpr const char* kWrite = "WriteTrack";
constexpr const char* kRead = "ReadTrack";

constexpr uint32_t kIdlePollMs = 500;      // the wait before the task
constexpr uint32_t kUploadSettleMs = 100;  // after the last upload
constexpr uint32_t kStartPauseMs = 1000;   // after starting the encode or the read
constexpr uint32_t kBusyPollMs = 300;      // while the head works

// Byte 15 of the "Dzt" state reply after a read.
constexpr uint32_t kReadFlagsByte = 15;
constexpr uint8_t kStripeBlankBit = 0x80;
constexpr uint8_t kTrackErrorsBit = 0x10;
// A data reply carries the track bytes from this offset on.
constexpr uint32_t kTrackDataOffset = 5;

// The codes are not in bit order: track 3 alone comes before tracks 1 and 2 together.
constexpr Result kTrackErrorResults[8] = {
    kOk, 0x11021, 0x11022, 0x11024, 0x11023, 0x11025, 0x11026, 0x11027,
};
static_assert(kTrackErrorResults[1] == status::kMagTrackErrorsFirst);
static_assert(kTrackErrorResults[7] == status::kMagTrackErrorsLast);

bool InRange(uint32_t v, uint32_t first, uint32_t last) { return v >= first && v <= last; }

// Waits until the printer is idle and opens the task. A status that ended the wait, or the
// failure of the task start, is returned, and then no task is open.
uint32_t OpenMagTask(CHlxCmd& c, const char* op, uint32_t* task) {
    uint32_t status = c.WaitBusy(kIdlePollMs, 0);
    DebugPrint("CHlxCmd::%s(), after WaitBusy(1), dwStatus = 0x%08X,\n", op, status);
    if (status) return status;
    // Without a task number there is nothing to work in, nor to close.
    Result started = c.TaskStart(task);
    DebugPrint("CHlxCmd::%s(), after TaskStart(), dwTaskId = %d,\n", op, *task);
    return started;
}

// "Scg" for the three tracks; the result of the third.
Result SendTrackSettings(CHlxCmd& c, uint8_t trackMode) {
    int setting = trackMode == kMagTrackModeAlternate ? cmd::kTrackSettingAlternate : cmd::kTrackSettingNormal;
    Result result = kOk;
    for (size_t t = 0; t < kMagTrackCount; ++t) result = c.DoCommand(cmd::TrackSetting(int(t + 1), setting));
    return result;
}

// The head needs a moment before it reports busy; then wait until it is done. A head still
// busy after kBusyWaitLimitMs ends the wait with 996 (the task is still closed and the card
// checked before that is reported).
Result WaitForHead(CHlxCmd& c, const char* op) {
    Clock& clock = CurrentClock();
    clock.Sleep(kStartPauseMs);
    const uint64_t start = clock.Now();
    for (;;) {
        bool busy = c.IsBusy(1);
        DebugPrint("CHlxCmd::%s(), IsBusy(%d),\n", op, busy);
        if (!busy) return kOk;
        if (clock.Now() - start >= kBusyWaitLimitMs) return kErrIoIncomplete;
        clock.Sleep(kBusyPollMs);
    }
}

void EndMagTask(CHlxCmd& c, const char* op, uint32_t task) {
    Result r = c.TaskEnd(task);
    DebugPrint("CHlxCmd::%s(), after TaskEnd(%d), dwRet = 0x%08X,\n", op, task, r);
}

// After the task: a jammed or misfed card is recovered and its status returned; otherwise
// the result of the status query itself.
Result FinishMagTask(CHlxCmd& c) {
    uint32_t status = 0;
    Result result = c.CheckDeviceStatus(&status, 0);
    if (InRange(status, kCardJamFirst, kCardJamLast) || InRange(status, kCardFeedErrorFirst, kCardFeedErrorLast)) {
        c.DoCommand(cmd::RecoverCard());
        return status;
    }
    return result;
}

// The read flags of "Dzt" byte 15; 0 when the query failed or the reply is short.
uint8_t ReadFlags(CHlxCmd& c) {
    if (c.DoCommand(cmd::BusyState()) != kOk) return 0;
    const uint8_t* reply = nullptr;
    uint32_t length = 0;
    c.GetResponse(&reply, &length);
    return length > kReadFlagsByte ? reply[kReadFlagsByte] : 0;
}

// Fetches track t (0-based) into its buffer: a text reply as it came, a data reply as
// upper-case hexadecimal of at most kMagTrackMaxData bytes, their count in the length byte.
// A failed fetch leaves the buffer as it was.
void FetchTrack(CHlxCmd& c, MagTrackRecord& record, size_t t) {
    Result r = c.DoCommand(cmd::ReadMagTrack(int(t + 1)));
    DebugPrint("CHlxCmd::ReadTrack(), after ReadMagTrack(%d), dwRet = 0x%08X,\n", int(t + 1), r);
    if (r != kOk) return;
    char* buffer = reinterpret_cast<char*>(record.byTrack[t]);
    if (c.ReplyClass() == kReplyText) {
        const char* text = c.ReplyText();
        size_t n = strnlen(text, kMagTrackBytes - 1);
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
    } else {
        const uint8_t* reply = nullptr;
        uint32_t length = 0;
        c.GetResponse(&reply, &length);
        length = std::min(length, kReplyBytes);
        size_t count = length > kTrackDataOffset ? length - kTrackDataOffset : 0;
        count = std::min(count, kMagTrackMaxData);
        BytesToHex(reply + kTrackDataOffset, count, buffer);
        record.byLength[t] = static_cast<uint8_t>(count);
    }
    DebugPrint("T%d = \"%s\"\n", int(t + 1), buffer);
}

// The requested tracks whose error count is above 0. Nothing when the first count cannot
// be had; a later count that cannot be had reads as 0.
uint8_t TrackErrorMask(CHlxCmd& c, uint8_t requested) {
    int32_t counts[kMagTrackCount] = {};
    for (size_t t = 0; t < kMagTrackCount; ++t) {
        Result r = c.DoCommand(cmd::TrackErrorCount(int(t + 1)));
        if (r != kOk && t == 0) return 0;
        counts[t] = r == kOk ? c.GetResponseValue() : 0;
    }
    uint8_t mask = 0;
    for (size_t t = 0; t < kMagTrackCount; ++t)
        if ((requested & kMagTrackBit[t]) && counts[t] > 0) mask |= kMagTrackBit[t];
    return mask;
}

}  // namespace

std::string_view MagTrackText(const MagTrackRecord& record, size_t t) {
    const char* text = reinterpret_cast<const char*>(record.byTrack[t]);
    return std::string_view(text, strnlen(text, kMagTrackBytes));
}

Result MagTrackErrorResult(uint8_t failMask) { return kTrackErrorResults[failMask & kMagAllTracks]; }

Result CHlxCmd::WriteTrack(const MagTrackRecord* lpTrack) {
    if (!lpTrack) return kErrInvalidParameter;
    DebugPrint("CHlxCmd::WriteTrack(), lpTrack->byFlag = 0x%02X,\n", lpTrack->byFlag);
    uint32_t task = 0;
    if (uint32_t status = OpenMagTask(*this, kWrite, &task)) return status;

    DoCommand(cmd::SetCoercivity(lpTrack->byCoercivity == kMagCoercivityHigh));
    Result running = SendTrackSettings(*this, lpTrack->byTrackMode);
    for (size_t t = 0; t < kMagTrackCount; ++t) {
        if (!(lpTrack->byFlag & kMagTrackBit[t])) continue;
        uint8_t length = lpTrack->byLength[t];  // never past the 512-byte buffer
        running = DoCommand(cmd::UploadTrack(length, int(t + 1)), lpTrack->byTrack[t], length);
        DebugPrint("CHlxCmd::WriteTrack(), after DownloadMagData(T%d), dwRet = 0x%08X,\n", int(t + 1), running);
    }
    CurrentClock().Sleep(kUploadSettleMs);

    // A failed upload skips the encoding; the read-back shows the difference.
    Result head = kOk;
    if (running == kOk) {
        Result r = DoCommand(cmd::StartMagWrite());
        DebugPrint("CHlxCmd::WriteTrack(), after TaskMagWrite(), dwRet = 0x%08X,\n", r);
        head = WaitForHead(*this, kWrite);
    }
    EndMagTask(*this, kWrite, task);
    Result finished = FinishMagTask(*this);
    return finished != kOk ? finished : head;
}

Result CHlxCmd::ReadTrack(MagTrackRecord* lpTrack, uint8_t* failMask) {
    if (!lpTrack) return kErrInvalidParameter;
    DebugPrint("CHlxCmd::ReadTrack(), lpTrack->byFlag = 0x%02X,\n", lpTrack->byFlag);
    uint32_t task = 0;
    if (uint32_t status = OpenMagTask(*this, kRead, &task)) return status;

    SendTrackSettings(*this, lpTrack->byTrackMode);
    Result r = DoCommand(cmd::StartMagRead());
    DebugPrint("CHlxCmd::ReadTrack(), after TaskMagRead(), dwRet = 0x%08X,\n", r);
    if (Result head = WaitForHead(*this, kRead); head != kOk) {
        // A head that never finished read nothing worth fetching.
        EndMagTask(*this, kRead, task);
        Result finished = FinishMagTask(*this);
        return finished != kOk ? finished : head;
    }

    uint8_t flags = ReadFlags(*this);
    bool blank = flags & kStripeBlankBit;
    uint8_t failed = 0;
    if (!blank) {
        for (size_t t = 0; t < kMagTrackCount; ++t)
            if (lpTrack->byFlag & kMagTrackBit[t]) FetchTrack(*this, *lpTrack, t);
        if (flags & kTrackErrorsBit) failed = TrackErrorMask(*this, lpTrack->byFlag);
    }
    EndMagTask(*this, kRead, task);

    Result result = FinishMagTask(*this);
    if (result != kOk) return result;
    if (failMask) *failMask = failed;
    if (blank) return status::kMagStripeBlank;
    return MagTrackErrorResult(failed);
}

}  // namespace halvex
