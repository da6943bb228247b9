#include "pages/module_page.h"

#include <algorithm>

#include "models/models.h"
#include "protocol/status_codes.h"

namespace halvex {

namespace {

using namespace module_ids;

// "Card out (5F)": after the last card of a test the hopper is meant to be empty.
constexpr Result kCardOut = kStatusBase + 0x5F;

const SensorGroup kSensorGroups[] = {
    {kReadAdf, kAdfField, L"adf", {12}, false},
    {kReadCam, kCamField, L"cam", {10, 11}, false},
    {kReadRibbon, kRibbonField, L"ribbon", {}, true},
    {kReadFlipper, kFlipperField, L"flipper", {13, 14}, false},
};

const MotorRow kMotorRows[] = {
    {cmd::Motor::Adf, L"adf", 3005, 3009, 3013},
    {cmd::Motor::RibbonTake, L"take", 3006, 3010, 3014},
    {cmd::Motor::RibbonSupply, L"supply", 3007, 3011, 3015},
    {cmd::Motor::Feeder, L"feeder", 3008, 3012, 3016},
};

Command AdfInitial(int) { return cmd::AdfToInitialPosition(); }

const PositionButton kPositionButtons[] = {
    {3017, L"Initial position", &cmd::CamPosition, 1, ButtonSet::kAll},
    {3018, L"Initial to Encoder position", &cmd::CamPosition, 2, ButtonSet::kOther},
    {3019, L"Encoder to Initial position", &cmd::CamPosition, 3, ButtonSet::kOther},
    {3020, L"Initial to Print position", &cmd::CamPosition, 4, ButtonSet::kOther},
    {3021, L"Print to Initial position", &cmd::CamPosition, 5, ButtonSet::kOther},
    {3022, L"Initial to Preprint position", &cmd::CamPosition, 6, ButtonSet::kRetransfer},
    {3023, L"Preprint to Print position", &cmd::CamPosition, 7, ButtonSet::kRetransfer},
    {3024, L"Print to Preprint position", &cmd::CamPosition, 8, ButtonSet::kRetransfer},
    {3025, L"Initial position", &cmd::FlipperPosition, 1, ButtonSet::kAll},
    {3026, L"Back position", &cmd::FlipperPosition, 2, ButtonSet::kAll},
    {3027, L"Eject position 1", &cmd::FlipperPosition, 3, ButtonSet::kOther},
    {3028, L"Eject position 2", &cmd::FlipperPosition, 4, ButtonSet::kOther},
    {3029, L"SM position", &cmd::FlipperPosition, 5, ButtonSet::kRetransfer},
    {3030, L"Mag position", &cmd::FlipperPosition, 6, ButtonSet::kRetransfer},
    {kAdfInitial, L"Initial position", &AdfInitial, 1, ButtonSet::kAll},
};

std::wstring JoinValues(const std::vector<int32_t>& values, bool lastTwoInBrackets) {
    std::wstring text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += L", ";
        const bool bracketOpens = lastTwoInBrackets && i + 2 == values.size();
        if (bracketOpens) text += L"(";
        text += std::to_wstring(values[i]);
    }
    if (lastTwoInBrackets && values.size() >= 2) text += L")";
    return text;
}

}  // namespace

std::span<const SensorGroup> SensorGroups() { return kSensorGroups; }

const SensorGroup* FindSensorGroup(int buttonId) {
    for (const SensorGroup& g : kSensorGroups)
        if (g.buttonId == buttonId) return &g;
    return nullptr;
}

const SensorGroup* FindSensorGroup(const std::wstring& name) {
    for (const SensorGroup& g : kSensorGroups)
        if (name == g.name) return &g;
    return nullptr;
}

std::span<const MotorRow> MotorRows() { return kMotorRows; }
std::span<const PositionButton> PositionButtons() { return kPositionButtons; }

std::optional<Command> ButtonCommand(int buttonId) {
    for (const MotorRow& row : kMotorRows) {
        if (buttonId == row.backId) return cmd::DriveMotor(row.motor, cmd::MotorAction::Backward);
        if (buttonId == row.stopId) return cmd::DriveMotor(row.motor, cmd::MotorAction::Stop);
        if (buttonId == row.forwardId) return cmd::DriveMotor(row.motor, cmd::MotorAction::Forward);
    }
    for (const PositionButton& button : kPositionButtons)
        if (button.id == buttonId) return button.command(button.position);
    return std::nullopt;
}

std::vector<ButtonVisibility> ButtonSetForModel(int model) {
    const bool retransfer = model != 0 && IsRetransferModel(model);
    std::vector<ButtonVisibility> set;
    for (const PositionButton& button : kPositionButtons) {
        if (button.shownOn == ButtonSet::kAll) continue;
        set.push_back({button.id, (button.shownOn == ButtonSet::kRetransfer) == retransfer});
    }
    return set;
}

std::wstring FillNumbers(const std::wstring& text, std::initializer_list<int> numbers) {
    std::wstring out;
    auto next = numbers.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'd' && next != numbers.end()) {
            out += std::to_wstring(*next++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

SensorReading ModuleCheckPage::ReadSensorValues(int buttonId) {
    SensorReading reading;
    const SensorGroup* group = FindSensorGroup(buttonId);
    if (!group) {
        reading.openResult = kErrInvalidParameter;
        return reading;
    }
    reading.openResult = OpenUsb();
    if (IsNotConnected(reading.openResult)) {
        ShowNotConnected();
        return reading;
    }
    reading.read = true;
    auto note = [&reading](Result r) { return NoteFailure(&reading.readResult, r); };
    note(m_FactoryFn.WaitWhileBusy());
    // A failed read leaves its value 0; the page never shows a read error.
    if (group->ribbonLeds) {
        int32_t s7 = 0, s8 = 0, s9 = 0, dac5 = 0, dac6 = 0;
        note(m_FactoryFn.SwitchRibbonLedSensor(true));
        note(m_FactoryFn.ReadRibbonLedValues(&s7, &s8, &s9));
        note(m_FactoryFn.ReadLedDacValues(&dac5, &dac6));
        note(m_FactoryFn.SwitchRibbonLedSensor(false));
        reading.values = {s7, s8, s9, dac5, dac6};
    } else {
        for (int sensor : group->sensors) {
            int32_t value = 0;
            if (note(m_FactoryFn.ReadSensorValue(sensor, &value)) != kOk) value = 0;
            reading.values.push_back(value);
        }
    }
    m_FactoryFn.CloseUsbConnection();
    reading.text = JoinValues(reading.values, group->ribbonLeds);
    m_ui.SetFieldText(group->fieldId, reading.text);
    return reading;
}

Result ModuleCheckPage::SendButtonCommand(int buttonId) {
    std::optional<Command> command = ButtonCommand(buttonId);
    if (!command) return kErrInvalidParameter;
    const Result open = OpenUsb();
    if (IsNotConnected(open)) {
        ShowNotConnected();
        return open;
    }
    // The result and reply are not looked at: the page only drives the printer.
    Result result = m_FactoryFn.WaitWhileBusy();
    if (result == kOk && m_FactoryFn.Cmd()) result = m_FactoryFn.Cmd()->DoCommand(*command);
    m_FactoryFn.CloseUsbConnection();
    return result;
}

std::optional<std::vector<ButtonVisibility>> ModuleCheckPage::AdaptButtonsToModel() {
    if (IsWorkerRunning()) return std::nullopt;
    int model = 0;
    if (OpenUsb() == kOk) model = m_FactoryFn.m_nModelSN;
    m_FactoryFn.CloseUsbConnection();
    return ButtonSetForModel(model);
}

bool ModuleCheckPage::StartAdfTest(int count) {
    if (RefuseWhileWorkerRuns()) return false;
    m_adfOutcome = {};
    if (count < kAdfMinCards || count > kAdfMaxCards) {
        m_adfOutcome.result = kErrInvalidParameter;
        ShowText(FillNumbers(Tr(L"Please enter an integer between %d and %d."), {kAdfMinCards, kAdfMaxCards}),
                 L"Error", MsgButtons::kOk, MsgIcon::kWarning);
        return false;
    }
    m_ui.SetProgress(0, count);
    const Result open = OpenUsb();
    if (IsNotConnected(open)) {
        m_adfOutcome.result = open;
        ShowNotConnected();
        return false;
    }
    m_FactoryFn.WaitWhileBusy();
    m_FactoryFn.CloseUsbConnection();
    m_adfOutcome.started = true;
    StartWorker([this, count] { RunAdfTest(count); });
    return true;
}

void ModuleCheckPage::EndAdfTest(Result result) { m_adfOutcome.result = result; }

Result ModuleCheckPage::FeedOneCard(int n, int count) {
    const Result open = OpenUsb();
    Result result = open;
    if (open == kOk) {
        result = m_FactoryFn.GetDeviceStatus(false);
        if (result == kOk) {
            result = m_FactoryFn.FeedCardFromAdf(1);
            // The hopper may well be empty after the last card of the test.
            if (n == count && result == kCardOut) result = kOk;
        }
    }
    m_FactoryFn.CloseUsbConnection();
    return result;
}

void ModuleCheckPage::RecoverCard() {
    if (OpenUsb() == kOk) {
        m_FactoryFn.ClearCardError();
        int32_t position = 0;
        m_FactoryFn.GetCardPosition(&position);
        if (position != 0) m_FactoryFn.MoveCard(cmd::kCardEject);
    }
    m_FactoryFn.CloseUsbConnection();
}

void ModuleCheckPage::RunAdfTest(int count) {
    m_adfOutcome.started = true;
    m_adfOutcome.cards.clear();
    m_adfOutcome.passed = 0;
    m_adfOutcome.stopped = false;

    const std::wstring prompt = FillNumbers(Tr(L"Put in %d cards for ADF test."), {count});
    if (ShowText(prompt, L"Notice", MsgButtons::kOkCancel, MsgIcon::kInformation) != MsgAnswer::kOk)
        return EndAdfTest(kErrCancelled);

    int model = 0;
    if (OpenUsb() == kOk) model = m_FactoryFn.m_nModelSN;
    m_FactoryFn.CloseUsbConnection();
    const bool retransfer = model != 0 && IsRetransferModel(model);

    if (!retransfer && !CheckRibbon(false, kRibbonNone)) return EndAdfTest(kErrCancelled);
    m_ui.EnableControls(false);

    if (!retransfer) {
        if (OpenUsb() == kOk) m_FactoryFn.SetAdfTestMode(true);
        m_FactoryFn.CloseUsbConnection();
    }

    const std::wstring label = Tr(L"ADF test");
    for (int n = 1; n <= count; ++n) {
        if (StopRequested()) {
            m_adfOutcome.stopped = true;
            AppendLogText(FillNumbers(Tr(L"ADF test stopped after %d of %d cards."), {n - 1, count}) + L"\n",
                          LineStyle::kPlain);
            return EndAdfTest(kErrCancelled);
        }
        Result result = kOk;
        for (;;) {
            result = FeedOneCard(n, count);
            if (result == kOk) break;
            if (ShowText(m_FactoryFn.GetAlertText(result), L"Error", MsgButtons::kRetryCancel, MsgIcon::kError) !=
                MsgAnswer::kRetry)
                break;
            // An empty hopper needs cards, not a recovery.
            if (result != kCardOut) RecoverCard();
        }
        OutputResult(label + L" (" + std::to_wstring(n) + L")", result);
        m_adfOutcome.cards.push_back({n, result, result == kOk ? std::wstring() : m_FactoryFn.GetAlertText(result)});
        if (result != kOk) return EndAdfTest(result);
        ++m_adfOutcome.passed;
        m_ui.SetProgress(n, count);
    }
    EndAdfTest(kOk);
}

}  // namespace halvex
