#pragma once
// The "Retransfer" page: the parts only retransfer printers have. Sensors 29 to 39, the film,
// feeder and cam motors, the heat cam's and flat cam's named positions, the ADC channels, and
// the film motor values with a fine adjustment for printing and retransfer. The page is
// usable only while a retransfer printer is connected: each time it is shown it asks the
// printer's model and enables or disables all its controls. Every button opens the printer,
// waits while it is busy, does its work and closes it. The tables below are the page: the
// window, the command line and the workflow all read them, one row per button.
#include <array>
#include <functional>
#include <string>

#include "pages/button_table.h"
#include "pages/page_base.h"
#include "service/motor_values.h"

namespace halvex {

// A sensor button; its reading goes into the box with the button's id plus
// kRetransferSensorBoxOffset.
struct RetransferSensorButton {
    int buttonId;
    const wchar_t* text;
    int sensor;
};
inline constexpr int kRetransferSensorBoxOffset = 11;

// A motor with its group and its three buttons, in the order of kMotorDirections.
struct RetransferMotor {
    int groupId;
    const wchar_t* title;
    cmd::Motor motor;
    const char* cliName;
    std::array<int, 3> buttonIds;
};

// A cam and its named positions; position i + 1 is buttonIds[i].
enum class Cam { Heat, Flat };
struct RetransferPosition {
    int groupId;
    int buttonId;
    const wchar_t* text;
    Cam cam;
    int position;
};

// An item of the ADC channel list and the two arguments it reads with.
struct AdcChannel {
    const wchar_t* item;
    int channel;
    int second;
};

extern const std::array<RetransferSensorButton, 11> kRetransferSensorButtons;
// In the order the page shows them.
extern const std::array<RetransferMotor, 5> kRetransferMotors;
extern const std::array<ControlGroup, 2> kRetransferCamGroups;
extern const std::array<RetransferPosition, 7> kRetransferPositions;
extern const std::array<AdcChannel, 11> kAdcChannels;

// Control ids of the page.
namespace retransfer_id {
inline constexpr int kDialog = 135;
inline constexpr int kFirstControl = 6011;  // the page's controls are 6011 to 6068
inline constexpr int kLastControl = 6068;
inline constexpr int kSensorGroup = 6001;
inline constexpr int kAdcGroup = 6009;
inline constexpr int kAdcButton = 6055;
inline constexpr int kAdcList = 6056;
inline constexpr int kAdcBox = 6057;
inline constexpr int kFilmGroup = 6058;
inline constexpr int kReadValuesButton = 6059;
inline constexpr int kValuesBox = 6060;
inline constexpr int kAdjustedValuesBox = 6061;
inline constexpr int kPrintLabel = 6062;
inline constexpr int kRetransferLabel = 6063;
inline constexpr int kPrintSlider = 6064;
inline constexpr int kRetransferSlider = 6065;
inline constexpr int kPrintAdjustBox = 6066;
inline constexpr int kRetransferAdjustBox = 6067;
inline constexpr int kFineAdjustButton = 6068;
}  // namespace retransfer_id

// The sliders' steps and the adjustment of a step.
inline constexpr int kFilmSliderMin = -6;
inline constexpr int kFilmSliderMax = 6;
inline constexpr int kFilmAdjustStep = 5;
// Whether the printer takes an adjustment: -30 to 30 in steps of 5.
bool IsValidFilmAdjustment(int adjustment);

const RetransferSensorButton* FindRetransferSensorButton(int buttonId);
// The motor and direction of a motor button; false for another id.
bool FindRetransferMotorButton(int buttonId, const RetransferMotor** motor, const MotorDirection** direction);
const RetransferMotor* FindRetransferMotor(const std::string& cliName);
const RetransferPosition* FindRetransferPosition(int buttonId);
const RetransferPosition* FindRetransferPosition(Cam cam, int position);
// The list index of an ADC item text ("#7-1"), -1 when there is none.
int FindAdcChannel(const std::string& item);

// The film motor values as the page shows them.
std::wstring FilmMotorText(const FilmMotorValues& values, const std::wstring& takeLabel,
                           const std::wstring& supplyLabel);

class RetransferPage : public PageBase {
public:
    using PageBase::PageBase;

    // Each time the page is shown: asks the model of the attached printer (no message when
    // there is none) and enables the page for a retransfer printer, disables it otherwise.
    // "model" is 0 when the printer could not be opened; a printer of another kind gives 50
    // with "The printer is not a retransfer printer.".
    PageOutcome OnShowPage();

    // A sensor button: waits while busy, reads the sensor ("value", 0 on failure) into its box.
    PageOutcome OnSensorButton(int buttonId);
    PageOutcome ReadSensor(int sensor, int boxId = 0);
    // A motor or cam position button.
    PageOutcome OnMotorButton(int buttonId);
    PageOutcome OnPositionButton(int buttonId);
    // Reads the chosen ADC channel ("value", 0 on failure) into its box.
    PageOutcome OnReadAdc();
    // Reads the film motor values ("text") into their box.
    PageOutcome OnReadValues();
    // Sends the two adjustments (nothing for 0), then reads the values ("text") into the
    // second box. An adjustment the printer cannot take is told and nothing is sent.
    PageOutcome OnFineAdjust();
    // A slider moved to step: its adjustment (step x 5) is shown beside it.
    void OnSliderStep(int sliderId, int step);

    // Page state: the chosen ADC item, the slider steps and the adjustments beside them.
    int m_nAdcIndex = 0;
    int m_nPrintStep = 0;
    int m_nRetransferStep = 0;
    int m_nPrintAdjust = 0;
    int m_nRetransferAdjust = 0;

private:
    // Open ("Error" on "not connected"), wait while busy, then read a number: "value" (0 on
    // failure) into boxId when one is given. operation and arguments name it for the history.
    PageOutcome ReadNumber(const std::function<Result(int32_t*)>& read, int boxId, std::string operation,
                           OutcomeValue::Record arguments);
    // Open, wait while busy, adjust the film motors when asked, read their values ("text",
    // all 0 when the wait failed) into boxId. The page's controls are off meanwhile.
    PageOutcome ReadFilmValues(bool adjust, int boxId);
};

}  // namespace halvex
