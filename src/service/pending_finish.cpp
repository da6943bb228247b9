// Finishing what an interrupted run left on a printer: the task it may have left open and the
// settings it meant to put back, from its journal; and ending the tasks a printer has open.
#include <cctype>
#include <cstdlib>

#include "platform/named_lock.h"
#include "platform/state_files.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {

// "Rzt": bit 7 of the number means the task's work is done.
constexpr long kTaskDoneBit = 0x80;
// How far the search for open tasks asks. The printer numbers its tasks upward from 1 and
// keeps the newest ones; a printer whose numbers run beyond this needs the number named
// (recover --task, the link log's "TaskStart()" line gives it).
constexpr uint32_t kTaskSearchLimit = 1000;

struct TaskProbe {
    Result result = kOk;  // the exchange's failure; 0 when the printer answered
    bool known = false;   // the printer has the task
    bool done = false;    // ... and its work is done
};

TaskProbe ProbeTask(CHlxCmd& cmd, uint32_t task) {
    const Result r = cmd.DoCommand(cmd::TaskState(task));
    if (r == kErrTaskNotCreated) return {};  // "TASK UNAVA": no such task
    if (r != kOk) return {r};
    const char* p = cmd.ReplyText();
    while (*p == ' ') ++p;
    // A reply without digits counts as not done, as the completion wait reads it.
    const bool done = std::isdigit(static_cast<unsigned char>(*p)) && (std::strtol(p, nullptr, 10) & kTaskDoneBit);
    return {kOk, true, done};
}

// Holds a journal's lock while its work is finished. A lock that cannot be had at all (its
// folder refused) holds nobody off: only another holder makes the journal one in use.
class LockHeld {
public:
    explicit LockHeld(const std::string& path) : m_lock(OpenPendingLock(path)) {
        m_held = m_lock && m_lock->TryLock() == kOk;
    }
    ~LockHeld() {
        if (m_held) m_lock->Unlock();
    }
    bool InUse() const { return m_lock && !m_held; }

private:
    std::unique_ptr<NamedLock> m_lock;
    bool m_held = false;
};

}  // namespace

Result CFactoryFn::SendForReport(const Command& command, PendingReport& report) {
    report.sent.push_back(command.Text());
    return m_pCmd->DoCommand(command);
}

Result CFactoryFn::CloseTaskIfOpen(uint32_t task, PendingReport& report, bool* known) {
    const TaskProbe probe = ProbeTask(*m_pCmd, task);
    if (known) *known = probe.known;
    if (probe.result != kOk || !probe.known || probe.done) return probe.result;
    const Result r = SendForReport(cmd::TaskEnd(task), report);
    // "TASK UNAVA": closed before, and its work still running; nothing left to end.
    if (r == kErrTaskNotCreated) return kOk;
    if (r == kOk) report.closedTasks.push_back(task);
    return r;
}

Result CFactoryFn::CloseOpenTasks(std::optional<uint32_t> task, PendingReport& report) {
    if (!m_pCmd) return kErrNoLink;
    if (task) return CloseTaskIfOpen(*task, report);
    // The printer opens no task while one is open, so an open one is the newest it knows: the
    // search ends where the numbers it knows end.
    bool seen = false;
    for (uint32_t n = 1; n <= kTaskSearchLimit; ++n) {
        bool known = false;
        if (Result r = CloseTaskIfOpen(n, report, &known)) return r;
        if (known) seen = true;
        else if (seen) break;
    }
    return kOk;
}

PendingReport CFactoryFn::FinishPendingWork(bool again) {
    PendingReport report;
    if (!m_pCmd || !m_pLink) return report;
    const std::string serial = SerialOfInstance(m_pLink->m_szInstanceId);
    if (serial.empty()) return report;
    std::string error;
    const std::string path = PendingWorkPath(serial, &error);
    if (path.empty() || PendingOwnedHere(path) || (!again && PendingToldHere(path))) return report;
    // The usual case: no journal, nothing sent.
    if (!ReadStateFile(path, &error) && error.empty()) return report;

    report.path = path;
    LockHeld lock(path);
    if (lock.InUse()) {
        report.state = PendingReport::State::kInUse;
        return report;
    }
    // Read again under the lock: the run that held it may have finished it meanwhile.
    std::optional<std::string> text = ReadStateFile(path, &error);
    if (!text && error.empty()) return {};
    PendingWork work;
    std::string problem = error;
    if (text && ParsePendingWork(*text, &work, &problem) && work.serial != serial)
        problem = "it was written for the printer " + work.serial;
    if (!problem.empty()) {
        // Never half-applied: nothing of it is sent, and it stays for the technician.
        report.state = PendingReport::State::kDamaged;
        report.problem = problem;
        MarkPendingTold(path, true);
        LogPendingReport(report);
        return report;
    }

    report.operation = work.operation;
    WaitWhileBusy(1);
    Result r = kOk;
    if (work.taskMayBeOpen) r = CloseOpenTasks(work.task ? std::optional<uint32_t>(work.task) : std::nullopt, report);
    if (r == kOk && work.optionWord) r = SendForReport(cmd::WriteSettings(*work.optionWord), report);
    for (const PendingOffset& o : work.offsets) {
        if (r != kOk) break;
        const cmd::OffsetCopy copy = o.factory ? cmd::OffsetCopy::Factory : cmd::OffsetCopy::User;
        r = SendForReport(cmd::WritePosition(copy, o.channel, o.value), report);
    }
    // The head's values go through the head's own write, which stores and reads them back.
    if (r == kOk && work.headDac) {
        report.sent.push_back(cmd::SetHeadVoltageDac(*work.headDac).Text());
        r = WriteDacValue(*work.headDac);
    }
    if (r == kOk && work.headCode) {
        report.sent.push_back(cmd::WritePrintHeadSerial(*work.headCode).Text());
        r = WriteTphSerialNumber(Utf8ToWide(*work.headCode));
    }
    if (r == kOk && !RemoveFileDurably(path, &error)) r = kErrAccessDenied;
    report.state = r == kOk ? PendingReport::State::kFinished : PendingReport::State::kFailed;
    report.result = r;
    MarkPendingTold(path, r != kOk);
    LogPendingReport(report);
    return report;
}

void CFactoryFn::LogPendingReport(const PendingReport& report) {
    std::string sent;
    for (const std::string& command : report.sent) sent += (sent.empty() ? "" : ", ") + command;
    const std::string line =
        Format("==>FinishPendingWork():: %s %s, operation \"%s\", sent [%s], result = 0x%08X%s%s\n\n",
               PendingStateName(report.state), report.path.c_str(), LogSafeText(report.operation).c_str(), sent.c_str(),
               report.result, report.problem.empty() ? "" : ", ", LogSafeText(report.problem).c_str());
    if (m_pLink) m_pLink->LogPrint(kLogResults, "%s", line.c_str());
    DebugPrint("%s", line.c_str());
}

}  // namespace halvex
