#pragma once
// The Module Checking page: the sensor readings of the ADF, cam, ribbon and flipper modules,
// their motors and positions, each button a single printer command, and the ADF test that
// feeds a number of cards one after another on a worker. The tables below are the page: the
// window, the command line and the workflow all read them, one row per button.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/button_table.h"
#include "pages/page_base.h"
#include "protocol/commands.h"

namespace halvex {

namespace module_ids {
constexpr int kDialog = 132;
// The four module groups.
constexpr int kAdfGroup = 3035, kCamGroup = 3037, kRibbonGroup = 3039, kFlipperGroup = 3041;
// The ADF test, its card count, and Stop, which alone works while the test runs.
constexpr int kAdfTest = 3032, kCount = 3033, kStop = 3045;
// The result box and the progress bar.
constexpr int kResultBox = 2032, kProgress = 3043;
}  // namespace module_ids

// The card count of the ADF test.
constexpr int kAdfMinCards = 1, kAdfMaxCards = 1000, kAdfDefaultCards = 5;

// The module groups in the order the page shows them, row by row in two columns.
extern const std::array<ControlGroup, 4> kModuleGroups;

// The sensor readings of one module and the field they go to.
struct SensorGroup {
    int groupId;
    int buttonId;
    int fieldId;
    const char* name;          // the command line's word: "adf", "cam", "ribbon", "flipper"
    std::vector<int> sensors;  // "Dg" sensors read in order; empty for the ribbon group
    bool ribbonLeds;           // the ribbon group: LED sensors 7 to 9 and DAC channels 5 and 6
};
extern const std::array<SensorGroup, 4> kSensorGroups;
const SensorGroup* FindSensorGroup(int buttonId);
const SensorGroup* FindSensorGroup(std::string_view name);

// A motor with its three buttons, in the order of kMotorDirections.
struct MotorRow {
    int groupId;
    cmd::Motor motor;
    const char* name;  // the command line's word: "adf", "take", "supply", "feeder"
    int labelId;       // 0: no label
    const wchar_t* label;
    std::array<int, 3> buttonIds;
};
extern const std::array<MotorRow, 4> kMotorRows;
const MotorRow* FindMotorRow(std::string_view name);

// A mechanism the position buttons drive, and its command.
struct PositionMechanism {
    int groupId;
    const char* name;  // the command line's word: "cam", "flipper", "adf"
    const char* noun;  // in the command line's help: "cam", "flipper", "ADF"
    Command (*command)(int position);
    bool numbered;  // false: one position, which the command line names without a number
};
extern const std::array<PositionMechanism, 3> kPositionMechanisms;
const PositionMechanism* FindPositionMechanism(int groupId);
const PositionMechanism* FindPositionMechanism(std::string_view name);

// Which printers show a model-dependent button.
enum class ButtonSet { kAll, kRetransfer, kOther };

// A position button: its mechanism's group and the position it drives to.
struct PositionButton {
    int groupId;
    int buttonId;
    const wchar_t* text;
    int position;
    ButtonSet shownOn;
};
extern const std::array<PositionButton, 15> kPositionButtons;
const PositionButton* FindPositionButton(int groupId, int position);
// The lowest and highest position of a mechanism's buttons.
struct PositionRange {
    int first = 0, last = 0;
};
PositionRange PositionsOf(const PositionMechanism& mechanism);

// The command a motor or position button sends; nothing for another id.
std::optional<Command> ButtonCommand(int buttonId);
// The history's name of a motor or position button's operation, and its arguments.
struct ButtonOperation {
    std::string operation;
    OutcomeValue::Record arguments;
};
ButtonOperation ButtonOperationOf(int buttonId);

// Whether a model-dependent button is shown for a model (0: no printer).
struct ButtonVisibility {
    int id;
    bool visible;
};
std::vector<ButtonVisibility> ButtonSetForModel(int model);

class ModuleCheckPage : public PageBase {
public:
    using PageBase::PageBase;

    // Read Sensor Values: reads the module's sensors (0 for a failed read) and writes the text
    // into the module's field. Values "text" (as the field shows it) and "values" (the
    // numbers); the result is the first read that failed, which the page itself never shows.
    PageOutcome ReadSensorValues(int buttonId);

    // A motor, position or ADF initial position button: the one command it sends. Refused
    // with 87 for an id that is no such button, with nothing sent.
    PageOutcome SendButtonCommand(int buttonId);

    // The cam and flipper buttons to show or hide for the connected printer (none: the
    // non-retransfer set). Nothing while the ADF test runs: the worker owns the printer and
    // the page keeps the set it chose before.
    std::optional<std::vector<ButtonVisibility>> AdaptButtonsToModel();

    // Starts the ADF test over count cards: refuses a count outside 1 to 1000 and a printer
    // that is not connected, waits while the printer is busy, then runs the test as the
    // page's worker. Succeeds when the test started; WorkerOutcome() then gives the test's
    // outcome once the worker has ended: values "cards" (a row per card: "card", "result",
    // "text"), "passed" and "stopped".
    PageOutcome StartAdfTest(int count);
    // The test itself (the worker's job): prompts, ADF test mode, then one card after another.
    void RunAdfTest(int count);

private:
    // What the ADF test has done so far.
    struct AdfProgress {
        OutcomeValue::List cards;
        int passed = 0;
        bool stopped = false;
    };
    // The prompts, the feed mode and the cards; the test's result.
    Result TestCards(int count, AdfProgress& progress);
    // Card n of count, fed again for as long as the technician answers a failure with Retry.
    Result FeedCardWithRetry(int n, int count);
    // Feeds card n of count: the status first, then the card. The result of the card.
    Result FeedOneCard(int n, int count);
    // After a failed card the technician chose Retry: clears the card error and ejects a card
    // still inside.
    void RecoverCard();
    // The connected printer's model, 0 when none opens; no message.
    int ConnectedModel();
};

}  // namespace halvex
