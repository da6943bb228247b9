/*
 * Drives the sensor, motor, fan, lamp, temperature and encoder controls from constant tables. A
 * button id, or a pair of command-line words, is looked up to a table row, and the row supplies
 * the sensor number or the command to carry out. Sensor numbers go to ReadSensor, commands
 * answered with text go to ReadTextInto, and commands without a reading go to
 * PageBase::SendDirect. Each of these three begins, names and finishes its own outcome, so the
 * handlers pass the result straight back.
 */
#include "pages/other_check.h"

#include <algorithm>

#include "pages/printer_scope.h"
#include "platform/text.h"
#include "protocol/hlx_cmd.h"

namespace halvex {

const std::array<ControlGroup, 6> kOtherSensorGroups = {{
    {4010, L"Card Path Sensor:"},
    {4011, L"Card Sensor:"},
    {4012, L"Reject Box Sensor:"},
    {4014, L"Button:"},
    {4013, L"Cover Sensor:"},
    {4021, L"Extra Sensor:"},
}};

// Below button 4126 the sensor is the id less 4100, from there on the id less 4085.
const std::array<OtherSensorButton, 21> kOtherSensorButtons = {{
    {4010, 4101, L"path 1", 1},
    {4010, 4102, L"path 2", 2},
    {4010, 4103, L"path 3", 3},
    {4010, 4104, L"path 4", 4},
    {4010, 4105, L"path 5", 5},
    {4010, 4106, L"path 6", 6},
    {4011, 4115, L"card out", 15},
    {4011, 4116, L"card low 1", 16},
    {4011, 4117, L"card low 2", 17},
    {4011, 4118, L"card low 3", 18},
    {4012, 4119, L"box cover", 19},
    {4012, 4120, L"box full", 20},
    {4014, 4121, L"<", 21},
    {4014, 4122, L">", 22},
    {4014, 4123, L"ESC", 23},
    {4014, 4124, L"OK ", 24},
    {4013, 4125, L"cover", 25},
    {4021, 4126, L"extra sensor 1", 41},
    {4021, 4127, L"extra sensor 2", 42},
    {4021, 4128, L"extra sensor 3", 43},
    {4021, 4129, L"extra sensor 4", 44},
}};

const std::array<ControlGroup, 3> kOtherCommandGroups = {{
    {4002, L"Move Card Roller Motor:"},
    {4001, L"TPH Fan:"},
    {4016, L"Ribbon LED:"},
}};

// The last column holds captureless lambdas, which convert to plain function pointers, so a
// Command is built when a button is used and not while the table is initialised. cliName also
// becomes part of the recorded operation name: renaming "fan" would change "other.fan" in the
// outcomes as well as the command line.
const std::array<OtherCommandButton, 7> kOtherCommandButtons = {{
    {4002, 4005, L"<<", "roller", "back",
     [] { return cmd::DriveMotor(cmd::Motor::CardRoller, cmd::MotorAction::Backward); }},
    {4002, 4006, L"||", "roller", "stop",
     [] { return cmd::DriveMotor(cmd::Motor::CardRoller, cmd::MotorAction::Stop); }},
    {4002, 4007, L">>", "roller", "forward",
     [] { return cmd::DriveMotor(cmd::Motor::CardRoller, cmd::MotorAction::Forward); }},
    {4001, 4003, L"ON", "fan", "on", [] { return cmd::HeadFan(true); }},
    {4001, 4004, L"OFF", "fan", "off", [] { return cmd::HeadFan(false); }},
    {4016, 4008, L"ON", "lamp", "on", [] { return cmd::RibbonLed(true); }},
    {4016, 4009, L"OFF", "lamp", "off", [] { return cmd::RibbonLed(false); }},
}};

const std::array<const wchar_t*, 3> kOtherEncoderItems = {L"1: ribbon take", L"2: ribbon supply", L"3: film supply"};

const OtherSensorButton* FindOtherSensorButton(int buttonId) {
    auto it = std::find_if(kOtherSensorButtons.begin(), kOtherSensorButtons.end(),
                           [&](const OtherSensorButton& b) { return b.buttonId == buttonId; });
    // The pointer leads into the constant table, so it stays valid for the whole run and the
    // caller must not free it.
    return it == kOtherSensorButtons.end() ? nullptr : &*it;
}

const OtherCommandButton* FindOtherCommandButton(int buttonId) {
    auto it = std::find_if(kOtherCommandButtons.begin(), kOtherCommandButtons.end(),
                           [&](const OtherCommandButton& b) { return b.buttonId == buttonId; });
    return it == kOtherCommandButtons.end() ? nullptr : &*it;
}

// Both words have to match exactly, case included, because neither is unique alone: "on" names a
// fan row and a lamp row, and "fan" names an on row and an off row.
const OtherCommandButton* FindOtherCommandButton(const std::string& cliName, const std::string& cliWord) {
    auto it = std::find_if(kOtherCommandButtons.begin(), kOtherCommandButtons.end(),
                           [&](const OtherCommandButton& b) { return cliName == b.cliName && cliWord == b.cliWord; });
    return it == kOtherCommandButtons.end() ? nullptr : &*it;
}

PageOutcome OtherCheckPage::OnSensorButton(int buttonId) {
    const OtherSensorButton* button = FindOtherSensorButton(buttonId);
    if (!button) return NoSuchButton();
    // Button 4101 reads sensor 1 and shows it in box 4201.
    return ReadSensor(button->sensor, button->buttonId + kSensorBoxOffset);
}

PageOutcome OtherCheckPage::ReadSensor(int sensor, int boxId) {
    PageOutcome out = BeginOutcome();
    NameOperation(out, "other.sensor", {{"sensor", sensor}});
    // The not-connected box of a sensor button has always been captioned with its handler's
    // name; technicians' notes quote it, so it stays.
    PrinterScope printer(*this, L"OnBtnReadSensorValue");
    if (printer.RefuseNotConnected(out)) return FinishOutcome(std::move(out));
    // A sensor is read as it is, busy printer or not.
    int32_t value = 0;
    // When the open failed, its own code becomes the result and the sensor is not asked.
    out.result = printer.Opened() ? m_FactoryFn.ReadSensorValue(sensor, &value) : printer.OpenResult();
    printer.Close();
    // A failed read may have left something in value; it must not be shown as a reading.
    if (out.result != kOk) value = 0;
    // Only a refused sensor number gives the fallback text. Another failure shows 0, so a caller
    // has to look at the result to tell it from a true reading of 0.
    const std::wstring text = out.result == kErrParaErr ? kNotAvailableText : std::to_wstring(value);
    if (boxId) m_ui.SetFieldText(boxId, text);
    // The type of "value" depends on the result: a text for a refused sensor, otherwise a number.
    if (out.result == kErrParaErr) out.Set("value", text);
    else out.Set("value", value);
    return FinishOutcome(std::move(out));
}

PageOutcome OtherCheckPage::OnCommandButton(int buttonId) {
    const OtherCommandButton* button = FindOtherCommandButton(buttonId);
    if (!button) return NoSuchButton();
    // Button 4003 is recorded as "other.fan" with the action "on".
    return SendDirect(button->command(), std::string("other.") + button->cliName,
                      {{"action", OutcomeValue::Utf8(button->cliWord)}});
}

PageOutcome OtherCheckPage::ReadTextInto(const Command& command, int boxId, const wchar_t* failedText,
                                         std::string operation, OutcomeValue::Record arguments) {
    PageOutcome out = BeginOutcome();
    NameOperation(out, std::move(operation), std::move(arguments));
    PrinterScope printer(*this);
    if (printer.RefuseNotConnected(out)) return FinishOutcome(std::move(out));
    // Unlike ReadSensor, this waits for a busy printer before it sends.
    out.result = printer.Opened() ? printer.WaitAndSend(command) : printer.OpenResult();
    std::wstring text = failedText;
    if (out.result == kOk) {
        char reply[512] = {};
        // The reply is fetched before the connection is closed below, and only after a successful
        // command, so failedText stands in otherwise.
        m_FactoryFn.Cmd()->GetResponseText(reply);
        text = ToWide(std::string(reply));
    }
    printer.Close();
    // Written after a failure too, so an older reading does not stay in the box. The not-connected
    // return above leaves the box as it was.
    m_ui.SetFieldText(boxId, text);
    out.Set("text", text);
    return FinishOutcome(std::move(out));
}

PageOutcome OtherCheckPage::OnReadTemperature() {
    return ReadTextInto(cmd::ReadTemperature(), other_id::kTemperatureBox, L"", "other.temperature");
}

std::optional<int> OtherCheckPage::ChosenEncoder(PageOutcome& out) {
    // Item 0 gives encoder 1 and item 2 gives encoder 3; -1 or 3 is refused. The caller must then
    // finish out, which already carries the error code.
    if (m_nEncoderIndex >= 0 && m_nEncoderIndex < static_cast<int>(kOtherEncoderItems.size()))
        return m_nEncoderIndex + 1;
    ShowMessage(L"Unknown encoder.", L"Error", MsgButtons::kOk, MsgIcon::kError);
    out.result = kErrInvalidParameter;
    return std::nullopt;
}

PageOutcome OtherCheckPage::OnSelectEncoder() {
    // Begun before the choice is checked so that the "Unknown encoder." box counts among its
    // messages. With a valid choice this outcome is dropped, as SendDirect begins another.
    PageOutcome out = BeginOutcome();
    std::optional<int> encoder = ChosenEncoder(out);
    if (!encoder) return FinishOutcome(std::move(out));
    // Whether the printer took it is not shown.
    return SendDirect(cmd::SetEncoder(*encoder), "other.encoder.select", {{"encoder", *encoder}});
}

PageOutcome OtherCheckPage::OnReadEncoder() {
    PageOutcome out = BeginOutcome();
    std::optional<int> encoder = ChosenEncoder(out);
    if (!encoder) return FinishOutcome(std::move(out));
    return ReadTextInto(cmd::ReadEncoder(*encoder), other_id::kEncoderBox, kNotAvailableText, "other.encoder.read",
                        {{"encoder", *encoder}});
}

}  // namespace halvex
