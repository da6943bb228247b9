// Status, busy state and firmware tasks of CHlxCmd.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "protocol/hlx_cmd.h"
#include "protocol/status_codes.h"

namespace halvex {

namespace {

// "Ddm": byte 5 counts the status bytes that follow it.
constexpr uint32_t kStatusCountByte = 5;

// Busy bits of the "Dzt" state reply.
constexpr uint32_t kBusyByte9 = 9, kBusyByte11 = 11, kBusyByte12 = 12;
constexpr uint8_t kBusyNarrowMask = 0x80, kBusyWideMask = 0xC0, kBusy11Mask = 0xF3, kBusy12Mask = 0x80;

bool StateSaysBusy(const uint8_t* reply, bool wide) {
    uint8_t mask9 = wide ? kBusyWideMask : kBusyNarrowMask;
    return (reply[kBusyByte9] & mask9) || (reply[kBusyByte11] & kBusy11Mask) || (reply[kBusyByte12] & kBusy12Mask);
}

// Ribbon and film conditions (0x40..0x4F, 0x70..0x7F) count only when all is asked for.
bool IsConsumableStatus(uint8_t s) { return (s >> 4) == 4 || (s >> 4) == 7; }

// The task number a "Rk" text gives: its leading decimal number, when it starts with 1 to 9.
uint32_t TaskNumberIn(const char* text) {
    return text[0] >= '1' && text[0] <= '9' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 0;
}

// The task number of a whole text reply block (class, text, NUL); 0 for anything else.
uint32_t TaskNumberInBlock(const std::vector<uint8_t>& block) {
    if (block.size() < 2 || block[0] != kReplyText || std::find(block.begin() + 1, block.end(), 0) == block.end())
        return 0;
    return TaskNumberIn(reinterpret_cast<const char*>(block.data() + 1));
}

}  // namespace

bool CHlxCmd::ReadExtendedCode(uint32_t* code) const {
    int64_t value = -1;
    if (ReplyClass() == kReplyText) {
        const char* p = ReplyText();
        while (*p == ' ') ++p;
        if (std::isdigit(static_cast<unsigned char>(*p))) value = std::strtoll(p, nullptr, 10);
    } else if (ReplyClass() != kReplyNotReady) {
        const uint32_t width = m_byResponse[1];
        if (width >= 1 && width <= 4 && m_dwRecvResponse >= 5 + width)
            value = static_cast<uint32_t>(GetResponseValue());
    }
    if (value < 0 || value > kExtendedStatusMax) return false;
    *code = static_cast<uint32_t>(value);
    return true;
}

Result CHlxCmd::CheckDeviceStatus(uint32_t* status, uint8_t all) {
    uint32_t code = 0;
    Result result = DoCommand(cmd::Status());
    // A status reply is a data block holding its count byte and that many status bytes;
    // anything shorter, or of another class, cannot say the printer is ready.
    if (result == kOk && (ReplyClass() <= kReplyText || m_dwRecvResponse < kStatusCountByte + 1u ||
                          m_dwRecvResponse < kStatusCountByte + 1u + m_byResponse[kStatusCountByte])) {
        if (m_pUsbLink) m_pUsbLink->MarkOutOfStep();
        result = kErrInvalidData;
    }
    if (result) {
        code = result;
    } else {
        uint8_t count = m_byResponse[kStatusCountByte];
        uint8_t s = m_byResponse[kStatusCountByte + count];
        if (s != 0 && !(all == 0 && IsConsumableStatus(s))) code = kStatusBase + s;
        if (s == kStatusExtended) {
            result = DoCommand(cmd::StatusExtended());
            uint32_t extended = 0;
            if (result == kOk && !ReadExtendedCode(&extended)) result = kErrInvalidData;
            if (result == kOk) code = kExtendedStatusBase + extended;
        }
    }
    if (status) *status = code;
    if (m_pUsbLink)
        m_pUsbLink->LogPrint(kLogResults, "==>CheckDeviceStatus():: return = %d, dwError = 0x%08X,\n\n", result, code);
    return result;
}

bool CHlxCmd::IsBusy(uint8_t all) {
    Result result = DoCommand(cmd::BusyState());
    DebugPrint("CHlxCmd::IsBusy(), after DoCommand(), dwRet = %d,\n", result);
    bool busy = result == kOk && StateSaysBusy(m_byResponse, all != 0);
    if (m_pUsbLink) m_pUsbLink->LogPrint(kLogResults, "==>IsBusy():: return = %d, dwRet = %d,\n\n", busy, result);
    return busy;
}

uint32_t CHlxCmd::WaitBusy(uint32_t intervalMs, uint8_t all) {
    Clock& clock = CurrentClock();
    const uint64_t start = clock.Now();
    uint32_t status = 0;
    for (uint32_t pass = 1;; ++pass) {
        Result r = CheckDeviceStatus(&status, all);
        if (status != 0 || r != kOk) {
            if (status == 0) status = r;
            break;
        }
        r = DoCommand(cmd::BusyState());
        // Busy, or a state query that failed: ask again after the interval. A printer that
        // stays busy (or keeps refusing the query) past the limit ends the wait with 996.
        const bool stop = r == kOk && !StateSaysBusy(m_byResponse, true);
        DebugPrint("CHlxCmd::WaitBusy(%d)\n", pass);
        if (stop) break;
        if (clock.Now() - start >= kBusyWaitLimitMs) {
            status = kErrIoIncomplete;
            break;
        }
        clock.Sleep(intervalMs);
    }
    if (m_pUsbLink) m_pUsbLink->LogPrint(kLogResults, "==>WaitBusy():: return = 0x%08X,\n\n", status);
    return status;
}

Result CHlxCmd::TaskStart(uint32_t* task) {
    Result result = DoCommand(cmd::TaskStart());
    uint32_t id = 0;
    if (result == kOk && ReplyClass() == kReplyText) id = TaskNumberIn(ReplyText());
    // Accepted, but no task number to work in: nothing of the job may be sent.
    if (result == kOk && id == 0) result = kErrInvalidData;
    if (task) *task = id;
    if (m_pUsbLink) m_pUsbLink->LogPrint(kLogResults, "==>TaskStart():: return = %d, TaskId = %d,\n\n", result, id);
    // Went out and met silence: the answer may still come, naming a task it opened.
    if (result == kErrIoIncomplete && m_pUsbLink && m_pUsbLink->m_bUnanswered) CloseLateTask();
    return result;
}

void CHlxCmd::CloseLateTask() {
    // The printer may have opened the task and answered too late; left open, it would refuse
    // every later task start. The late answer names it.
    if (!m_pUsbLink || !m_pUsbLink->IsOpen() || !m_pUsbLink->LockLink()) return;
    std::vector<uint8_t> late;
    const Result gone = m_pUsbLink->DiscardStaleInput(&late);
    m_pUsbLink->UnlockLink();
    const uint32_t id = gone ? 0 : TaskNumberInBlock(late);
    m_pUsbLink->LogPrint(kLogResults, "==>TaskStart():: late reply, TaskId = %d,\n\n", id);
    if (id) TaskEnd(id);
}

Result CHlxCmd::TaskEnd(uint32_t task) {
    // A task left open refuses every later task start: closing it is worth a try even on a
    // printer that stopped answering another command.
    if (m_pUsbLink) m_pUsbLink->AllowOneMoreTry();
    Result result = DoCommand(cmd::TaskEnd(task));
    if (m_pUsbLink) m_pUsbLink->LogPrint(kLogResults, "==>TaskEnd():: return = %d, TaskId = %d,\n\n", result, task);
    CurrentClock().Sleep(1000);
    return result;
}

bool CHlxCmd::IsTaskCompleted(uint32_t task) {
    Result result = DoCommand(cmd::TaskState(task));
    bool completed;
    if (result == kErrTaskNotCreated) {
        completed = true;  // the printer no longer has the task
    } else if (result != kOk) {
        completed = false;
    } else {
        const char* text = ReplyText();
        const char* p = text;
        while (*p == ' ') ++p;
        completed = std::isdigit(static_cast<unsigned char>(*p)) && (std::strtol(p, nullptr, 10) & 0x80);
    }
    if (m_pUsbLink) m_pUsbLink->LogPrint(kLogResults, "==>IsTaskCompleted(%d):: return = %d,\n\n", task, completed);
    return completed;
}

}  // namespace halvex
