#include "pages/calibrate_page.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <initializer_list>

#include "models/models.h"
#include "platform/clock.h"
#include "platform/smartcard.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "service/chart_print.h"
#include "service/print_head_table.h"
#include "service/station_offset.h"

namespace halvex {

using namespace calib;

namespace {

// One step of the print head voltage DAC: a higher DAC value gives a lower voltage.
constexpr int kVoltageDacStep = 3;
// Pause after the contact station's offset is set, before the card moves in.
constexpr uint32_t kContactSettleMs = 100;
// Busy polls while the card moves to or from the contact station.
constexpr uint32_t kContactPollMs = 300;
// The smart-card reader's port and baud rate.
constexpr int kReaderPort = 100;
constexpr uint32_t kReaderBaud = 115200;

enum class MotorAction { kRead, kCalibrate, kFineAdjust };
struct MotorButton {
    int button;
    MotorAction action;
    int field;  // where the values are shown
};
constexpr MotorButton kMotorButtons[] = {
    {kReadMotorsButton, MotorAction::kRead, kReadMotorsText},
    {kCalibrateMotorsButton, MotorAction::kCalibrate, kCalibrateMotorsText},
    {kFineAdjustButton, MotorAction::kFineAdjust, kFineAdjustText},
};

constexpr StationOffsetRow kStations[] = {
    {kContactlessReadButton, kContactlessWriteButton, kContactlessSpin, cmd::kPositionContactlessStation,
     kContactlessMin, kContactlessMax, false},
    {kContactReadButton, kContactWriteButton, kContactSpin, cmd::kPositionContactStation, kContactMin, kContactMax,
     true},
};

// The L, T and S spins the offset buttons set back to 0.
constexpr int kPositionSpins[] = {kLSpin, kTSpin, kSSpin};

// A text with each "%d" or "%s" replaced by the next of values, in order. Formats come from
// the language tables; filling them by hand keeps a translated format from reading past
// its arguments.
std::wstring Fill(const std::wstring& format, std::initializer_list<std::wstring> values) {
    std::wstring out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size() && (format[i + 1] == L'd' || format[i + 1] == L's') &&
            next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::wstring Num(long long value) { return std::to_wstring(value); }

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

bool IsValidAdjustment(int value) { return InRange(value, kAdjustMin, kAdjustMax) && value % kAdjustStep == 0; }

}  // namespace

CalibratePage::CalibratePage(PageUi& ui) : PageBase(ui) { m_strLogStem = L"HalvexFixTool"; }

const StationOffsetRow* CalibratePage::StationFor(int buttonId) {
    for (const StationOffsetRow& station : kStations)
        if (station.readButton == buttonId || station.writeButton == buttonId) return &station;
    return nullptr;
}

std::optional<CalibrateOutcome> CalibratePage::OnCommand(int controlId) {
    switch (controlId) {
    case kRibbonLedButton: return CalibrateRibbonLed();
    case kRenewHeadButton: return RenewPrintHead();
    case kVoltageDownButton:
    case kVoltageUpButton: return StepHeadVoltage(controlId);
    case kReadMotorsButton:
    case kCalibrateMotorsButton:
    case kFineAdjustButton: return RunRibbonMotors(controlId);
    case kApplyOffsetsButton: return ApplyPositionOffsets();
    case kResetOffsetsButton: return ResetPositionOffsets();
    case kPrintChartButton: return PrintTestChart();
    case kContactCalibrateButton: return CalibrateContactStation();
    case kContactlessReadButton:
    case kContactReadButton: return ReadStationOffset(controlId);
    case kContactlessWriteButton:
    case kContactWriteButton: return WriteStationOffset(controlId);
    default: return std::nullopt;
    }
}

// --- Steps -----------------------------------------------------------------------------

bool CalibratePage::Open(Result* openResult, CalibrateOutcome* outcome) {
    const Result open = OpenUsb();
    if (openResult) *openResult = open;
    if (!IsNotConnected(open)) return true;
    ShowNotConnected();
    if (outcome) {
        outcome->notConnected = true;
        outcome->result = open;
    }
    return false;
}

Result CalibratePage::Send(const Command& command) {
    CHlxCmd* cmd = m_FactoryFn.Cmd();
    return cmd ? cmd->DoCommand(command) : kErrNoLink;
}

int32_t CalibratePage::ReadValue(const Command& command, Result* result) {
    const Result r = Send(command);
    if (result) *result = r;
    return r == kOk ? m_FactoryFn.Cmd()->GetResponseValue() : 0;
}

int8_t CalibratePage::ReadOffsetByte(bool factory, int channel, Result* result) {
    // Only the low byte counts, as a signed value.
    const int32_t value =
        ReadValue(cmd::ReadPosition(factory ? cmd::OffsetCopy::Factory : cmd::OffsetCopy::User, channel), result);
    return static_cast<int8_t>(value & 0xFF);
}

void CalibratePage::WaitWhileBusyEvery(uint32_t pollMs) {
    Clock& clock = CurrentClock();
    const uint64_t start = clock.Now();
    while (m_FactoryFn.IsPrinterBusy(1)) {
        if (clock.Now() - start >= kBusyWaitLimitMs) return;
        clock.Sleep(pollMs);
    }
}

void CalibratePage::RefuseValue(int low, int high) {
    ShowText(Fill(Tr(L"Please input a value from %d to %d."), {Num(low), Num(high)}), L"Error", MsgButtons::kOk,
             MsgIcon::kError);
}

void CalibratePage::ShowStationValue(const StationOffsetRow& station, int value) {
    (station.extended ? m_nContactValue : m_nContactlessValue) = value;
    m_ui.SetFieldText(station.spinId, Num(value));
}

std::wstring CalibratePage::MotorValuesText(const RibbonMotorValues& v) {
    // Items 4 of each side are not shown.
    const std::wstring take = Tr(L"Take:"), supply = Tr(L"Supply:");
    wchar_t text[512] = {};
    std::swprintf(text, std::size(text), L"%ls %d, %d, (%d), %.2f\r\n%ls %d, %d, (%d), %.2f", take.c_str(), v.nTake2,
                  v.nTake3, v.nTake5, v.dTake, supply.c_str(), v.nSupply2, v.nSupply3, v.nSupply5, v.dSupply);
    return text;
}

// --- Ribbon LED ---------------------------------------------------------------------------

CalibrateOutcome CalibratePage::CalibrateRibbonLed() {
    CalibrateOutcome out;
    m_ResultBlock = {};
    Result open = kOk;
    if (!Open(&open, &out)) return out;
    m_FactoryFn.WaitWhileBusy(1);
    const int model = open == kOk ? m_FactoryFn.m_nModelSN : 0;
    m_FactoryFn.CloseUsbConnection();

    if (!CheckDoor(true)) {
        out.result = kErrCancelled;
        return out;
    }
    // A retransfer printer calibrates its LED with the ribbon in.
    if (!IsRetransferModel(model) && !CheckRibbon(false, kRibbonYmcko)) {
        out.result = kErrCancelled;
        return out;
    }

    m_ui.EnableControls(false);
    OpenUsb();
    Result result = m_FactoryFn.StartRibbonLedCalibration();
    OutputResult(Tr(L"Calibrate Ribbon LED"), result);
    if (result == kOk) {
        const Result on = m_FactoryFn.SwitchRibbonLedSensor(true);
        if (on != kOk) {
            result = on;
        } else {
            int32_t sensor7 = 0, sensor8 = 0;
            result = m_FactoryFn.ReadRibbonLedValues(&sensor7, &sensor8);
            if (!InRange(sensor7, kRibbonLedLow, kRibbonLedHigh) || !InRange(sensor8, kRibbonLedLow, kRibbonLedHigh))
                result = kErrRibbonLedOutOfWindow;
            OutputResult(Fill(L"%s = (%d, %d)", {Tr(L"Ribbon LED value"), Num(sensor7), Num(sensor8)}), result);
            m_ui.SetFieldText(kRibbonLedValues, Num(sensor7) + L", " + Num(sensor8));
            out.ledValues = std::array<int32_t, 2>{sensor7, sensor8};
            if (result == kOk) m_FactoryFn.ReadLedDacValues(&m_nLedDac5, &m_nLedDac6);
        }
    }
    m_FactoryFn.SwitchRibbonLedSensor(false);
    m_FactoryFn.CloseUsbConnection();
    m_ui.EnableControls(true);
    out.result = result;
    return out;
}

// --- Print head -----------------------------------------------------------------------------

CalibrateOutcome CalibratePage::RenewPrintHead() {
    CalibrateOutcome out;
    if (!CheckPrintHeadBarcode(m_strBarcode, kBarcodeEdit)) {
        out.refused = true;
        out.result = kErrInvalidParameter;
        return out;
    }
    Result open = kOk;
    if (!Open(&open, &out)) return out;
    m_ui.EnableControls(false);

    const int dac = DacForResistance(PrintHeadTableForModel(m_FactoryFn.m_nModelSN), m_nTphResistance);
    Result renewal = open;
    if (open == kOk) {
        OutputResult(Tr(L"Write TPH Serial Number"), m_FactoryFn.WriteTphSerialNumber(m_szTphCode));
        m_FactoryFn.WriteDacValue(dac);
        renewal = m_FactoryFn.ReadHeadSensorAfterRenew();
        out.dac = dac;
    }
    m_FactoryFn.CloseUsbConnection();
    OutputResult(Tr(L"Write DAC Value"), renewal);
    if (renewal == kOk)
        ShowMessage(L"Apply new print head OK.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    else
        ShowMessage(L"Apply new print head fail.", L"Error", MsgButtons::kOk, MsgIcon::kError);
    m_ui.EnableControls(true);
    out.result = renewal;
    return out;
}

CalibrateOutcome CalibratePage::StepHeadVoltage(int buttonId) {
    CalibrateOutcome out;
    if (RefuseWhileWorkerRuns()) {
        out.refused = true;
        return out;
    }
    // "-" raises the DAC value, which lowers the voltage.
    const int step = buttonId == kVoltageDownButton ? kVoltageDacStep : -kVoltageDacStep;
    Result open = kOk;
    if (!Open(&open, &out)) return out;
    m_ui.EnableControls(false);
    int32_t newDac = 0;
    Result result = open;
    if (open == kOk) result = m_FactoryFn.StepPrintHeadDac(step, &newDac);
    const int model = m_FactoryFn.m_nModelSN;
    m_FactoryFn.CloseUsbConnection();
    OutputResult(Tr(L"Write DAC Value"), result);
    if (result == kOk)
        ShowMessage(L"Apply new print head voltage OK.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    else
        ShowMessage(L"Apply new print head voltage fail.", L"Error", MsgButtons::kOk, MsgIcon::kError);
    // The step never leaves the table: StepPrintHeadDac keeps the DAC within 0 to 255, so a
    // step beyond either end writes the end value, and the voltage shown is that row's.
    // Shown whatever the step's result was.
    out.voltage = ToWide(Format("%.3fv", VoltageForDac(PrintHeadTableForModel(model), newDac)));
    out.dac = newDac;
    m_ui.SetFieldText(kVoltageText, out.voltage);
    m_ui.EnableControls(true);
    out.result = result;
    return out;
}

// --- Ribbon motors --------------------------------------------------------------------------

CalibrateOutcome CalibratePage::RunRibbonMotors(int buttonId) {
    CalibrateOutcome out;
    const auto* button = std::find_if(std::begin(kMotorButtons), std::end(kMotorButtons),
                                      [&](const MotorButton& b) { return b.button == buttonId; });
    if (button == std::end(kMotorButtons)) {
        out.refused = true;
        out.result = kErrInvalidParameter;
        return out;
    }
    if (button->action == MotorAction::kFineAdjust &&
        (!IsValidAdjustment(m_nTakeAdjust) || !IsValidAdjustment(m_nSupplyAdjust))) {
        ShowText(Fill(Tr(L"Please input a multiple of %d from %d to %d."),
                      {Num(kAdjustStep), Num(kAdjustMin), Num(kAdjustMax)}),
                 L"Error", MsgButtons::kOk, MsgIcon::kError);
        out.refused = true;
        out.result = kErrInvalidParameter;
        return out;
    }
    m_ResultBlock = {};
    Result open = kOk;
    if (!Open(&open, &out)) return out;
    m_ui.EnableControls(false);
    m_FactoryFn.WaitWhileBusy(1);
    Result action = kOk;
    if (button->action == MotorAction::kCalibrate) action = m_FactoryFn.CalibrateRibbonMotors(0);
    if (button->action == MotorAction::kFineAdjust)
        action = m_FactoryFn.FineAdjustRibbonMotors(m_nTakeAdjust, m_nSupplyAdjust);
    RibbonMotorValues values;
    const Result read = m_FactoryFn.ReadRibbonMotorValues(&values);
    m_FactoryFn.CloseUsbConnection();
    out.motorText = MotorValuesText(values);
    m_ui.SetFieldText(button->field, out.motorText);
    m_ui.EnableControls(true);
    out.result = open != kOk ? open : action != kOk ? action : read;
    return out;
}

void CalibratePage::OnSliderMoved() {
    m_nTakeAdjust = m_nTakeSlider * kAdjustStep;
    m_nSupplyAdjust = m_nSupplySlider * kAdjustStep;
    m_ui.SetFieldText(kTakeAdjustEdit, Num(m_nTakeAdjust));
    m_ui.SetFieldText(kSupplyAdjustEdit, Num(m_nSupplyAdjust));
}

// --- Print position offsets -------------------------------------------------------------------

CalibrateOutcome CalibratePage::ApplyPositionOffsets() { return UserOffsetsChanged(false); }
CalibrateOutcome CalibratePage::ResetPositionOffsets() { return UserOffsetsChanged(true); }

CalibrateOutcome CalibratePage::UserOffsetsChanged(bool reset) {
    CalibrateOutcome out;
    if (!reset) {
        for (int change : {m_nL, m_nT, m_nS}) {
            if (!InRange(change, kPositionChangeMin, kPositionChangeMax)) {
                RefuseValue(kPositionChangeMin, kPositionChangeMax);
                out.refused = true;
                out.result = kErrInvalidParameter;
                return out;
            }
        }
    }
    if (!Open(nullptr, &out)) return out;
    m_FactoryFn.WaitWhileBusy(1);
    using cmd::OffsetCopy;
    if (reset) {
        for (int position = 1; position <= 3; ++position) Send(cmd::WritePosition(OffsetCopy::User, position, 0));
    } else {
        const int u1 = ReadOffsetByte(false, 1), u2 = ReadOffsetByte(false, 2), u3 = ReadOffsetByte(false, 3);
        // The second offset moves with L as well as T. The printer keeps the low byte of the sum.
        Send(cmd::WritePosition(OffsetCopy::User, 1, u1 + m_nL));
        Send(cmd::WritePosition(OffsetCopy::User, 2, u2 + m_nT + m_nL));
        Send(cmd::WritePosition(OffsetCopy::User, 3, u3 + m_nS));
    }
    m_FactoryFn.CloseUsbConnection();
    ShowMessage(L"Apply OK.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    // L, T and S are changes relative to the printer's offsets: once applied they are 0 again.
    m_nL = m_nT = m_nS = 0;
    for (int spin : kPositionSpins) m_ui.SetFieldText(spin, L"0");
    return out;
}

// --- Test chart -------------------------------------------------------------------------------

CalibrateOutcome CalibratePage::PrintTestChart() {
    CalibrateOutcome out;
    if (!Open(nullptr, &out)) return out;
    const uint32_t status = m_FactoryFn.GetDeviceStatus(true);
    if (status != 0) {
        ShowText(m_FactoryFn.GetAlertText(status), L"Error", MsgButtons::kOk, MsgIcon::kError);
        m_FactoryFn.CloseUsbConnection();
        out.result = status;
        return out;
    }
    m_FactoryFn.WaitWhileBusy(1);
    m_nJobModel = m_FactoryFn.m_nModelSN;
    m_FactoryFn.CloseUsbConnection();
    m_workerOutcome = {};
    out.workerStarted = true;
    StartWorker([this] { PrintPositionChart(); });
    return out;
}

void CalibratePage::PrintPositionChart() {
    CalibrateOutcome& out = m_workerOutcome;
    const bool rewrite = m_nJobModel == model::kQ51R || m_nJobModel == model::kQ56R;
    if (!CheckDoor(true) || StopRequested() || !CheckRibbon(true, rewrite ? kRibbonNone : kRibbonYmcko) ||
        StopRequested() || !CheckCard(true, kCardWhite) || StopRequested()) {
        out.result = kErrCancelled;
        return;
    }
    const ChartJob job = ChartJobForModel(m_nJobModel);
    if (!Open(nullptr, &out)) return;
    const Result result = m_FactoryFn.DoPrintChart2(job);
    if (result != kOk) ShowText(m_FactoryFn.GetAlertText(result), L"Error", MsgButtons::kOk, MsgIcon::kError);
    m_FactoryFn.CloseUsbConnection();
    out.result = result;
}

// --- Contact station calibration ---------------------------------------------------------------

CalibrateOutcome CalibratePage::CalibrateContactStation() {
    CalibrateOutcome out;
    const int steps = m_nScanEnd - m_nScanStart;
    m_ui.SetProgress(0, steps);
    if (!Open(nullptr, &out)) return out;
    const uint32_t status = m_FactoryFn.GetDeviceStatus(false);
    if (status != 0) {
        ShowText(m_FactoryFn.GetAlertText(status), L"Error", MsgButtons::kOk, MsgIcon::kError);
        m_FactoryFn.CloseUsbConnection();
        out.result = status;
        return out;
    }
    constexpr uint8_t kContactModule = 0x10;
    uint8_t modules = 0;
    Result query = kOk;
    if (!m_FactoryFn.ReadModuleFlags(&modules, &query)) {
        // The printer did not say which modules it has: that is what the technician learns,
        // not that a module is missing.
        ShowText(m_FactoryFn.GetAlertText(query), L"Error", MsgButtons::kOk, MsgIcon::kError);
        m_FactoryFn.CloseUsbConnection();
        out.result = query;
        return out;
    }
    if (!(modules & kContactModule)) {
        ShowMessage(L"Please install smart card module.", L"Error", MsgButtons::kOk, MsgIcon::kError);
        m_FactoryFn.CloseUsbConnection();
        out.result = kErrNotSupported;
        out.resultText = Tr(L"Please install smart card module.");
        return out;
    }
    m_FactoryFn.WaitWhileBusy(1);
    m_FactoryFn.CloseUsbConnection();
    m_workerOutcome = {};
    out.workerStarted = true;
    StartWorker([this] { CalibrateContactPosition(); });
    return out;
}

bool CalibratePage::MoveToContactPosition(int p) {
    if (!Open(nullptr)) return false;
    Send(cmd::WritePosition(cmd::OffsetCopy::User, cmd::kPositionContactStation, p));
    CurrentClock().Sleep(kContactSettleMs);
    Send(cmd::MoveCard(cmd::kCardToContactStation));
    WaitWhileBusyEvery(kContactPollMs);
    m_FactoryFn.CloseUsbConnection();
    return true;
}

bool CalibratePage::ProbeContactCard(int cardType) {
    SmartCardReader& reader = CurrentSmartCardReader();
    auto readerFail = [this] {
        m_ui.MessageBox(Tr(L"Connect to reader fail."), std::wstring(), MsgButtons::kOk, MsgIcon::kError);
    };
    // The reader is opened and closed again at every position.
    if (cardType == kCardCpu) {
        const SmartCardHandle handle = reader.Init(kReaderPort, kReaderBaud);
        if (handle == 0) {
            readerFail();
            return false;
        }
        reader.SetCpu(handle, kContactCpuSlot);
        uint8_t length = 0;
        uint8_t answer[kCpuResetAnswerSize] = {};
        const int16_t reset = reader.CpuReset(handle, &length, answer);
        OutputResult(Fill(Tr(L"dc_cpureset() return = %d"), {Num(reset)}), kOk);
        reader.Exit(handle);
        return reset == 0;
    }
    if (cardType != kCard4442 && cardType != kCard4428) return false;
    const SmartCardHandle handle = reader.Init(kReaderPort, kReaderBaud);
    OutputResult(Fill(Tr(L"dc_init() return hDev = %d"), {Num(handle)}), kOk);
    if (handle == 0) {
        readerFail();
        return false;
    }
    const bool is4442 = cardType == kCard4442;
    const int16_t check = is4442 ? reader.Check4442(handle) : reader.Check4428(handle);
    OutputResult(Fill(Tr(is4442 ? L"dc_Check_4442() return = %d" : L"dc_Check_4428() return = %d"), {Num(check)}),
                 kOk);
    const int16_t exit = reader.Exit(handle);
    OutputResult(Fill(Tr(L"dc_exit() return = %d"), {Num(exit)}), kOk);
    return check == 0;
}

void CalibratePage::CalibrateContactPosition() {
    CalibrateOutcome& out = m_workerOutcome;
    using cmd::OffsetCopy;
    constexpr int kChannel = cmd::kPositionContactStation;
    if (!Open(nullptr, &out)) return;
    // The scan writes plain one-byte offsets: the extended range is switched off first.
    // The new factory offset is the old one plus the centre, and a calibration that finds
    // nothing puts the saved values back: without them read, nothing is changed at all.
    Result wordRead = kOk, userRead = kOk, factoryRead = kOk;
    const uint32_t savedWord = static_cast<uint32_t>(ReadValue(cmd::ReadSettings(), &wordRead));
    const bool extended = wordRead == kOk && (savedWord & kOptionExtendedStationOffset);
    if (extended) Send(cmd::WriteSettings(savedWord & ~kOptionExtendedStationOffset));
    const int8_t savedUser = ReadOffsetByte(false, kChannel, &userRead);
    const int8_t factory = ReadOffsetByte(true, kChannel, &factoryRead);
    const Result unread = FirstFailure({wordRead, userRead, factoryRead});
    if (unread != kOk) {
        if (extended) Send(cmd::WriteSettings(savedWord));
        m_FactoryFn.CloseUsbConnection();
        m_ui.SetProgress(m_nScanEnd - m_nScanStart, m_nScanEnd - m_nScanStart);
        ShowMessage(L"Calibrate fail.", L"Error", MsgButtons::kOk, MsgIcon::kError);
        out.result = unread;
        out.resultText = Tr(L"Calibrate fail.");
        return;
    }
    m_FactoryFn.CloseUsbConnection();

    const int steps = m_nScanEnd - m_nScanStart;
    int answers = 0, first = 0, last = 0, done = 0;
    bool stopped = false;
    bool lost = false;  // the printer could not be opened at a position
    for (int p = m_nScanStart; p <= m_nScanEnd; p += kScanStep) {
        if (StopRequested()) {
            stopped = true;
            break;
        }
        OutputResult(Fill(L"[%d] -----", {Num(p)}), kOk);
        m_bCardAnswered = false;
        if (!MoveToContactPosition(p)) {
            lost = true;
            break;
        }
        m_bCardAnswered = ProbeContactCard(m_nCardType);
        if (m_bCardAnswered) {
            ++answers;
            (answers == 1 ? first : last) = p;
            out.answers.push_back(p);
        }
        m_ui.SetProgress(++done, steps);
        if (!m_bCardAnswered && answers >= 2) break;
    }
    m_ui.SetProgress(steps, steps);

    // Releases the card; nothing is sent when the printer cannot be opened.
    if (OpenUsb() == kOk) {
        Send(cmd::MoveCard(cmd::kCardEject));
        WaitWhileBusyEvery(kContactPollMs);
    }
    m_FactoryFn.CloseUsbConnection();

    OpenUsb();
    // A scan the lost printer broke off has no centre: its answers are only a part of the
    // window. A centre the printer did not store is no calibration either.
    bool found = answers > 0 && !stopped && !lost;
    Result failure = lost ? kErrDeviceNotConnected : kErrGenFailure;
    if (found) {
        if (answers == 1) last = first;
        const int centre = (first + last) / 2;  // truncates toward zero
        Result stored = Send(cmd::WritePosition(OffsetCopy::Factory, kChannel, factory + centre));
        if (stored == kOk) stored = Send(cmd::WritePosition(OffsetCopy::User, kChannel, 0));
        if (stored == kOk) {
            out.centre = centre;
        } else {
            found = false;
            failure = stored;
        }
    } else {
        Send(cmd::WritePosition(OffsetCopy::User, kChannel, savedUser));
        // The saved byte only means the old offset together with the option word it was
        // stored under: the word goes back as it was, so a calibration that found nothing
        // leaves the station where it was (an extended 200 would otherwise read back as 73).
        if (savedWord & kOptionExtendedStationOffset) Send(cmd::WriteSettings(savedWord));
    }
    m_FactoryFn.CloseUsbConnection();
    if (found) {
        ShowMessage(L"Calibrate OK.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
        out.result = kOk;
    } else {
        ShowMessage(L"Calibrate fail.", L"Error", MsgButtons::kOk, MsgIcon::kError);
        out.result = stopped ? kErrCancelled : failure;
        out.resultText = Tr(L"Calibrate fail.");
    }
}

// --- Station offsets --------------------------------------------------------------------------

CalibrateOutcome CalibratePage::ReadStationOffset(int readButtonId) {
    CalibrateOutcome out;
    const StationOffsetRow* station = StationFor(readButtonId);
    if (!station || RefuseWhileWorkerRuns()) {
        out.refused = true;
        return out;
    }
    if (!Open(nullptr, &out)) return out;
    const int8_t stored = ReadOffsetByte(false, station->channel);
    int value = stored;
    if (station->extended) {
        const uint32_t word = static_cast<uint32_t>(ReadValue(cmd::ReadSettings()));
        value = DecodeStationOffset(stored, (word & kOptionExtendedStationOffset) != 0);
    }
    m_FactoryFn.CloseUsbConnection();
    ShowStationValue(*station, value);
    out.value = value;
    return out;
}

CalibrateOutcome CalibratePage::WriteStationOffset(int writeButtonId) {
    CalibrateOutcome out;
    const StationOffsetRow* station = StationFor(writeButtonId);
    if (!station || RefuseWhileWorkerRuns()) {
        out.refused = true;
        return out;
    }
    const int value = station->extended ? m_nContactValue : m_nContactlessValue;
    if (!InRange(value, station->low, station->high)) {
        RefuseValue(station->low, station->high);
        out.refused = true;
        out.result = kErrInvalidParameter;
        return out;
    }
    if (!Open(nullptr, &out)) return out;
    if (station->extended) {
        Result read = kOk;
        uint32_t word = static_cast<uint32_t>(ReadValue(cmd::ReadSettings(), &read));
        if (read != kOk) {
            // Without the option word the stored byte could not be told apart, and writing
            // a word built from nothing would wipe the printer's other options.
            m_FactoryFn.CloseUsbConnection();
            ShowText(m_FactoryFn.GetAlertText(read), L"Error", MsgButtons::kOk, MsgIcon::kError);
            out.result = read;
            return out;
        }
        const StoredStationOffset stored = EncodeStationOffset(value);
        const bool extended = (word & kOptionExtendedStationOffset) != 0;
        if (stored.bExtended != extended) {
            word = stored.bExtended ? word | kOptionExtendedStationOffset : word & ~kOptionExtendedStationOffset;
            Send(cmd::WriteSettings(word));
        }
        Send(cmd::WritePosition(cmd::OffsetCopy::User, station->channel, stored.byValue));
    } else {
        Send(cmd::WritePosition(cmd::OffsetCopy::User, station->channel, value));
    }
    m_FactoryFn.CloseUsbConnection();
    ShowMessage(L"Apply OK.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    out.value = value;
    return out;
}

void CalibratePage::OnFirstShow() {
    m_bFirstShown = true;
    ReadStationOffset(kContactlessReadButton);
    ReadStationOffset(kContactReadButton);
}

}  // namespace halvex
