#pragma once
// The "Other Checking" page: one button per remaining sensor with a small box for its
// reading, the card roller motor, the print head fan, the ribbon lamp, the temperature and
// the encoder counts. Nothing runs on a worker; every button opens the printer, does one
// thing and closes it. The tables below are the page: the window, the command line and the
// workflow all read them, one row per button.
#include <array>
#include <optional>
#include <string>

#include "pages/button_table.h"
#include "pages/page_base.h"

namespace halvex {

// A sensor button; its reading goes into the box with the button's id plus kSensorBoxOffset.
struct OtherSensorButton {
    int groupId;
    int buttonId;
    const wchar_t* text;
    int sensor;
};
inline constexpr int kSensorBoxOffset = 100;

// A button that sends one command and shows nothing. cliName and cliWord name it on the
// command line ("fan" "on").
struct OtherCommandButton {
    int groupId;
    int buttonId;
    const wchar_t* text;
    const char* cliName;
    const char* cliWord;
    Command (*command)();
};

// The sensor groups in the order the page shows them, then the other groups.
extern const std::array<ControlGroup, 6> kOtherSensorGroups;
extern const std::array<OtherSensorButton, 21> kOtherSensorButtons;
extern const std::array<ControlGroup, 3> kOtherCommandGroups;
extern const std::array<OtherCommandButton, 7> kOtherCommandButtons;
// The encoder list: item i selects encoder i + 1.
extern const std::array<const wchar_t*, 3> kOtherEncoderItems;

// Control ids of the temperature and encoder groups.
namespace other_id {
inline constexpr int kDialog = 133;
inline constexpr int kTemperatureGroup = 4015;
inline constexpr int kTemperatureButton = 4017;
inline constexpr int kTemperatureBox = 7000;
inline constexpr int kEncoderGroup = 4018;
inline constexpr int kEncoderList = 7002;
inline constexpr int kEncoderSetButton = 4020;
inline constexpr int kEncoderReadButton = 4019;
inline constexpr int kEncoderBox = 7001;
}  // namespace other_id

// The row of a sensor button or command button; nothing for another id.
const OtherSensorButton* FindOtherSensorButton(int buttonId);
const OtherCommandButton* FindOtherCommandButton(int buttonId);
const OtherCommandButton* FindOtherCommandButton(const std::string& cliName, const std::string& cliWord);

class OtherCheckPage : public PageBase {
public:
    using PageBase::PageBase;

    // A sensor button: reads its sensor into its box.
    PageOutcome OnSensorButton(int buttonId);
    // Reads any sensor without waiting for a busy printer: "value" is the reading, or "N/A"
    // when the printer refuses the sensor number (0 for any other failure), shown in boxId
    // when one is given.
    PageOutcome ReadSensor(int sensor, int boxId = 0);
    // A fan, roller or lamp button.
    PageOutcome OnCommandButton(int buttonId);
    // "text": the temperature (empty when the read failed), shown in its box.
    PageOutcome OnReadTemperature();
    // "Set" selects the chosen encoder in the printer and shows nothing; "Read" reads its
    // count ("text", "N/A" when the read failed) into the box.
    PageOutcome OnSelectEncoder();
    PageOutcome OnReadEncoder();

    // The chosen item of the encoder list (0 to 2).
    int m_nEncoderIndex = 0;

private:
    // The encoder number of the chosen item; an unknown choice is told and gives nothing.
    std::optional<int> ChosenEncoder(PageOutcome& out);
    // Open, wait while busy, send; then the reply's text ("N/A"-like fallback when the
    // command failed) into the box and "text". Not connected: nothing is sent.
    // operation and arguments name it for the history.
    PageOutcome ReadTextInto(const Command& command, int boxId, const wchar_t* failedText, std::string operation,
                             OutcomeValue::Record arguments = {});
};

}  // namespace halvex
