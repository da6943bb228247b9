#pragma once
// The Module Checking page: the sensor readings of the ADF, cam, ribbon and flipper modules,
// their motors and positions, each button a single printer command, and the ADF test that
// feeds a number of cards one after another on a worker.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pages/page_base.h"
#include "protocol/commands.h"

namespace halvex {

namespace module_ids {
constexpr int kDialog = 132;
// Read Sensor Values buttons and the fields they write.
constexpr int kReadAdf = 3001, kReadCam = 3002, kReadRibbon = 3003, kReadFlipper = 3004;
constexpr int kAdfField = 3036, kCamField = 3038, kRibbonField = 3040, kFlipperField = 3042;
// Motor buttons: "<<" 3005 to 3008, "||" 3009 to 3012, ">>" 3013 to 3016.
constexpr int kFirstMotor = 3005, kLastMotor = 3016;
// Position buttons: cam 3017 to 3024, flipper 3025 to 3030, ADF initial position 3031.
constexpr int kFirstCam = 3017, kLastCam = 3024;
constexpr int kFirstFlipper = 3025, kLastFlipper = 3030;
constexpr int kAdfInitial = 3031;
// The ADF test, its card count and the count's spin.
constexpr int kAdfTest = 3032, kCount = 3033, kCountSpin = 3034;
// The result box and the progress bar.
constexpr int kResultBox = 2032, kProgress = 3043;
// The operation controls EnableControls covers.
constexpr int kFirstOperation = 3001, kLastOperation = 3033;
}  // namespace module_ids

// The card count of the ADF test.
constexpr int kAdfMinCards = 1, kAdfMaxCards = 1000, kAdfDefaultCards = 5;

// The sensor readings of one module and where they go.
struct SensorGroup {
    int buttonId;
    int fieldId;
    const wchar_t* name;     // "adf", "cam", "ribbon", "flipper" (the command line's word)
    std::vector<int> sensors;  // "Dg" sensors read in order; empty for the ribbon group
    bool ribbonLeds;         // the ribbon group: LED sensors 7 to 9 and DAC channels 5 and 6
};
std::span<const SensorGroup> SensorGroups();
const SensorGroup* FindSensorGroup(int buttonId);
const SensorGroup* FindSensorGroup(const std::wstring& name);

// A motor's three buttons.
struct MotorRow {
    cmd::Motor motor;
    const wchar_t* name;  // "adf", "take", "supply", "feeder"
    int backId, stopId, forwardId;
};
std::span<const MotorRow> MotorRows();

// Which printers show a model-dependent button.
enum class ButtonSet { kAll, kRetransfer, kOther };

// A position button: the mechanism's command and the position it sends.
struct PositionButton {
    int id;
    const wchar_t* text;
    Command (*command)(int position);
    int position;
    ButtonSet shownOn;
};
std::span<const PositionButton> PositionButtons();

// The command a motor or position button sends; nothing for another id.
std::optional<Command> ButtonCommand(int buttonId);

// Whether a model-dependent button is shown for a model (0: no printer).
struct ButtonVisibility {
    int id;
    bool visible;
};
std::vector<ButtonVisibility> ButtonSetForModel(int model);

// A sensor reading as the page shows it.
struct SensorReading {
    Result openResult = kOk;
    bool read = false;  // false when the printer was not connected
    // The first read that failed (0: all answered). The page shows 0 for a failed read and
    // no error; the command line reports this.
    Result readResult = kOk;
    std::vector<int32_t> values;
    std::wstring text;
};

// One card of the ADF test: its number, its result after any retries, and its line.
struct AdfCardResult {
    int card = 0;
    Result result = kOk;
    std::wstring text;  // the alert text of a failure, empty for a pass
};

struct AdfTestOutcome {
    bool started = false;  // false when the count was refused or the printer not connected
    Result result = kOk;   // 0 when every card passed; 1223 when cancelled or stopped
    bool stopped = false;  // ended by a Stop between cards
    int passed = 0;
    std::vector<AdfCardResult> cards;
};

// "Put in %d cards for ADF test." and the like: each "%d" in turn replaced by a number (a
// translation may hold nothing else of printf's, so none is interpreted).
std::wstring FillNumbers(const std::wstring& text, std::initializer_list<int> numbers);

class ModuleCheckPage : public PageBase {
public:
    using PageBase::PageBase;

    // Read Sensor Values (3001 to 3004): reads the module's sensors (0 for a failed read)
    // and writes the text into the module's field.
    SensorReading ReadSensorValues(int buttonId);

    // A motor, position or ADF initial position button: the one command it sends, with
    // "Printer is not connected!" when no printer answers. Returns the command's result (or
    // the open's); 87 for an id that is no such button, with nothing sent.
    Result SendButtonCommand(int buttonId);

    // The cam and flipper buttons to show or hide for the connected printer (none: the
    // non-retransfer set). Nothing while the ADF test runs: the worker owns the printer and
    // the page keeps the set it chose before.
    std::optional<std::vector<ButtonVisibility>> AdaptButtonsToModel();

    // Starts the ADF test over count cards: refuses a count outside 1 to 1000 and a printer
    // that is not connected, waits while the printer is busy, then runs the test as the
    // page's worker. False when it did not start.
    bool StartAdfTest(int count);
    // The test itself (the worker's job): prompts, ADF test mode, then one card after another.
    void RunAdfTest(int count);

    // What the last ADF test did. Read it once the worker has ended.
    const AdfTestOutcome& LastAdfTest() const { return m_adfOutcome; }

private:
    // Feeds card n of count: the status first, then the card. The result of the card.
    Result FeedOneCard(int n, int count);
    // After a failed card the technician chose Retry: clears the card error and ejects a card
    // still inside.
    void RecoverCard();
    void EndAdfTest(Result result);

    AdfTestOutcome m_adfOutcome;
};

}  // namespace halvex
