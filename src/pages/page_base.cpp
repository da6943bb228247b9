/*
 * Gives a page its shared machinery: translated boxes, result lines, worker jobs, and the outcome
 * that describes each operation. An operation calls BeginOutcome, which notes how many boxes and
 * printer opens there have been, and FinishOutcome later uses those counts to pick out what
 * belongs to it. NameOperation has to come between BeginOutcome and the open, because
 * NotePrinterOpened reads the serial number only for a named operation. Work may run on a worker
 * thread, so the box list, the open-printer notes and the recovery records each have their own
 * mutex.
 */
#include "pages/page_base.h"

#include <utility>

#include "localization/text_template.h"
#include "pages/printer_scope.h"
#include "platform/text.h"

namespace halvex {

// m_ui refers to the recorder and not to the front end, so boxes shown through it are recorded.
// The stop check captures this, which holds because m_FactoryFn is a member and the mutexes keep
// the page from being copied or moved.
PageBase::PageBase(PageUi& ui) : m_recorder(ui), m_ui(m_recorder) {
    m_FactoryFn.SetStopCheck([this] { return StopRequested(); });
}

void PageBase::LoadPageLanguage(LanguageId language, const wchar_t* section) {
    LoadLanguageTable(m_LangTable, language, section);
    m_FactoryFn.SetLanguageTable(&m_LangTable);
}

MsgAnswer PageBase::ShowMessage(const wchar_t* textKey, const wchar_t* captionKey, MsgButtons buttons, MsgIcon icon) {
    std::wstring text = Tr(textKey);
    std::wstring caption = Tr(captionKey);
    const MsgAnswer answer = m_ui.MessageBox(text, caption, buttons, icon);
    // The listener gets the untranslated key, so it can compare texts whatever the language. Boxes
    // from ShowText do not reach it.
    if (m_answerListener) m_answerListener(textKey, answer);
    return answer;
}

void PageBase::ShowNotConnected() {
    ShowMessage(L"Printer is not connected!", L"Error", MsgButtons::kOk, MsgIcon::kError);
}

void PageBase::AppendLogText(const std::wstring& text, LineStyle style) {
    m_ui.AppendResult(text, style);
    // The text goes in as an argument, so a percent sign in it is not taken for a format.
    m_FactoryFn.WriteServiceLog(L"%ls", text.c_str());
}

// Written in pieces because each has its own style; the final "\n" ends the line. extra appears
// only after a failure.
void PageBase::OutputResult(const std::wstring& label, Result code, const wchar_t* extra) {
    AppendLogText(label + L" => ", LineStyle::kPlain);
    if (code == kOk) {
        AppendLogText(L"O", LineStyle::kPass);
    } else {
        AppendLogText(L"X", LineStyle::kFail);
        std::wstring text = L" (" + m_FactoryFn.GetAlertText(code) + L") ";
        if (extra) text += extra;
        AppendLogText(text, LineStyle::kPlain);
    }
    AppendLogText(L"\n", LineStyle::kPlain);
}

}  // namespace halvex

namespace halvex {

MsgAnswer PageBase::ShowText(const std::wstring& text, const wchar_t* captionKey, MsgButtons buttons, MsgIcon icon) {
    return m_ui.MessageBox(text, Tr(captionKey), buttons, icon);
}

void PageBase::StartWorker(std::function<void()> job) {
    // Set before RunWorker, since a front end may run the job and OnWorkerDone within that call.
    // Set afterwards, the flag would stay true with no job running.
    m_workerRunning = true;
    m_ui.EnableControls(false);
    m_ui.RunWorker(std::move(job), [this] { OnWorkerDone(); });
}

// An override has to keep these steps or call this one; otherwise the page goes on refusing work
// as busy and its controls stay disabled.
void PageBase::OnWorkerDone() {
    m_FactoryFn.CloseUsbConnection();
    m_stopRequested = false;  // the next job starts afresh
    m_workerRunning = false;
    m_ui.EnableControls(true);
}

bool PageBase::RefuseWhileWorkerRuns() {
    if (!IsWorkerRunning()) return false;
    ShowMessage(L"Please wait until the running test has finished.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    return true;
}

}  // namespace halvex

namespace halvex {

MsgAnswer RecordingUi::MessageBox(const std::wstring& text, const std::wstring& caption, MsgButtons buttons,
                                  MsgIcon icon) {
    {
        // The lock covers only the list. Holding it while the box waits for an answer would block
        // other threads that count or read messages.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back({caption, text});
    }
    return m_frontEnd.MessageBox(text, caption, buttons, icon);
}

size_t RecordingUi::MessageCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
}

std::vector<OutcomeMessage> RecordingUi::MessagesSince(size_t first) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With three boxes recorded, first = 1 gives the second and third. The list only grows, so a
    // count taken earlier remains a valid start.
    if (first >= m_messages.size()) return {};
    return {m_messages.begin() + static_cast<std::ptrdiff_t>(first), m_messages.end()};
}

PageOutcome PageBase::BeginOutcome() {
    PageOutcome outcome;
    outcome.firstMessage = m_recorder.MessageCount();
    std::lock_guard<std::mutex> lock(m_openedMutex);
    outcome.firstOpen = m_opens;
    return outcome;
}

void PageBase::NameOperation(PageOutcome& out, std::string operation, OutcomeValue::Record arguments) {
    out.operation = std::move(operation);
    out.arguments = std::move(arguments);
    std::lock_guard<std::mutex> lock(m_openedMutex);
    // An empty name turns the serial lookup off.
    m_identityWanted = !out.operation.empty();
}

void PageBase::NotePrinterOpened() {
    OutcomePrinter opened;
    opened.opened = true;
    opened.model = m_FactoryFn.m_nModelSN;
    opened.modelName = m_FactoryFn.m_szModelName;
    bool wanted = false;
    {
        std::lock_guard<std::mutex> lock(m_openedMutex);
        wanted = m_identityWanted;
    }
    if (m_outcomeListener && wanted) {
        // Opened by serial number, the printer said it already; otherwise it is asked once.
        opened.serial = m_FactoryFn.m_szMatchedSerial;
        const CUsbLink* link = m_FactoryFn.Link();
        const std::string instance = link ? link->m_szInstanceId : std::string();
        std::lock_guard<std::mutex> lock(m_openedMutex);
        auto known = m_serialsRead.find(instance);
        // The serial comes from the open itself, then from the earlier readings, and only then
        // from the printer.
        if (opened.serial.empty() && known != m_serialsRead.end()) opened.serial = known->second;
        // A failed or empty answer is not stored, so the next recorded open asks again.
        if (opened.serial.empty() && m_FactoryFn.GetSerialNumber(opened.serial) == kOk && !opened.serial.empty())
            m_serialsRead[instance] = opened.serial;
    }
    std::lock_guard<std::mutex> lock(m_openedMutex);
    m_opened = std::move(opened);
    // The raised count is how FinishOutcome sees that a printer was opened during an operation.
    ++m_opens;
}

OutcomePrinter PageBase::OpenedPrinter() {
    std::lock_guard<std::mutex> lock(m_openedMutex);
    return m_opened;
}

PageOutcome PageBase::FinishOutcome(PageOutcome outcome) {
    outcome.messages = m_recorder.MessagesSince(outcome.firstMessage);
    // A log that could not be written does not stop the work, but nobody may believe it kept.
    for (const LogFailure& failure : m_FactoryFn.LogFailures())
        outcome.warnings.push_back(
            Utf8ToWide("The " + failure.log + " is not being written (" + failure.path + "): " + failure.reason));
    {
        std::lock_guard<std::mutex> lock(m_recoveredMutex);
        // The exchange empties the list, so a recovery is reported in one outcome only.
        if (!m_recovered.empty())
            outcome.Set("recovered", std::exchange(m_recovered, OutcomeValue::List{}), ValueShow::kJsonOnly);
    }
    // The result text is filled in only when the operation has not set its own.
    if (!outcome.connected && outcome.resultText.empty()) outcome.resultText = Tr(L"Printer is not connected!");
    if (outcome.connected && outcome.result != kOk && outcome.resultText.empty())
        outcome.resultText = m_FactoryFn.GetAlertText(outcome.result);
    {
        std::lock_guard<std::mutex> lock(m_openedMutex);
        // If firstOpen was 4 and m_opens is now 5, the printer belongs to this outcome; if it is
        // still 4, nothing was opened and printer stays unset.
        if (m_opens > outcome.firstOpen) outcome.printer = m_opened;
        // An unnamed outcome finished inside a named operation leaves the request standing.
        if (!outcome.operation.empty()) m_identityWanted = false;
    }
    // Called last, with the outcome complete and none of the page's locks held, so a listener may
    // call back into the page.
    if (m_outcomeListener) m_outcomeListener(outcome);
    return outcome;
}

PageOutcome PageBase::RunOnWorker(PageOutcome out, std::function<void(PageOutcome&)> job) {
    // The job works on a copy, since out is still needed for the return below. Its outcome is
    // stored inside the job, before OnWorkerDone clears the running flag.
    StartWorker([this, started = out, job = std::move(job)]() mutable {
        job(started);
        FinishWorkerOutcome(std::move(started));
    });
    return IsWorkerRunning() ? out : WorkerOutcome();
}

PageOutcome PageBase::NoSuchButton() {
    PageOutcome out = BeginOutcome();
    out.result = kErrInvalidParameter;
    return FinishOutcome(std::move(out));
}

PageOutcome PageBase::SendDirect(const Command& command, std::string operation, OutcomeValue::Record arguments) {
    PageOutcome out = BeginOutcome();
    NameOperation(out, std::move(operation), std::move(arguments));
    PrinterScope printer(*this);
    // After a refusal the outcome is finished without sending.
    if (printer.Refuse(out)) return FinishOutcome(std::move(out));
    out.result = printer.WaitAndSend(command);
    return FinishOutcome(std::move(out));
}

}  // namespace halvex

namespace halvex {

namespace {

std::wstring Joined(const std::vector<std::string>& items) {
    std::wstring text;
    for (const std::string& item : items) text += (text.empty() ? L"" : L", ") + Utf8ToWide(item);
    return text;
}

// What finishing the work did, as the record of the outcome that follows.
OutcomeValue RecoveryRecord(const PendingReport& report) {
    OutcomeValue::List tasks;
    for (uint32_t task : report.closedTasks) tasks.emplace_back(task);
    OutcomeValue::List sent;
    for (const std::string& command : report.sent) sent.push_back(OutcomeValue::Utf8(command));
    return OutcomeValue::Record{{"journal", OutcomeValue::Utf8(report.path)},
                                {"state", OutcomeValue::Utf8(PendingStateName(report.state))},
                                {"operation", OutcomeValue::Utf8(report.operation)},
                                {"sent", std::move(sent)},
                                {"closed_tasks", std::move(tasks)},
                                {"result", report.result},
                                {"problem", OutcomeValue::Utf8(report.problem)}};
}

}  // namespace

PendingReport PageBase::TellPendingWork() {
    PendingReport report = m_FactoryFn.TakePendingReport();
    // With nothing to tell, no box is shown and no record is kept for the next outcome.
    if (!report.Told()) return report;
    const std::wstring path = Utf8ToWide(report.path);
    switch (report.state) {
    case PendingReport::State::kFinished:
        // The commands are the printer's own words: the same in every language. A journal
        // whose work the printer had done already goes without a box (the log has it).
        if (!report.sent.empty())
            ShowText(FillTemplate(Tr(L"Finished the work an interrupted run left on this printer: %s"),
                                  {Joined(report.sent)}),
                     L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
        break;
    case PendingReport::State::kFailed:
        // The fill-ins follow the order of the %s marks: the alert text first, then the journal
        // path. The default case below takes the path first.
        ShowText(FillTemplate(Tr(L"The work an interrupted run left could not be finished (%s); its journal %s stays."),
                              {m_FactoryFn.GetAlertText(report.result), path}),
                 L"Error", MsgButtons::kOk, MsgIcon::kError);
        break;
    default:
        ShowText(FillTemplate(Tr(L"The journal %s cannot be used (%s). It is left for the technician."),
                              {path, Utf8ToWide(report.problem)}),
                 L"Error", MsgButtons::kOk, MsgIcon::kError);
        break;
    }
    std::lock_guard<std::mutex> lock(m_recoveredMutex);
    // Recorded even when a finished journal sent nothing and so showed no box. The lock is taken
    // only after the box has been answered.
    m_recovered.push_back(RecoveryRecord(report));
    return report;
}

}  // namespace halvex
