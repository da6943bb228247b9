/*
 * Runs single printer operations for the command line, each returning one PageOutcome. Every
 * method begins an outcome, opens the printer through a PrinterScope, and leaves early through
 * FinishOutcome when the scope refuses; otherwise it talks to the printer through m_FactoryFn and
 * finishes the outcome. Values meant for both outputs are set twice: lower-case keys go to JSON,
 * capitalised ones to text output, and since keys compare exactly, neither replaces the other.
 */
#include "pages/printer_commands.h"

#include "pages/printer_scope.h"
#include "platform/text.h"
#include "service/chart_print.h"

namespace halvex {

namespace {

// These commands show no box: the command line says "Printer is not connected!" itself, on
// its own line (no "Error:" caption before it).
constexpr const wchar_t* kNoBox = nullptr;

// Every reply byte as two hexadecimal digits, separated by blanks.
std::string HexBytes(const uint8_t* bytes, uint32_t length) {
    std::string hex;
    // Only the first byte goes without a leading blank: 0x01 and 0xAB give "01 AB". A length of 0
    // gives an empty string and never reads bytes.
    for (uint32_t i = 0; i < length; ++i) hex += Format(i ? " %02X" : "%02X", bytes[i]);
    return hex;
}

}  // namespace

PageOutcome PrinterCommandsPage::ReadStatus() {
    PageOutcome out = BeginOutcome();
    PrinterScope printer(*this, kNoBox);
    if (printer.Refuse(out)) return FinishOutcome(std::move(out));
    uint32_t status = 0;
    out.result = m_FactoryFn.Cmd()->CheckDeviceStatus(&status, 1);
    // Asked only after a successful status read, so "no" after a failed one means the printer was
    // not asked.
    const bool busy = out.result == kOk && m_FactoryFn.IsPrinterBusy(1);
    printer.Close();
    // Ready needs both a zero status and a successful call. A non-zero status picks the alert text
    // first; the call's result picks it only when status is 0.
    const std::wstring text =
        status == 0 && out.result == kOk ? Tr(L"Ready") : m_FactoryFn.GetAlertText(status ? status : out.result);
    out.Set("status", status, ValueShow::kJsonOnly);
    out.Set("text", text, ValueShow::kJsonOnly);
    out.Set("busy", busy, ValueShow::kJsonOnly);
    out.Set("Status", ToWide(Format("0x%08X ", status)) + text, ValueShow::kTextOnly);
    out.Set("Busy", busy ? L"yes" : L"no", ValueShow::kTextOnly);
    return FinishOutcome(std::move(out));
}

PageOutcome PrinterCommandsPage::SendTyped(const TypedCommand& command) {
    PageOutcome out = BeginOutcome();
    PrinterScope printer(*this, kNoBox);
    if (printer.Refuse(out)) return FinishOutcome(std::move(out));
    // An argument not given stays null, while an empty one is passed as "". The pointers borrow
    // from command, and arguments past the fourth are not passed on.
    const char* a[4] = {};
    for (size_t i = 0; i < command.args.size() && i < 4; ++i) a[i] = command.args[i].c_str();
    CHlxCmd& cmd = *m_FactoryFn.Cmd();
    out.result =
        cmd.DoCommand(command.mnemonic.c_str(), a[0], a[1], a[2], a[3],
                      command.data.empty() ? nullptr : command.data.data(), static_cast<uint32_t>(command.data.size()));
    const uint8_t* reply = nullptr;
    uint32_t length = 0;
    cmd.GetResponse(&reply, &length);
    // No byte can be -1, so it marks an empty reply, which then shows under "Data" with no digits.
    const int replyClass = length ? reply[0] : -1;
    // The printer's bytes as they came: a text that is not UTF-8 shows its bad bytes replaced.
    const OutcomeValue text = OutcomeValue::Utf8(cmd.ReplyText());
    // reply is a borrowed pointer, so everything wanted from it is taken before the printer is
    // closed.
    const std::string hex = HexBytes(reply, length);
    const int32_t value = length ? cmd.GetResponseValue() : 0;
    printer.Close();
    out.Set("class", replyClass, ValueShow::kJsonOnly);
    out.Set("text", text, ValueShow::kJsonOnly);
    out.Set("value", value, ValueShow::kJsonOnly);
    out.Set("hex", OutcomeValue::Utf8(hex), ValueShow::kJsonOnly);
    out.Set("Class", replyClass, ValueShow::kTextOnly);
    if (replyClass == kReplyText) out.Set("Text", text, ValueShow::kTextOnly);
    else out.Set("Data", OutcomeValue::Utf8(hex), ValueShow::kTextOnly);
    out.Set("Value", value, ValueShow::kTextOnly);
    return FinishOutcome(std::move(out));
}

PageOutcome PrinterCommandsPage::PrintChart() {
    PageOutcome out = BeginOutcome();
    // Named before the open, so a refused attempt carries its name too.
    NameOperation(out, "chart.print");
    PrinterScope printer(*this, kNoBox);
    if (printer.Refuse(out)) return FinishOutcome(std::move(out));
    out.result = m_FactoryFn.DoPrintChart2(ChartJobForModel(m_FactoryFn.m_nModelSN));
    return FinishOutcome(std::move(out));
}

PageOutcome PrinterCommandsPage::Recover(std::optional<uint32_t> task) {
    PageOutcome out = BeginOutcome();
    // What a recovery finished or closed belongs to the printer's service history.
    OutcomeValue::Record arguments;
    // Tests whether a task was given, not its number: task 0 is recorded, and no task leaves the
    // record empty.
    if (task) arguments.emplace_back("task", static_cast<int64_t>(*task));
    NameOperation(out, "recover", std::move(arguments));
    PrinterScope printer(*this, kNoBox);
    if (printer.Refuse(out)) return FinishOutcome(std::move(out));
    // The open has already dealt with the journal; this reads what became of it. The reference is
    // used until the end of the method.
    const PendingReport& journal = printer.PendingWork();
    out.Set("journal", OutcomeValue::Utf8(PendingStateName(journal.state)), ValueShow::kJsonOnly);
    if (journal.state == PendingReport::State::kInUse) {
        // Its operation runs: the task it has open is not left over.
        printer.Close();
        out.refused = true;
        out.result = kErrCancelled;
        out.resultText = Tr(L"Another run is working on this printer.");
        // The printer is closed by now, so it is not held while the box waits for its answer.
        ShowText(out.resultText, L"Error", MsgButtons::kOk, MsgIcon::kError);
        return FinishOutcome(std::move(out));
    }
    PendingReport tasks;
    const Result closed = m_FactoryFn.CloseOpenTasks(task, tasks);
    printer.Close();

    // The journal's entries go first, as its work came before CloseOpenTasks: journal task 2, then
    // tasks 5 and 7, lists 2, 5, 7. Repeats are kept.
    OutcomeValue::List closedTasks, sent;
    for (uint32_t n : journal.closedTasks) closedTasks.emplace_back(n);
    for (uint32_t n : tasks.closedTasks) closedTasks.emplace_back(n);
    for (const std::string& command : journal.sent) sent.push_back(OutcomeValue::Utf8(command));
    for (const std::string& command : tasks.sent) sent.push_back(OutcomeValue::Utf8(command));
    out.Set("Journal", OutcomeValue::Utf8(PendingStateName(journal.state)), ValueShow::kTextOnly);
    // Copies the list, so it must stay ahead of the next Set, which moves it away.
    out.Set("Closed tasks", closedTasks.empty() ? OutcomeValue(L"none") : OutcomeValue(closedTasks),
            ValueShow::kTextOnly);
    out.Set("closed_tasks", std::move(closedTasks), ValueShow::kJsonOnly);
    out.Set("sent", std::move(sent), ValueShow::kJsonOnly);
    // A journal left for the technician, or one whose work the printer did not take, is not
    // recovered, whatever the tasks showed; its box said why.
    if (journal.state == PendingReport::State::kDamaged) {
        out.result = kErrInvalidData;
        // firstMessage limits the search to boxes of this operation; the last of them becomes the
        // result text.
        const std::vector<OutcomeMessage> told = m_recorder.MessagesSince(out.firstMessage);
        if (!told.empty()) out.resultText = told.back().text;
    } else if (journal.state == PendingReport::State::kFailed) {
        out.result = journal.result;
    } else {
        // Reached when there was no journal or it was finished; the in-use state returned earlier.
        out.result = closed;
    }
    return FinishOutcome(std::move(out));
}

}  // namespace halvex
