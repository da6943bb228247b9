/*
 * Drives the module checks from constant tables: a button id or a name is looked up there, and the
 * row found gives the sensors to read or the command to send. A sensor reading goes on past failed
 * reads and keeps the first failure as its result, while a motor or position press is one command.
 * The ADF test is checked on the caller's side by StartAdfTest and then runs as the worker's job,
 * from RunAdfTest through TestCards down to one FeedOneCard per attempt. These steps share
 * m_FactoryFn and open the printer in short scopes of their own, so none is held while a message
 * waits for an answer.
 */
#include "pages/module_page.h"

#include <algorithm>

#include "localization/text_template.h"
#include "models/models.h"
#include "pages/printer_scope.h"
#include "protocol/status_codes.h"

namespace halvex {

const std::array<ControlGroup, 4> kModuleGroups = {{
    {module_ids::kAdfGroup, L"ADF Module:"},
    {module_ids::kRibbonGroup, L"Ribbon Module:"},
    {module_ids::kCamGroup, L"Cam Module:"},
    {module_ids::kFlipperGroup, L"Flipper Module:"},
}};

// Each row ties a button to the field its readings go to: button 3002 reads sensors 10 and 11 and
// writes them into field 3038. The ribbon row lists no sensors because its flag selects a
// different way of reading.
const std::array<SensorGroup, 4> kSensorGroups = {{
    {module_ids::kAdfGroup, 3001, 3036, "adf", {12}, false},
    {module_ids::kCamGroup, 3002, 3038, "cam", {10, 11}, false},
    {module_ids::kRibbonGroup, 3003, 3040, "ribbon", {}, true},
    {module_ids::kFlipperGroup, 3004, 3042, "flipper", {13, 14}, false},
}};

// The place of an id among the three buttons is its index into kMotorDirections, so the order
// within a row decides which way the motor runs.
const std::array<MotorRow, 4> kMotorRows = {{
    {module_ids::kAdfGroup, cmd::Motor::Adf, "adf", 0, nullptr, {3005, 3009, 3013}},
    {module_ids::kRibbonGroup, cmd::Motor::RibbonTake, "take", 2014, L"Take Motor:", {3006, 3010, 3014}},
    {module_ids::kRibbonGroup, cmd::Motor::RibbonSupply, "supply", 2015, L"Supply Motor:", {3007, 3011, 3015}},
    {module_ids::kFlipperGroup, cmd::Motor::Feeder, "feeder", 3044, L"Feeder Motor:", {3008, 3012, 3016}},
}};

namespace {

// Gives the ADF command the signature the mechanism table calls through. The position is ignored,
// since that command takes none.
Command AdfInitial(int) { return cmd::AdfToInitialPosition(); }

}  // namespace

// Each group used in kPositionButtons needs a row here, because ButtonCommand and
// ButtonOperationOf use the row they look up without testing for null.
const std::array<PositionMechanism, 3> kPositionMechanisms = {{
    {module_ids::kCamGroup, "cam", "cam", &cmd::CamPosition, true},
    {module_ids::kFlipperGroup, "flipper", "flipper", &cmd::FlipperPosition, true},
    {module_ids::kAdfGroup, "adf", "ADF", &AdfInitial, false},
}};

// Position numbers start again at 1 for each mechanism, so only group and position together name a
// button, while the id does so alone. The array size is part of the type: a row removed without
// lowering it would leave a zero-filled row at the end.
const std::array<PositionButton, 15> kPositionButtons = {{
    {module_ids::kCamGroup, 3017, L"Initial position", 1, ButtonSet::kAll},
    {module_ids::kCamGroup, 3018, L"Initial to Encoder position", 2, ButtonSet::kOther},
    {module_ids::kCamGroup, 3019, L"Encoder to Initial position", 3, ButtonSet::kOther},
    {module_ids::kCamGroup, 3020, L"Initial to Print position", 4, ButtonSet::kOther},
    {module_ids::kCamGroup, 3021, L"Print to Initial position", 5, ButtonSet::kOther},
    {module_ids::kCamGroup, 3022, L"Initial to Preprint position", 6, ButtonSet::kRetransfer},
    {module_ids::kCamGroup, 3023, L"Preprint to Print position", 7, ButtonSet::kRetransfer},
    {module_ids::kCamGroup, 3024, L"Print to Preprint position", 8, ButtonSet::kRetransfer},
    {module_ids::kFlipperGroup, 3025, L"Initial position", 1, ButtonSet::kAll},
    {module_ids::kFlipperGroup, 3026, L"Back position", 2, ButtonSet::kAll},
    {module_ids::kFlipperGroup, 3027, L"Eject position 1", 3, ButtonSet::kOther},
    {module_ids::kFlipperGroup, 3028, L"Eject position 2", 4, ButtonSet::kOther},
    {module_ids::kFlipperGroup, 3029, L"SM position", 5, ButtonSet::kRetransfer},
    {module_ids::kFlipperGroup, 3030, L"Mag position", 6, ButtonSet::kRetransfer},
    {module_ids::kAdfGroup, 3031, L"Initial position", 1, ButtonSet::kAll},
}};

namespace {

// "Card out (5F)": after the last card of a test the hopper is meant to be empty.
constexpr Result kCardOut = kStatusBase + 0x5F;

// Returns a pointer into the table itself, or null without a match. The tables live as long as the
// program, so callers may keep the pointer.
template <class Table, class Match>
auto FindRow(const Table& table, Match match) -> decltype(&*table.begin()) {
    auto it = std::find_if(table.begin(), table.end(), match);
    return it == table.end() ? nullptr : &*it;
}

// Model 0 stands for no printer and is tested first, so it counts as a non-retransfer model
// without being looked up.
bool IsRetransferPrinter(int model) { return model != 0 && IsRetransferModel(model); }

// Reads a group's sensors, each 0 when its read fails; *first keeps the first failure.
std::vector<int32_t> ReadSensors(CFactoryFn& fn, const SensorGroup& group, Result* first) {
    auto note = [first](Result r) { return NoteFailure(first, r); };
    note(fn.WaitWhileBusy());
    if (group.ribbonLeds) {
        int32_t s7 = 0, s8 = 0, s9 = 0, dac5 = 0, dac6 = 0;
        // The LED sensor is on only around the two reads. Nothing returns early in between, so it
        // is switched off again even when a read failed.
        note(fn.SwitchRibbonLedSensor(true));
        note(fn.ReadRibbonLedValues(&s7, &s8, &s9));
        note(fn.ReadLedDacValues(&dac5, &dac6));
        note(fn.SwitchRibbonLedSensor(false));
        return {s7, s8, s9, dac5, dac6};
    }
    std::vector<int32_t> values;
    for (int sensor : group.sensors) {
        int32_t value = 0;
        // Drops whatever a failed call left in the variable, so the list keeps one entry per
        // sensor and the later readings keep their places.
        if (note(fn.ReadSensorValue(sensor, &value)) != kOk) value = 0;
        values.push_back(value);
    }
    return values;
}

// "1", "1, 2", or the ribbon's "1, 2, 3, (4, 5)".
std::wstring JoinValues(const std::vector<int32_t>& values, bool lastTwoInBrackets) {
    std::wstring text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += L", ";
        // With five values the bracket opens at index 3, since 3 + 2 = 5, after the comma is
        // written. A single value never meets this test, which matches the size check on the
        // closing bracket.
        const bool bracketOpens = lastTwoInBrackets && i + 2 == values.size();
        if (bracketOpens) text += L"(";
        text += std::to_wstring(values[i]);
    }
    if (lastTwoInBrackets && values.size() >= 2) text += L")";
    return text;
}

void RefuseParameter(PageOutcome& out) {
    out.refused = true;
    out.result = kErrInvalidParameter;
}

}  // namespace

const SensorGroup* FindSensorGroup(int buttonId) {
    return FindRow(kSensorGroups, [&](const SensorGroup& g) { return g.buttonId == buttonId; });
}

const SensorGroup* FindSensorGroup(std::string_view name) {
    return FindRow(kSensorGroups, [&](const SensorGroup& g) { return name == g.name; });
}

const MotorRow* FindMotorRow(std::string_view name) {
    return FindRow(kMotorRows, [&](const MotorRow& m) { return name == m.name; });
}

const PositionMechanism* FindPositionMechanism(int groupId) {
    return FindRow(kPositionMechanisms, [&](const PositionMechanism& m) { return m.groupId == groupId; });
}

const PositionMechanism* FindPositionMechanism(std::string_view name) {
    return FindRow(kPositionMechanisms, [&](const PositionMechanism& m) { return name == m.name; });
}

const PositionButton* FindPositionButton(int groupId, int position) {
    return FindRow(kPositionButtons,
                   [&](const PositionButton& p) { return p.groupId == groupId && p.position == position; });
}

PositionRange PositionsOf(const PositionMechanism& mechanism) {
    PositionRange range;
    for (const PositionButton& p : kPositionButtons) {
        if (p.groupId != mechanism.groupId) continue;
        // 0 means that no position was seen yet, which works because button positions start at 1.
        // The cam rows give 1 to 8, the ADF row 1 to 1, and a mechanism without buttons would stay
        // at 0 to 0.
        range.first = range.first == 0 ? p.position : std::min(range.first, p.position);
        range.last = std::max(range.last, p.position);
    }
    return range;
}

// Motor rows are searched before position rows; their ids do not overlap. Id 3010 is the second
// button of the take motor and gets the second direction's action, and id 3027 becomes the flipper
// command for position 3.
std::optional<Command> ButtonCommand(int buttonId) {
    for (const MotorRow& row : kMotorRows)
        for (size_t d = 0; d < kMotorDirections.size(); ++d)
            if (row.buttonIds[d] == buttonId) return cmd::DriveMotor(row.motor, kMotorDirections[d].action);
    for (const PositionButton& button : kPositionButtons)
        if (button.buttonId == buttonId) return FindPositionMechanism(button.groupId)->command(button.position);
    return std::nullopt;
}

// Searches the same tables in the same order as ButtonCommand, so an id that has a command also
// has a name. Another id gives an empty operation.
ButtonOperation ButtonOperationOf(int buttonId) {
    for (const MotorRow& row : kMotorRows)
        for (size_t d = 0; d < kMotorDirections.size(); ++d)
            if (row.buttonIds[d] == buttonId)
                return {"module.motor",
                        {{"motor", OutcomeValue::Utf8(row.name)},
                         {"direction", OutcomeValue::Utf8(kMotorDirections[d].word)}}};
    for (const PositionButton& button : kPositionButtons)
        if (button.buttonId == buttonId)
            return {"module.position",
                    {{"mechanism", OutcomeValue::Utf8(FindPositionMechanism(button.groupId)->name)},
                     {"position", button.position}}};
    return {};
}

std::vector<ButtonVisibility> ButtonSetForModel(int model) {
    const bool retransfer = IsRetransferPrinter(model);
    std::vector<ButtonVisibility> set;
    for (const PositionButton& button : kPositionButtons) {
        if (button.shownOn == ButtonSet::kAll) continue;
        // Visible when the button's set and the printer's kind agree. For model 0 the kOther
        // button 3018 is shown and the kRetransfer button 3022 hidden; buttons for all models get
        // no entry, so the caller leaves them alone.
        set.push_back({button.buttonId, (button.shownOn == ButtonSet::kRetransfer) == retransfer});
    }
    return set;
}

PageOutcome ModuleCheckPage::ReadSensorValues(int buttonId) {
    PageOutcome out = BeginOutcome();
    const SensorGroup* group = FindSensorGroup(buttonId);
    if (!group) {
        RefuseParameter(out);
        return FinishOutcome(std::move(out));
    }
    NameOperation(out, "module.sensors", {{"group", OutcomeValue::Utf8(group->name)}});
    PrinterScope printer(*this);
    // Only a missing printer stops the reading; any other failure shows as readings of 0.
    if (printer.RefuseNotConnected(out)) return FinishOutcome(std::move(out));
    const std::vector<int32_t> values = ReadSensors(m_FactoryFn, *group, &out.result);
    // The readings are plain numbers by now, so the printer is closed before the field is written.
    printer.Close();
    const std::wstring text = JoinValues(values, group->ribbonLeds);
    m_ui.SetFieldText(group->fieldId, text);
    // The command line prints a good reading alone, and a failed one named under its result.
    const bool read = out.result == kOk;
    out.Set("text", text, read ? ValueShow::kBare : ValueShow::kLine);
    out.Set("values", OutcomeValue::ListOf(values), read ? ValueShow::kJsonOnly : ValueShow::kLine);
    return FinishOutcome(std::move(out));
}

PageOutcome ModuleCheckPage::SendButtonCommand(int buttonId) {
    // The page only drives the printer: what the command answers is not looked at.
    if (std::optional<Command> command = ButtonCommand(buttonId)) {
        const ButtonOperation named = ButtonOperationOf(buttonId);
        return SendDirect(*command, named.operation, named.arguments);
    }
    PageOutcome out = BeginOutcome();
    RefuseParameter(out);
    return FinishOutcome(std::move(out));
}

// The model is read only while the scope is open. The 0 given otherwise leads callers to the
// non-retransfer choice.
int ModuleCheckPage::ConnectedModel() {
    PrinterScope printer(*this, nullptr);
    return printer.Opened() ? m_FactoryFn.m_nModelSN : 0;
}

std::optional<std::vector<ButtonVisibility>> ModuleCheckPage::AdaptButtonsToModel() {
    if (IsWorkerRunning()) return std::nullopt;
    return ButtonSetForModel(ConnectedModel());
}

// The checks run from the cheapest to the one that needs the printer: running worker, count,
// connection. Each refusal returns before StartWorker, so a refused start never feeds a card.
PageOutcome ModuleCheckPage::StartAdfTest(int count) {
    PageOutcome out = BeginOutcome();
    if (RefuseWhileWorkerRuns()) {
        out.refused = true;
        return FinishOutcome(std::move(out));
    }
    if (count < kAdfMinCards || count > kAdfMaxCards) {
        RefuseParameter(out);
        ShowText(FillTemplate(Tr(L"Please enter an integer between %d and %d."),
                              {TemplateNumber(kAdfMinCards), TemplateNumber(kAdfMaxCards)}),
                 L"Error", MsgButtons::kOk, MsgIcon::kWarning);
        return FinishOutcome(std::move(out));
    }
    m_ui.SetProgress(0, count);
    {
        // The block ends this scope before the worker starts, because the job opens the printer
        // for itself.
        PrinterScope printer(*this);
        if (printer.RefuseNotConnected(out)) return FinishOutcome(std::move(out));
        m_FactoryFn.WaitWhileBusy();
    }
    // The start's outcome is whole before the test's own begins.
    out = FinishOutcome(std::move(out));
    // The count is captured by value because this method may return before the job ends. The page
    // is captured by pointer and must outlive the worker.
    StartWorker([this, count] { RunAdfTest(count); });
    return out;
}

void ModuleCheckPage::RunAdfTest(int count) {
    PageOutcome out = BeginOutcome();
    NameOperation(out, "module.adf_test", {{"cards", count}});
    // Kept outside TestCards so that the cards done so far are reported whichever way the test
    // ends.
    AdfProgress progress;
    out.result = TestCards(count, progress);
    out.Set("cards", std::move(progress.cards), ValueShow::kJsonOnly);
    out.Set("passed", progress.passed, ValueShow::kJsonOnly);
    out.Set("stopped", progress.stopped, ValueShow::kJsonOnly);
    FinishWorkerOutcome(std::move(out));
}

// Gives kOk only when all cards passed. A declined prompt and a Stop both give kErrCancelled, told
// apart by progress.stopped; a card the technician gives up on ends the test with that card's own
// result.
Result ModuleCheckPage::TestCards(int count, AdfProgress& progress) {
    const std::wstring prompt = FillTemplate(Tr(L"Put in %d cards for ADF test."), {TemplateNumber(count)});
    if (ShowText(prompt, L"Notice", MsgButtons::kOkCancel, MsgIcon::kInformation) != MsgAnswer::kOk)
        return kErrCancelled;

    const bool retransfer = IsRetransferPrinter(ConnectedModel());
    if (!retransfer && !CheckRibbon(false, kRibbonNone)) return kErrCancelled;
    // Off again although the start turned them off: the page has always done so after its prompts.
    m_ui.EnableControls(false);

    if (!retransfer) {
        PrinterScope printer(*this, nullptr);
        // A printer that does not open is passed over here; the first card then meets the failure
        // and reports it with Retry.
        if (printer.Opened()) m_FactoryFn.SetAdfTestMode(true);
    }

    const std::wstring label = Tr(L"ADF test");
    for (int n = 1; n <= count; ++n) {
        // Stop is looked at only between cards, so a card under way, with its retries, is finished
        // first. A Stop during card 2 of 5 is seen at n = 3 and logged as 2 of 5; one during the
        // last card changes nothing.
        if (StopRequested()) {
            progress.stopped = true;
            AppendLogText(FillTemplate(Tr(L"ADF test stopped after %d of %d cards."),
                                       {TemplateNumber(n - 1), TemplateNumber(count)}) +
                              L"\n",
                          LineStyle::kPlain);
            return kErrCancelled;
        }
        const Result result = FeedCardWithRetry(n, count);
        OutputResult(label + L" (" + std::to_wstring(n) + L")", result);
        const std::wstring text = result == kOk ? std::wstring() : m_FactoryFn.GetAlertText(result);
        // One row per card, not per attempt: a card that passed after a Retry shows only its final
        // result. The row is added before the failure check, so a test that fails on card 3 of 5
        // has three rows, two passed cards and progress at 2.
        progress.cards.emplace_back(OutcomeValue::Record{{"card", n}, {"result", result}, {"text", text}});
        if (result != kOk) return result;
        ++progress.passed;
        m_ui.SetProgress(n, count);
    }
    return kOk;
}

Result ModuleCheckPage::FeedCardWithRetry(int n, int count) {
    // There is no limit on attempts: the loop ends with a good card or with an answer other than
    // Retry. FeedOneCard has left its printer scope by the time the message shows, and each retry
    // opens the printer anew.
    for (;;) {
        const Result result = FeedOneCard(n, count);
        if (result == kOk) return result;
        if (ShowText(m_FactoryFn.GetAlertText(result), L"Error", MsgButtons::kRetryCancel, MsgIcon::kError) !=
            MsgAnswer::kRetry)
            return result;
        // An empty hopper needs cards, not a recovery.
        if (result != kCardOut) RecoverCard();
    }
}

Result ModuleCheckPage::FeedOneCard(int n, int count) {
    PrinterScope printer(*this, nullptr);
    if (!printer.Opened()) return printer.OpenResult();
    Result result = m_FactoryFn.GetDeviceStatus(false);
    // A bad status ends the attempt before a card is moved. The allowance for the last card below
    // does not cover this check.
    if (result != kOk) return result;
    result = m_FactoryFn.FeedCardFromAdf(1);
    // The hopper may well be empty after the last card of the test.
    return n == count && result == kCardOut ? kOk : result;
}

void ModuleCheckPage::RecoverCard() {
    PrinterScope printer(*this, nullptr);
    if (!printer.Opened()) return;
    m_FactoryFn.ClearCardError();
    // Starts at 0, which means no card to eject, so a position read that fails without writing a
    // value moves nothing. The results here are not checked; the next attempt asks for the status
    // again.
    int32_t position = 0;
    m_FactoryFn.GetCardPosition(&position);
    if (position != 0) m_FactoryFn.MoveCard(cmd::kCardEject);
}

}  // namespace halvex
