/*
 * Turns a button id or a typed name into a table row, and that row into a printer command or
 * reading whose result comes back as a PageOutcome. The lookups return pointers into constant
 * tables, so the handlers that use them refuse an unknown id before they touch the printer. Sensor
 * and ADC readings share ReadNumber, and the plain and adjusting film motor reads share
 * ReadFilmValues; both close the printer before they fill a box. State between calls is small:
 * OnSliderStep stores the adjustments that OnFineAdjust later checks and sends, and m_nAdcIndex
 * selects the row OnReadAdc reads.
 */
#include "pages/retransfer.h"

#include <algorithm>

#include "models/models.h"
#include "pages/printer_scope.h"
#include "platform/text.h"
#include "protocol/hlx_cmd.h"

namespace halvex {

// Button id less 5982 is the sensor.
const std::array<RetransferSensorButton, 11> kRetransferSensorButtons = {{
    {6011, L"path sm sensor", 29},
    {6012, L"path sm card-in sensor", 30},
    {6013, L"mag sensor 1", 31},
    {6014, L"mag sensor 2", 32},
    {6015, L"flat cam sensor 1", 33},
    {6016, L"flat cam sensor 2", 34},
    {6017, L"heater cam sensor 1", 35},
    {6018, L"heater cam sensor 2", 36},
    {6019, L"film sensor 1", 37},
    {6020, L"film sensor 2", 38},
    {6021, L"cover sensor 2", 39},
}};

// The five ids of a direction run 6033 (backwards), 6038 (stop), 6043 (forwards) onwards; the
// place within the five is the motor.
const std::array<RetransferMotor, 5> kRetransferMotors = {{
    {6002, L"Move Supply Film Motor:", cmd::Motor::FilmSupply, "film-supply", {6033, 6038, 6043}},
    {6003, L"Move Take Film Motor:", cmd::Motor::FilmTake, "film-take", {6034, 6039, 6044}},
    {6006, L"Move Flat Cam Motor:", cmd::Motor::FlatCam, "flat-cam", {6037, 6042, 6047}},
    {6004, L"Move Feeder Stepping Motor:", cmd::Motor::FeederStepper, "feeder", {6035, 6040, 6045}},
    {6005, L"Move Heater Cam Motor:", cmd::Motor::HeaterCam, "heater-cam", {6036, 6041, 6046}},
}};

// The ids here are the groupId values used in kRetransferPositions, so a position row belongs to
// the group with the same id; changing one table means changing the other.
const std::array<ControlGroup, 2> kRetransferCamGroups = {{
    {6007, L"Move Heat CAM Motor Act:"},
    {6008, L"Move Flat CAM Motor Act:"},
}};

// Position numbers start again at 1 for each cam, so a number identifies a row only together with
// its cam: position 2 is button 6049 on the heat cam and 6051 on the flat cam.
const std::array<RetransferPosition, 7> kRetransferPositions = {{
    {6007, 6048, L"Initial position", Cam::Heat, 1},
    {6007, 6049, L"Initial to Heat position", Cam::Heat, 2},
    {6008, 6050, L"Initial position", Cam::Flat, 1},
    {6008, 6051, L"Initial to Flat position", Cam::Flat, 2},
    {6008, 6052, L"Flat to Initial position", Cam::Flat, 3},
    {6008, 6053, L"Initial to Free position", Cam::Flat, 4},
    {6008, 6054, L"Free to Initial position", Cam::Flat, 5},
}};

// The row order matters, because m_nAdcIndex and the result of FindAdcChannel are indexes into
// this table. An item without a suffix has 0 as its second argument; "#3-1" stands at index 4 and
// reads with 3 and 1.
const std::array<AdcChannel, 11> kAdcChannels = {{
    {L"#1", 1, 0},
    {L"#2-0", 2, 0},
    {L"#2-1", 2, 1},
    {L"#3-0", 3, 0},
    {L"#3-1", 3, 1},
    {L"#4", 4, 0},
    {L"#5", 5, 0},
    {L"#6", 6, 0},
    {L"#7-0", 7, 0},
    {L"#7-1", 7, 1},
    {L"#8", 8, 0},
}};

bool IsValidFilmAdjustment(int adjustment) {
    // The remainder test works for both signs, since C++ gives a negative remainder for a negative
    // value: -15 leaves 0 and passes, -12 leaves -2 and is refused. Zero passes too.
    return adjustment >= kFilmSliderMin * kFilmAdjustStep && adjustment <= kFilmSliderMax * kFilmAdjustStep &&
           adjustment % kFilmAdjustStep == 0;
}

const RetransferSensorButton* FindRetransferSensorButton(int buttonId) {
    auto it = std::find_if(kRetransferSensorButtons.begin(), kRetransferSensorButtons.end(),
                           [&](const RetransferSensorButton& b) { return b.buttonId == buttonId; });
    // The pointer refers to a row of the constant table, so it stays valid after the call and the
    // caller does not own it.
    return it == kRetransferSensorButtons.end() ? nullptr : &*it;
}

// Searches the motors and, within each, the three directions. 6042 is the second id of the flat
// cam row, so it gives that motor with kMotorDirections[1]. Both outputs are left untouched when
// nothing matches, so the caller must test the result before using them.
bool FindRetransferMotorButton(int buttonId, const RetransferMotor** motor, const MotorDirection** direction) {
    for (const RetransferMotor& m : kRetransferMotors)
        for (size_t d = 0; d < kMotorDirections.size(); ++d)
            if (m.buttonIds[d] == buttonId) {
                *motor = &m;
                *direction = &kMotorDirections[d];
                return true;
            }
    return false;
}

const RetransferMotor* FindRetransferMotor(const std::string& cliName) {
    // The std::string on the left makes this a comparison of characters, not of pointers; it is
    // exact, including case.
    auto it = std::find_if(kRetransferMotors.begin(), kRetransferMotors.end(),
                           [&](const RetransferMotor& m) { return cliName == m.cliName; });
    return it == kRetransferMotors.end() ? nullptr : &*it;
}

const RetransferPosition* FindRetransferPosition(int buttonId) {
    auto it = std::find_if(kRetransferPositions.begin(), kRetransferPositions.end(),
                           [&](const RetransferPosition& p) { return p.buttonId == buttonId; });
    return it == kRetransferPositions.end() ? nullptr : &*it;
}

const RetransferPosition* FindRetransferPosition(Cam cam, int position) {
    auto it = std::find_if(kRetransferPositions.begin(), kRetransferPositions.end(),
                           [&](const RetransferPosition& p) { return p.cam == cam && p.position == position; });
    return it == kRetransferPositions.end() ? nullptr : &*it;
}

int FindAdcChannel(const std::string& item) {
    const std::wstring wide = Utf8ToWide(item);
    // The whole item text must match: "#7-1" gives 9, while "#7" alone gives -1.
    for (size_t i = 0; i < kAdcChannels.size(); ++i)
        if (wide == kAdcChannels[i].item) return static_cast<int>(i);
    return -1;
}

// Gives two lines separated by CR LF, the take value first and the supply values after it. The
// labels come from the caller, already translated; a dTake of 1.5 with the label "Take :" reads
// "Take : 1.50".
std::wstring FilmMotorText(const FilmMotorValues& v, const std::wstring& takeLabel, const std::wstring& supplyLabel) {
    // Items 4 and 7 of the supply side are read but not shown.
    return takeLabel + Utf8ToWide(Format(" %.2f\r\n", v.dTake)) + supplyLabel +
           Utf8ToWide(Format(" %d, %d, (%d), %.2f, %d, (%d)", v.nSupply2, v.nSupply3, v.nSupply5, v.dSupply, v.nSupply6,
                             v.nSupply8));
}

PageOutcome RetransferPage::OnShowPage() {
    PageOutcome out = BeginOutcome();
    PrinterScope printer(*this, nullptr);
    // The model has to be taken while the printer is open; 0 stands for a printer that did not
    // open.
    const int model = printer.Opened() ? m_FactoryFn.m_nModelSN : 0;
    printer.Close();
    const bool enabled = IsRetransferModel(model);
    // Set before the connection check below, because that check can return early and the controls
    // must already match the model by then.
    m_ui.EnableControls(enabled);
    if (printer.RefuseNotConnected(out)) return FinishOutcome(std::move(out));
    if (!enabled) {
        out.result = kErrNotSupported;
        out.resultText = Tr(L"The printer is not a retransfer printer.");
    }
    out.Set("model", model);
    return FinishOutcome(std::move(out));
}

// The caller supplies only the read itself; opening, waiting, closing and reporting are the same
// for a sensor and an ADC channel. When the printer is not connected the method returns before the
// box is written, so the box keeps its earlier text.
PageOutcome RetransferPage::ReadNumber(const std::function<Result(int32_t*)>& read, int boxId, std::string operation,
                                       OutcomeValue::Record arguments) {
    PageOutcome out = BeginOutcome();
    NameOperation(out, std::move(operation), std::move(arguments));
    PrinterScope printer(*this);
    if (printer.RefuseNotConnected(out)) return FinishOutcome(std::move(out));
    // The first failure is kept: an open error or a failed wait becomes the result, and read is
    // then not called.
    out.result = printer.Opened() ? m_FactoryFn.WaitWhileBusy() : printer.OpenResult();
    int32_t value = 0;
    if (out.result == kOk) out.result = read(&value);
    // A failed read may already have stored something in value, so it is cleared before it reaches
    // the box and the outcome.
    if (out.result != kOk) value = 0;
    printer.Close();
    if (boxId) m_ui.SetFieldText(boxId, std::to_wstring(value));
    out.Set("value", value);
    return FinishOutcome(std::move(out));
}

PageOutcome RetransferPage::OnSensorButton(int buttonId) {
    const RetransferSensorButton* button = FindRetransferSensorButton(buttonId);
    if (!button) return NoSuchButton();
    // Button 6011 reads sensor 29 into box 6022, and 6021 reads sensor 39 into box 6032, just
    // below the first motor button, 6033.
    return ReadSensor(button->sensor, button->buttonId + kRetransferSensorBoxOffset);
}

PageOutcome RetransferPage::ReadSensor(int sensor, int boxId) {
    return ReadNumber([&](int32_t* value) { return m_FactoryFn.ReadSensorValue(sensor, value); }, boxId,
                      "retransfer.sensor", {{"sensor", sensor}});
}

PageOutcome RetransferPage::OnMotorButton(int buttonId) {
    const RetransferMotor* motor = nullptr;
    const MotorDirection* direction = nullptr;
    if (!FindRetransferMotorButton(buttonId, &motor, &direction)) return NoSuchButton();
    return SendDirect(
        cmd::DriveMotor(motor->motor, direction->action), "retransfer.motor",
        {{"motor", OutcomeValue::Utf8(motor->cliName)}, {"direction", OutcomeValue::Utf8(direction->word)}});
}

PageOutcome RetransferPage::OnPositionButton(int buttonId) {
    const RetransferPosition* position = FindRetransferPosition(buttonId);
    if (!position) return NoSuchButton();
    // The cam chooses the command and the row gives its argument: button 6052 sends flat cam
    // position 3.
    return SendDirect(position->cam == Cam::Heat ? cmd::HeatCamPosition(position->position)
                                                 : cmd::FlatCamPosition(position->position),
                      "retransfer.position",
                      {{"cam", position->cam == Cam::Heat ? L"heat" : L"flat"}, {"position", position->position}});
}

PageOutcome RetransferPage::OnReadAdc() {
    // Checked before the cast to size_t, which would turn -1, the "not found" result of
    // FindAdcChannel, into a huge index.
    if (m_nAdcIndex < 0 || m_nAdcIndex >= static_cast<int>(kAdcChannels.size())) {
        PageOutcome out = BeginOutcome();
        ShowMessage(L"Unknown ADC channel.", L"Error", MsgButtons::kOk, MsgIcon::kError);
        out.result = kErrInvalidParameter;
        return FinishOutcome(std::move(out));
    }
    const AdcChannel& channel = kAdcChannels[static_cast<size_t>(m_nAdcIndex)];
    // Captures channel by reference, which is sound because ReadNumber runs it before this method
    // returns. The response value is fetched only after the command succeeded.
    auto read = [&](int32_t* value) {
        const Result result = m_FactoryFn.Cmd()->DoCommand(cmd::ReadAdc(channel.channel, channel.second));
        if (result == kOk) *value = m_FactoryFn.Cmd()->GetResponseValue();
        return result;
    };
    return ReadNumber(read, retransfer_id::kAdcBox, "retransfer.adc", {{"channel", channel.item}});
}

PageOutcome RetransferPage::ReadFilmValues(bool adjust, int boxId) {
    PageOutcome out = BeginOutcome();
    // Only the adjustment changes the printer; a read of the values is kept in no history.
    if (adjust)
        NameOperation(out, "retransfer.film_motor.adjust",
                      {{"print", m_nPrintAdjust}, {"retransfer", m_nRetransferAdjust}});
    PrinterScope printer(*this);
    if (printer.RefuseNotConnected(out)) return FinishOutcome(std::move(out));
    // Comes after the connection check so that its early return cannot leave the page disabled;
    // from here on the code runs through to the call that enables the controls again.
    m_ui.EnableControls(false);
    const Result wait = printer.Opened() ? m_FactoryFn.WaitWhileBusy() : printer.OpenResult();
    // The print adjustment goes to the "l" key, the retransfer adjustment to "g"; the values
    // are read afterwards even when the printer refused an adjustment.
    const Result adjusted =
        adjust && wait == kOk ? m_FactoryFn.FineAdjustFilmMotor(m_nPrintAdjust, 0, m_nRetransferAdjust, 0) : wait;
    FilmMotorValues values;
    const Result read = wait == kOk ? m_FactoryFn.ReadFilmMotorValues(&values) : wait;
    printer.Close();
    // A refused adjustment outranks a successful read: the box then shows the values read, while
    // the outcome still reports the refusal. Without an adjustment, adjusted equals wait, so a
    // failed wait is reported either way.
    out.result = adjusted != kOk ? adjusted : read;
    const std::wstring text = FilmMotorText(values, Tr(L"Take :"), Tr(L"Supply :"));
    m_ui.SetFieldText(boxId, text);
    m_ui.EnableControls(true);
    out.SetOwnLines("text", text);
    return FinishOutcome(std::move(out));
}

PageOutcome RetransferPage::OnReadValues() { return ReadFilmValues(false, retransfer_id::kValuesBox); }

PageOutcome RetransferPage::OnFineAdjust() {
    // Both values are checked before anything is sent, so a bad retransfer adjustment also holds
    // back a valid print adjustment. The members are public and can be set without the sliders, so
    // the check cannot rely on the slider range.
    if (!IsValidFilmAdjustment(m_nPrintAdjust) || !IsValidFilmAdjustment(m_nRetransferAdjust)) {
        PageOutcome out = BeginOutcome();
        ShowMessage(L"The adjustment must be a multiple of 5 from -30 to 30.", L"Error", MsgButtons::kOk,
                    MsgIcon::kError);
        out.result = kErrInvalidParameter;
        return FinishOutcome(std::move(out));
    }
    return ReadFilmValues(true, retransfer_id::kAdjustedValuesBox);
}

// Only stores and displays; the printer gets the value when OnFineAdjust runs. Step -4 on the
// print slider stores -20 in m_nPrintAdjust and shows it. The step is not limited here, and
// another slider id changes nothing.
void RetransferPage::OnSliderStep(int sliderId, int step) {
    const int adjustment = step * kFilmAdjustStep;
    if (sliderId == retransfer_id::kPrintSlider) {
        m_nPrintStep = step;
        m_nPrintAdjust = adjustment;
        m_ui.SetFieldText(retransfer_id::kPrintAdjustBox, std::to_wstring(adjustment));
    } else if (sliderId == retransfer_id::kRetransferSlider) {
        m_nRetransferStep = step;
        m_nRetransferAdjust = adjustment;
        m_ui.SetFieldText(retransfer_id::kRetransferAdjustBox, std::to_wstring(adjustment));
    }
}

}  // namespace halvex
