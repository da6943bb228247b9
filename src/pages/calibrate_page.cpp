#include "pages/calibrate_page.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "localization/text_template.h"
#include "models/models.h"
#include "pages/printer_scope.h"
#include "platform/clock.h"
#include "platform/smartcard.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "service/chart_print.h"
#include "service/pending_work.h"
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

const MotorButton* FindMotorButton(int buttonId) {
    return std::find_if(std::begin(kMotorButtons), std::end(kMotorButtons),
                        [&](const MotorButton& b) { return b.button == buttonId; });
}

constexpr StationOffsetRow kStations[] = {
    {kContactlessReadButton, kContactlessWriteButton, kContactlessSpin, cmd::kPositionContactlessStation,
     kContactlessMin, kContactlessMax, false},
    {kContactReadButton, kContactWriteButton, kContactSpin, cmd::kPositionContactStation, kContactMin, kContactMax,
     true},
};

// The L, T and S spins the offset buttons set back to 0.
constexpr int kPositionSpins[] = {kLSpin, kTSpin, kSSpin};

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

bool IsValidAdjustment(int value) { return InRange(value, kAdjustMin, kAdjustMax) && value % kAdjustStep == 0; }

// An input the page refused before sending anything.
void RefuseInput(PageOutcome& out) {
    out.refused = true;
    out.result = kErrInvalidParameter;
}

// The page goes no further without a printer attached ("Printer is not connected!" has been
// shown); any other failure to open lets it go on, and its commands then fail one by one.
bool NotConnected(const PrinterScope& printer, PageOutcome& out) {
    if (printer.Connected()) return false;
    out.connected = false;
    out.result = printer.OpenResult();
    return true;
}

// One command on the printer's open connection; ReadValue gives its integer reply (0 when it
// failed).
Result Send(PrinterScope& printer, const Command& command) {
    CHlxCmd* cmd = printer.Fn().Cmd();
    return cmd ? cmd->DoCommand(command) : kErrNoLink;
}

int32_t ReadValue(PrinterScope& printer, const Command& command, Result* result = nullptr) {
    const Result r = Send(printer, command);
    if (result) *result = r;
    return r == kOk ? printer.Fn().Cmd()->GetResponseValue() : 0;
}

int8_t ReadOffsetByte(PrinterScope& printer, bool factory, int channel, Result* result = nullptr) {
    // Only the low byte counts, as a signed value.
    const int32_t value = ReadValue(
        printer, cmd::ReadPosition(factory ? cmd::OffsetCopy::Factory : cmd::OffsetCopy::User, channel), result);
    return static_cast<int8_t>(value & 0xFF);
}

// A station's user offset as the technician knows it: the contact station's reaches beyond a
// byte with bit 7 of the option word.
int ReadStationValue(PrinterScope& printer, const StationOffsetRow& station) {
    const int8_t stored = ReadOffsetByte(printer, false, station.channel);
    if (!station.extended) return stored;
    const uint32_t word = static_cast<uint32_t>(ReadValue(printer, cmd::ReadSettings()));
    return DecodeStationOffset(stored, (word & kOptionExtendedStationOffset) != 0);
}

void WaitWhileBusyEvery(PrinterScope& printer, uint32_t pollMs) {
    Clock& clock = CurrentClock();
    const uint64_t start = clock.Now();
    while (printer.Fn().IsPrinterBusy(1)) {
        if (clock.Now() - start >= kBusyWaitLimitMs) return;
        clock.Sleep(pollMs);
    }
}

}  // namespace

// Only this page and the magnetic-stripe page name their link log after the program
// ("HalvexFixTool_USB_<date>.log"); the other pages keep the link log's default name.
CalibratePage::CalibratePage(PageUi& ui) : PageBase(ui) { m_strLogStem = L"HalvexFixTool"; }

const StationOffsetRow* CalibratePage::StationFor(int buttonId) {
    for (const StationOffsetRow& station : kStations)
        if (station.readButton == buttonId || station.writeButton == buttonId) return &station;
    return nullptr;
}

std::optional<PageOutcome> CalibratePage::OnCommand(int controlId) {
    struct Button {
        int id;
        void (CalibratePage::*run)(int buttonId, PageOutcome& out);
        // Outside the operation controls, so still enabled while a worker runs: refused then.
        bool refusedWhileWorkerRuns;
        // The operation's name in the history; none for one that only reads what it shows.
        const char* operation;
    };
    static constexpr Button kButtons[] = {
        {kRibbonLedButton, &CalibratePage::CalibrateRibbonLed, false, "calibrate.ribbon_led"},
        {kRenewHeadButton, &CalibratePage::RenewPrintHead, false, "calibrate.print_head.renew"},
        {kVoltageDownButton, &CalibratePage::StepHeadVoltage, true, "calibrate.head_voltage.lower"},
        {kVoltageUpButton, &CalibratePage::StepHeadVoltage, true, "calibrate.head_voltage.raise"},
        {kReadMotorsButton, &CalibratePage::RunRibbonMotors, false, nullptr},
        {kCalibrateMotorsButton, &CalibratePage::RunRibbonMotors, false, "calibrate.ribbon_motors.calibrate"},
        {kFineAdjustButton, &CalibratePage::RunRibbonMotors, false, "calibrate.ribbon_motors.adjust"},
        {kApplyOffsetsButton, &CalibratePage::ChangeUserOffsets, false, "calibrate.offsets.apply"},
        {kResetOffsetsButton, &CalibratePage::ChangeUserOffsets, false, "calibrate.offsets.reset"},
        {kReadPositionButton, &CalibratePage::ReadUserOffsets, false, nullptr},
        {kPrintChartButton, &CalibratePage::PrintTestChart, false, "calibrate.test_chart"},
        {kContactCalibrateButton, &CalibratePage::CalibrateContactStation, false, "calibrate.contact_station"},
        {kContactlessReadButton, &CalibratePage::ReadStationOffset, true, nullptr},
        {kContactReadButton, &CalibratePage::ReadStationOffset, true, nullptr},
        {kContactlessWriteButton, &CalibratePage::WriteStationOffset, true, "calibrate.contactless_offset.write"},
        {kContactWriteButton, &CalibratePage::WriteStationOffset, true, "calibrate.contact_offset.write"},
    };
    const Button* button =
        std::find_if(std::begin(kButtons), std::end(kButtons), [&](const Button& b) { return b.id == controlId; });
    if (button == std::end(kButtons)) return std::nullopt;

    PageOutcome out = BeginOutcome();
    if (button->operation) NameOperation(out, button->operation);
    if (button->refusedWhileWorkerRuns && RefuseWhileWorkerRuns()) {
        out.refused = true;
        return FinishOutcome(std::move(out));
    }
    m_bJobStarted = false;
    (this->*button->run)(controlId, out);
    if (!m_bJobStarted) return FinishOutcome(std::move(out));
    // The worker finishes the button's outcome (once, for whatever records it): a worker that
    // has already ended gave it; a running one gives it when it ends.
    return IsWorkerRunning() ? out : WorkerOutcome();
}

void CalibratePage::StartJob(const PageOutcome& button, std::function<void(PageOutcome& out)> job) {
    m_bJobStarted = true;
    PageOutcome start;
    start.firstMessage = button.firstMessage;  // the job's boxes count from its button's
    start.firstOpen = button.firstOpen;
    start.operation = button.operation;
    start.arguments = button.arguments;
    RunOnWorker(std::move(start), std::move(job));
}

bool CalibratePage::PrinterAbsent(PageOutcome& out) {
    PrinterScope printer(*this);
    return NotConnected(printer, out);
}

// --- Steps -----------------------------------------------------------------------------

void CalibratePage::RefuseValue(int low, int high) {
    ShowText(FillTemplate(Tr(L"Please input a value from %d to %d."), {TemplateNumber(low), TemplateNumber(high)}),
             L"Error", MsgButtons::kOk, MsgIcon::kError);
}

void CalibratePage::ShowStationValue(const StationOffsetRow& station, int value) {
    (station.extended ? m_nContactValue : m_nContactlessValue) = value;
    m_ui.SetFieldText(station.spinId, TemplateNumber(value));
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

void CalibratePage::CalibrateRibbonLed(int, PageOutcome& out) {
    m_ResultBlock = {};
    int model = 0;
    {
        PrinterScope printer(*this);
        if (NotConnected(printer, out)) return;
        m_FactoryFn.WaitWhileBusy(1);
        if (printer.Opened()) model = m_FactoryFn.m_nModelSN;
    }
    if (!CheckDoor(true)) {
        out.result = kErrCancelled;
        return;
    }
    // A retransfer printer calibrates its LED with the ribbon in.
    if (!IsRetransferModel(model) && !CheckRibbon(false, kRibbonYmcko)) {
        out.result = kErrCancelled;
        return;
    }
    // The calibration itself takes seconds: the page's worker runs it, the controls disabled.
    StartJob(out, [this](PageOutcome& o) { RibbonLedJob(o); });
}

void CalibratePage::RibbonLedJob(PageOutcome& out) {
    PrinterScope printer(*this, nullptr);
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
            OutputResult(FillTemplate(L"%s = (%d, %d)",
                                      {Tr(L"Ribbon LED value"), TemplateNumber(sensor7), TemplateNumber(sensor8)}),
                         result);
            m_ui.SetFieldText(kRibbonLedValues, TemplateNumber(sensor7) + L", " + TemplateNumber(sensor8));
            out.Set(key::kLedValues, OutcomeValue::List{sensor7, sensor8});
            if (result == kOk) m_FactoryFn.ReadLedDacValues(&m_nLedDac5, &m_nLedDac6);
        }
    }
    m_FactoryFn.SwitchRibbonLedSensor(false);
    out.result = result;
}

// --- Print head -----------------------------------------------------------------------------

void CalibratePage::RenewPrintHead(int, PageOutcome& out) {
    out.arguments = {{"barcode", m_strBarcode}};
    if (!CheckPrintHeadBarcode(m_strBarcode, kBarcodeEdit)) {
        RefuseInput(out);
        return;
    }
    // The head's sensor settles for seconds after the renewal: the page's worker runs it.
    if (PrinterAbsent(out)) return;
    StartJob(out, [this](PageOutcome& o) { RenewPrintHeadJob(o); });
}

void CalibratePage::RenewPrintHeadJob(PageOutcome& out) {
    PrinterScope printer(*this);
    if (NotConnected(printer, out)) return;
    const int dac = DacForResistance(PrintHeadTableForModel(m_FactoryFn.m_nModelSN), m_nTphResistance);
    Result renewal = printer.OpenResult();
    if (printer.Opened()) {
        OutputResult(Tr(L"Write TPH Serial Number"), m_FactoryFn.WriteTphSerialNumber(m_szTphCode));
        m_FactoryFn.WriteDacValue(dac);
        renewal = m_FactoryFn.ReadHeadSensorAfterRenew();
        out.Set(key::kDac, dac);
        out.Set("dac_after", dac, ValueShow::kRecordOnly);
    }
    printer.Close();
    OutputResult(Tr(L"Write DAC Value"), renewal);
    if (renewal == kOk) ShowMessage(L"Apply new print head OK.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    else ShowMessage(L"Apply new print head fail.", L"Error", MsgButtons::kOk, MsgIcon::kError);
    out.result = renewal;
}

void CalibratePage::StepHeadVoltage(int buttonId, PageOutcome& out) {
    // "-" raises the DAC value, which lowers the voltage.
    const int step = buttonId == kVoltageDownButton ? kVoltageDacStep : -kVoltageDacStep;
    PrinterScope printer(*this);
    if (NotConnected(printer, out)) return;
    m_ui.EnableControls(false);
    int32_t newDac = 0, oldDac = 0;
    Result result = printer.OpenResult();
    if (printer.Opened()) result = m_FactoryFn.StepPrintHeadDac(step, &newDac, &oldDac);
    const int model = m_FactoryFn.m_nModelSN;
    printer.Close();
    OutputResult(Tr(L"Write DAC Value"), result);
    if (result == kOk)
        ShowMessage(L"Apply new print head voltage OK.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    else ShowMessage(L"Apply new print head voltage fail.", L"Error", MsgButtons::kOk, MsgIcon::kError);
    // The step never leaves the table: StepPrintHeadDac keeps the DAC within 0 to 255, so a
    // step beyond either end writes the end value, and the voltage shown is that row's.
    // Shown whatever the step's result was.
    const std::wstring voltage = ToWide(Format("%.3fv", VoltageForDac(PrintHeadTableForModel(model), newDac)));
    out.Set(key::kDac, newDac);
    out.Set(key::kVoltage, voltage);
    if (oldDac != newDac) {
        // What the step changed, for the history: the DAC and the voltage before and after.
        const PrintHeadTable& table = PrintHeadTableForModel(model);
        out.Set("dac_before", oldDac, ValueShow::kRecordOnly);
        out.Set("dac_after", newDac, ValueShow::kRecordOnly);
        out.Set("voltage_before", VoltageForDac(table, oldDac), ValueShow::kRecordOnly);
        out.Set("voltage_after", VoltageForDac(table, newDac), ValueShow::kRecordOnly);
    }
    m_ui.SetFieldText(kVoltageText, voltage);
    m_ui.EnableControls(true);
    out.result = result;
}

// --- Ribbon motors --------------------------------------------------------------------------

void CalibratePage::RunRibbonMotors(int buttonId, PageOutcome& out) {
    const MotorButton* button = FindMotorButton(buttonId);
    if (button->action == MotorAction::kFineAdjust &&
        (!IsValidAdjustment(m_nTakeAdjust) || !IsValidAdjustment(m_nSupplyAdjust))) {
        ShowText(FillTemplate(Tr(L"Please input a multiple of %d from %d to %d."),
                              {TemplateNumber(kAdjustStep), TemplateNumber(kAdjustMin), TemplateNumber(kAdjustMax)}),
                 L"Error", MsgButtons::kOk, MsgIcon::kError);
        RefuseInput(out);
        return;
    }
    if (button->action == MotorAction::kFineAdjust)
        out.arguments = {{"take", m_nTakeAdjust}, {"supply", m_nSupplyAdjust}};
    m_ResultBlock = {};
    // The motors run and the printer stays busy meanwhile: the page's worker waits for it.
    if (PrinterAbsent(out)) return;
    StartJob(out, [this, buttonId](PageOutcome& o) { RibbonMotorsJob(buttonId, o); });
}

void CalibratePage::RibbonMotorsJob(int buttonId, PageOutcome& out) {
    const MotorButton& button = *FindMotorButton(buttonId);
    PrinterScope printer(*this);
    if (NotConnected(printer, out)) return;
    m_FactoryFn.WaitWhileBusy(1);
    Result action = kOk;
    if (button.action == MotorAction::kCalibrate) action = m_FactoryFn.CalibrateRibbonMotors(0);
    if (button.action == MotorAction::kFineAdjust)
        action = m_FactoryFn.FineAdjustRibbonMotors(m_nTakeAdjust, m_nSupplyAdjust);
    RibbonMotorValues values;
    const Result read = m_FactoryFn.ReadRibbonMotorValues(&values);
    printer.Close();
    const std::wstring text = MotorValuesText(values);
    out.SetOwnLines(key::kMotorText, text);
    m_ui.SetFieldText(button.field, text);
    out.result = !printer.Opened() ? printer.OpenResult() : action != kOk ? action : read;
}

void CalibratePage::OnSliderMoved() {
    m_nTakeAdjust = m_nTakeSlider * kAdjustStep;
    m_nSupplyAdjust = m_nSupplySlider * kAdjustStep;
    m_ui.SetFieldText(kTakeAdjustEdit, TemplateNumber(m_nTakeAdjust));
    m_ui.SetFieldText(kSupplyAdjustEdit, TemplateNumber(m_nSupplyAdjust));
}

// --- Print position offsets -------------------------------------------------------------------

namespace {

// The user offsets 1 to 3; false with the first failure when one could not be read.
bool ReadPositionOffsets(PrinterScope& printer, std::array<int, 3>& offsets, Result* failure) {
    for (int position = 1; position <= 3; ++position) {
        offsets[position - 1] = ReadOffsetByte(printer, false, position, failure);
        if (*failure != kOk) return false;
    }
    return true;
}

}  // namespace

void CalibratePage::ChangeUserOffsets(int buttonId, PageOutcome& out) {
    const bool reset = buttonId == kResetOffsetsButton;
    if (!reset) out.arguments = {{"l", m_nL}, {"t", m_nT}, {"s", m_nS}};
    if (!reset) {
        for (int change : {m_nL, m_nT, m_nS}) {
            if (!InRange(change, kPositionChangeMin, kPositionChangeMax)) {
                RefuseValue(kPositionChangeMin, kPositionChangeMax);
                RefuseInput(out);
                return;
            }
        }
    }
    {
        PrinterScope printer(*this);
        if (NotConnected(printer, out)) return;
        if (!reset && m_nL == 0 && m_nT == 0 && m_nS == 0) {
            // Nothing to add: nothing is sent, and the technician learns that nothing changed
            // rather than "Apply OK.".
            printer.Close();
            out.resultText = Tr(L"L, T and S are all 0: nothing to apply.");
            ShowText(out.resultText, L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
            return;
        }
        m_FactoryFn.WaitWhileBusy(1);
        using cmd::OffsetCopy;
        std::array<int, 3> offsets = {0, 0, 0};
        if (!reset) {
            // L, T and S are added to what the printer holds: without it read, nothing is written.
            Result read = kOk;
            if (!ReadPositionOffsets(printer, offsets, &read)) {
                printer.Close();
                ShowText(m_FactoryFn.GetAlertText(read), L"Error", MsgButtons::kOk, MsgIcon::kError);
                out.result = read;
                return;
            }
            // The second offset moves with L as well as T.
            const std::array<int, 3> sums = {offsets[0] + m_nL, offsets[1] + m_nT + m_nL, offsets[2] + m_nS};
            for (size_t i = 0; i < sums.size(); ++i) {
                if (InRange(sums[i], kStoredOffsetMin, kStoredOffsetMax)) continue;
                // The printer would keep only the low byte: 120 + 15 would read back as -121.
                printer.Close();
                out.resultText =
                    FillTemplate(Tr(L"Offset %d would become %d, outside its range %d to %d. Nothing was written."),
                                 {TemplateNumber(static_cast<long long>(i + 1)), TemplateNumber(sums[i]),
                                  TemplateNumber(kStoredOffsetMin), TemplateNumber(kStoredOffsetMax)});
                ShowText(out.resultText, L"Error", MsgButtons::kOk, MsgIcon::kError);
                RefuseInput(out);
                out.Set(key::kOffsets, OutcomeValue::List{offsets[0], offsets[1], offsets[2]});
                return;
            }
            // The user offsets 1 to 3 as they were and as written, for the history.
            out.Set("offsets_before", OutcomeValue::List{offsets[0], offsets[1], offsets[2]}, ValueShow::kRecordOnly);
            offsets = sums;
        }
        for (int position = 1; position <= 3; ++position)
            Send(printer, cmd::WritePosition(OffsetCopy::User, position, offsets[position - 1]));
        out.Set(key::kOffsets, OutcomeValue::List{offsets[0], offsets[1], offsets[2]});
        out.Set("offsets_after", OutcomeValue::List{offsets[0], offsets[1], offsets[2]}, ValueShow::kRecordOnly);
    }
    ShowMessage(L"Apply OK.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    // L, T and S are changes relative to the printer's offsets: once applied they are 0 again.
    m_nL = m_nT = m_nS = 0;
    for (int spin : kPositionSpins) m_ui.SetFieldText(spin, L"0");
}

void CalibratePage::ReadUserOffsets(int, PageOutcome& out) {
    PrinterScope printer(*this);
    if (NotConnected(printer, out)) return;
    std::array<int, 3> offsets = {0, 0, 0};
    Result read = kOk;
    if (ReadPositionOffsets(printer, offsets, &read))
        out.Set(key::kOffsets, OutcomeValue::List{offsets[0], offsets[1], offsets[2]});
    out.result = read;
}

// --- Test chart -------------------------------------------------------------------------------

void CalibratePage::PrintTestChart(int, PageOutcome& out) {
    PrinterScope printer(*this);
    if (NotConnected(printer, out)) return;
    const uint32_t status = m_FactoryFn.GetDeviceStatus(true);
    if (status != 0) {
        ShowText(m_FactoryFn.GetAlertText(status), L"Error", MsgButtons::kOk, MsgIcon::kError);
        out.result = status;
        return;
    }
    m_FactoryFn.WaitWhileBusy(1);
    m_nJobModel = m_FactoryFn.m_nModelSN;
    printer.Close();
    StartJob(out, [this](PageOutcome& o) { PrintPositionChart(o); });
}

void CalibratePage::PrintPositionChart(PageOutcome& out) {
    const bool rewrite = m_nJobModel == model::kQ51R || m_nJobModel == model::kQ56R;
    if (!CheckDoor(true) || StopRequested() || !CheckRibbon(true, rewrite ? kRibbonNone : kRibbonYmcko) ||
        StopRequested() || !CheckCard(true, kCardWhite) || StopRequested()) {
        out.result = kErrCancelled;
        return;
    }
    const ChartJob job = ChartJobForModel(m_nJobModel);
    PrinterScope printer(*this);
    if (NotConnected(printer, out)) return;
    const Result result = m_FactoryFn.DoPrintChart2(job);
    if (result != kOk) ShowText(m_FactoryFn.GetAlertText(result), L"Error", MsgButtons::kOk, MsgIcon::kError);
    out.result = result;
}

// --- Contact station calibration ---------------------------------------------------------------

void CalibratePage::CalibrateContactStation(int, PageOutcome& out) {
    out.arguments = {{"card_type", kCardTypeNames[std::clamp(m_nCardType, 0, 2)]},
                     {"scan_start", m_nScanStart},
                     {"scan_end", m_nScanEnd}};
    m_ui.SetProgress(0, m_nScanEnd - m_nScanStart);
    PrinterScope printer(*this);
    if (NotConnected(printer, out)) return;
    // A calibration that reached the printer always lists its answers, none before the scan.
    out.Set(key::kAnswers, OutcomeValue::List{});
    const uint32_t status = m_FactoryFn.GetDeviceStatus(false);
    if (status != 0) {
        ShowText(m_FactoryFn.GetAlertText(status), L"Error", MsgButtons::kOk, MsgIcon::kError);
        out.result = status;
        return;
    }
    constexpr uint8_t kContactModule = 0x10;
    uint8_t modules = 0;
    Result query = kOk;
    if (!m_FactoryFn.ReadModuleFlags(&modules, &query)) {
        // The printer did not say which modules it has: that is what the technician learns,
        // not that a module is missing.
        ShowText(m_FactoryFn.GetAlertText(query), L"Error", MsgButtons::kOk, MsgIcon::kError);
        out.result = query;
        return;
    }
    if (!(modules & kContactModule)) {
        ShowMessage(L"Please install smart card module.", L"Error", MsgButtons::kOk, MsgIcon::kError);
        out.result = kErrNotSupported;
        out.resultText = Tr(L"Please install smart card module.");
        return;
    }
    m_FactoryFn.WaitWhileBusy(1);
    printer.Close();
    StartJob(out, [this](PageOutcome& o) { CalibrateContactPosition(o); });
}

bool CalibratePage::MoveToContactPosition(int p) {
    PrinterScope printer(*this);
    if (!printer.Connected()) return false;
    Send(printer, cmd::WritePosition(cmd::OffsetCopy::User, cmd::kPositionContactStation, p));
    CurrentClock().Sleep(kContactSettleMs);
    Send(printer, cmd::MoveCard(cmd::kCardToContactStation));
    WaitWhileBusyEvery(printer, kContactPollMs);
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
        OutputResult(FillTemplate(Tr(L"dc_cpureset() return = %d"), {TemplateNumber(reset)}), kOk);
        reader.Exit(handle);
        return reset == 0;
    }
    if (cardType != kCard4442 && cardType != kCard4428) return false;
    const SmartCardHandle handle = reader.Init(kReaderPort, kReaderBaud);
    OutputResult(FillTemplate(Tr(L"dc_init() return hDev = %d"), {TemplateNumber(handle)}), kOk);
    if (handle == 0) {
        readerFail();
        return false;
    }
    const bool is4442 = cardType == kCard4442;
    const int16_t check = is4442 ? reader.Check4442(handle) : reader.Check4428(handle);
    OutputResult(FillTemplate(Tr(is4442 ? L"dc_Check_4442() return = %d" : L"dc_Check_4428() return = %d"),
                              {TemplateNumber(check)}),
                 kOk);
    const int16_t exit = reader.Exit(handle);
    OutputResult(FillTemplate(Tr(L"dc_exit() return = %d"), {TemplateNumber(exit)}), kOk);
    return check == 0;
}

void CalibratePage::CalibrateContactPosition(PageOutcome& out) {
    using cmd::OffsetCopy;
    constexpr int kChannel = cmd::kPositionContactStation;
    const int steps = m_nScanEnd - m_nScanStart;
    uint32_t savedWord = 0;
    int8_t savedUser = 0, factory = 0;
    // What the calibration changes and puts back is in the journal before each change, so a
    // run that is killed on the way is finished by the next one.
    std::optional<PendingJournal> journal;
    {
        PrinterScope printer(*this);
        if (NotConnected(printer, out)) return;
        journal.emplace(m_FactoryFn, "contact calibration");
        out.Set(key::kAnswers, OutcomeValue::List{});
        // The scan writes plain one-byte offsets: the extended range is switched off first.
        // The new factory offset is the old one plus the centre, and a calibration that finds
        // nothing puts the saved values back: without them read, nothing is changed at all.
        Result wordRead = kOk, userRead = kOk, factoryRead = kOk;
        savedWord = static_cast<uint32_t>(ReadValue(printer, cmd::ReadSettings(), &wordRead));
        const bool extended = wordRead == kOk && (savedWord & kOptionExtendedStationOffset);
        if (extended) {
            journal->Work().optionWord = savedWord;
            journal->Write();
            Send(printer, cmd::WriteSettings(savedWord & ~kOptionExtendedStationOffset));
        }
        savedUser = ReadOffsetByte(printer, false, kChannel, &userRead);
        factory = ReadOffsetByte(printer, true, kChannel, &factoryRead);
        const Result unread = FirstFailure({wordRead, userRead, factoryRead});
        if (unread != kOk) {
            if (!extended || Send(printer, cmd::WriteSettings(savedWord)) == kOk) journal->Finish();
            printer.Close();
            m_ui.SetProgress(steps, steps);
            ShowMessage(L"Calibrate fail.", L"Error", MsgButtons::kOk, MsgIcon::kError);
            out.result = unread;
            out.resultText = Tr(L"Calibrate fail.");
            return;
        }
        // The scan moves the user offset; the end writes the factory offset.
        journal->Work().offsets = {{false, kChannel, savedUser}, {true, kChannel, factory}};
        journal->Write();
    }

    std::vector<int> answers;
    int done = 0;
    bool stopped = false;
    bool lost = false;  // the printer could not be opened at a position
    for (int p = m_nScanStart; p <= m_nScanEnd; p += kScanStep) {
        if (StopRequested()) {
            stopped = true;
            break;
        }
        OutputResult(FillTemplate(L"[%d] -----", {TemplateNumber(p)}), kOk);
        m_bCardAnswered = false;
        if (!MoveToContactPosition(p)) {
            lost = true;
            break;
        }
        m_bCardAnswered = ProbeContactCard(m_nCardType);
        if (m_bCardAnswered) answers.push_back(p);
        m_ui.SetProgress(++done, steps);
        if (!m_bCardAnswered && answers.size() >= 2) break;
    }
    m_ui.SetProgress(steps, steps);
    out.Set(key::kAnswers, OutcomeValue::ListOf(answers));

    // Releases the card; nothing is sent when the printer cannot be opened.
    {
        PrinterScope printer(*this, nullptr);
        if (printer.Opened()) {
            Send(printer, cmd::MoveCard(cmd::kCardEject));
            WaitWhileBusyEvery(printer, kContactPollMs);
        }
    }

    // A scan the lost printer broke off has no centre: its answers are only a part of the
    // window. A centre the printer did not store is no calibration either.
    bool found = !answers.empty() && !stopped && !lost;
    Result failure = lost ? kErrDeviceNotConnected : kErrGenFailure;
    {
        PrinterScope printer(*this, nullptr);
        Result settled = kOk;  // the printer took what the calibration leaves it with
        if (found) {
            const int centre = (answers.front() + answers.back()) / 2;  // truncates toward zero
            Result stored = Send(printer, cmd::WritePosition(OffsetCopy::Factory, kChannel, factory + centre));
            if (stored == kOk) stored = Send(printer, cmd::WritePosition(OffsetCopy::User, kChannel, 0));
            if (stored == kOk) {
                out.Set(key::kCentre, centre);
                // The station's offset box shows what the printer now holds (the centre went
                // into the factory offset; the user offset is 0 again).
                const StationOffsetRow& contact = *StationFor(kContactReadButton);
                ShowStationValue(contact, ReadStationValue(printer, contact));
                // The contact station's factory offset before and after (the user offset goes to 0).
                out.Set("factory_offset_before", factory, ValueShow::kRecordOnly);
                out.Set("factory_offset_after", static_cast<int8_t>((factory + centre) & 0xFF), ValueShow::kRecordOnly);
            } else {
                found = false;
                failure = stored;
            }
            settled = stored;
        } else {
            settled = Send(printer, cmd::WritePosition(OffsetCopy::User, kChannel, savedUser));
            // The saved byte only means the old offset together with the option word it was
            // stored under: the word goes back as it was, so a calibration that found nothing
            // leaves the station where it was (an extended 200 would otherwise read back as 73).
            if (savedWord & kOptionExtendedStationOffset)
                settled = FirstFailure({settled, Send(printer, cmd::WriteSettings(savedWord))});
        }
        // Settings the printer did not take stay in the journal for the next run to put back.
        if (settled == kOk) journal->Finish();
    }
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

void CalibratePage::ReadStationOffset(int buttonId, PageOutcome& out) {
    const StationOffsetRow& station = *StationFor(buttonId);
    int value = 0;
    {
        PrinterScope printer(*this);
        if (NotConnected(printer, out)) return;
        value = ReadStationValue(printer, station);
    }
    ShowStationValue(station, value);
    m_stationRead[station.extended] = value;
    out.Set(key::kOffset, value);
}

void CalibratePage::WriteStationOffset(int buttonId, PageOutcome& out) {
    const StationOffsetRow& station = *StationFor(buttonId);
    const int value = station.extended ? m_nContactValue : m_nContactlessValue;
    out.arguments = {{"value", value}};
    if (!InRange(value, station.low, station.high)) {
        RefuseValue(station.low, station.high);
        RefuseInput(out);
        return;
    }
    {
        PrinterScope printer(*this);
        if (NotConnected(printer, out)) return;
        if (station.extended) {
            Result read = kOk;
            uint32_t word = static_cast<uint32_t>(ReadValue(printer, cmd::ReadSettings(), &read));
            if (read != kOk) {
                // Without the option word the stored byte could not be told apart, and writing
                // a word built from nothing would wipe the printer's other options.
                printer.Close();
                ShowText(m_FactoryFn.GetAlertText(read), L"Error", MsgButtons::kOk, MsgIcon::kError);
                out.result = read;
                return;
            }
            const StoredStationOffset stored = EncodeStationOffset(value);
            const bool extended = (word & kOptionExtendedStationOffset) != 0;
            if (stored.bExtended != extended) {
                word = stored.bExtended ? word | kOptionExtendedStationOffset : word & ~kOptionExtendedStationOffset;
                Send(printer, cmd::WriteSettings(word));
            }
            Send(printer, cmd::WritePosition(cmd::OffsetCopy::User, station.channel, stored.byValue));
        } else {
            Send(printer, cmd::WritePosition(cmd::OffsetCopy::User, station.channel, value));
        }
    }
    ShowMessage(L"Apply OK.", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    out.Set(key::kOffset, value);
    // The offset before is the one the page last read from the printer, when it read one.
    if (std::optional<int>& before = m_stationRead[station.extended])
        out.Set("offset_before", *before, ValueShow::kRecordOnly);
    out.Set("offset_after", value, ValueShow::kRecordOnly);
    m_stationRead[station.extended] = value;
}

void CalibratePage::OnFirstShow() {
    m_bFirstShown = true;
    // The hidden read buttons' operations, as the window has always run them.
    OnCommand(kContactlessReadButton);
    OnCommand(kContactReadButton);
}

}  // namespace halvex
