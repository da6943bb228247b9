// module: the mechanical modules' sensors, motors and positions, and the ADF test. The words,
// positions and help texts come from the page's tables.
#include <CLI/CLI.hpp>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "pages/module_page.h"
#include "platform/text.h"

namespace halvex {

// Named, so the helpers stay apart from the other command groups' in the unity build.
namespace module_cli {

// Shared by all the module subcommands; CLI11 fills the fields of the one that was given and the
// rest keep their defaults.
struct ModuleArgs {
    std::string sensorGroup;                // sensors
    std::string motor, direction = "stop";  // motor
    std::string mechanism;                  // position
    int position = 0;                       // position cam|flipper N
    int count = kAdfDefaultCards;           // adf-test --count
};

using ModuleConsole = ConsoleWorkflow<ModuleCheckPage>;

// "a, b or c".
std::string WordList(const std::vector<std::string>& words) {
    std::string list;
    // The separator is chosen by place: none before the first word, " or " before the last and a
    // comma before the others. One word stands alone, two give "a or b", and an empty list gives
    // an empty text.
    for (size_t i = 0; i < words.size(); ++i) list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return list;
}

// The command line's words of a table's rows, in the table's order.
template <class Table>
std::vector<std::string> Words(const Table& table) {
    // Works for any table whose rows have a name member. The same words serve as help text and as
    // the accepted values, so a new row extends both.
    std::vector<std::string> words;
    for (const auto& row : table) words.emplace_back(row.name);
    return words;
}

// The direction rows keep their text in word instead of name, so the template above does not fit
// them.
std::vector<std::string> DirectionWords() {
    std::vector<std::string> words;
    for (const MotorDirection& d : kMotorDirections) words.emplace_back(d.word);
    return words;
}

std::string RangeText(int first, int last) { return std::to_string(first) + " to " + std::to_string(last); }

// "the cam (1 to 8)"; a mechanism with one position: "the ADF (initial position)".
std::string MechanismHelp(const PositionMechanism& mechanism) {
    const PositionRange range = PositionsOf(mechanism);
    std::string positions = RangeText(range.first, range.last);
    if (!mechanism.numbered) {
        // A mechanism without numbers is described by the text of its only button. The lookup is
        // dereferenced untested, so the button table must have an entry for the first position of
        // each such mechanism.
        positions = WideToUtf8(FindPositionButton(mechanism.groupId, range.first)->text);
        // Lowers one byte at a time for use inside a sentence. The cast to unsigned char is needed
        // because std::tolower is undefined for negative values other than EOF.
        for (char& c : positions) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return std::string("the ") + mechanism.noun + " (" + positions + ")";
}

// Joins the descriptions of all mechanisms in table order, so the help follows the tables without
// edits here.
std::string PositionHelp() {
    std::vector<std::string> mechanisms;
    for (const PositionMechanism& m : kPositionMechanisms) mechanisms.push_back(MechanismHelp(m));
    return "Drive " + WordList(mechanisms) + " to a position";
}

int RunSensors(Session& session, const ModuleArgs& args) {
    const SensorGroup* group = FindSensorGroup(args.sensorGroup);
    // The option's IsMember check uses the same table, so this guards the null pointer rather than
    // a word the user can normally get through.
    if (!group) return Usage("sensors takes " + WordList(Words(kSensorGroups)));
    ModuleConsole console(session);
    // A good reading prints alone; a failed read shows 0 like the page, and the result says it failed.
    return ReportOutcome(session.Options(), console.page.ReadSensorValues(group->buttonId), ResultLine::kOnFailure);
}

// The last step of both motor and position: each turns its words into a button ID, and the page
// sends that button's command.
int RunButton(Session& session, int buttonId) {
    ModuleConsole console(session);
    return ReportOutcome(session.Options(), console.page.SendButtonCommand(buttonId));
}

int RunMotor(Session& session, const ModuleArgs& args) {
    const MotorRow* row = FindMotorRow(args.motor);
    // The index found here also selects the button below, so the buttonIds of a motor row must be
    // in the same order as kMotorDirections. An index equal to the table's size means the word was
    // not found.
    size_t d = 0;
    while (d < kMotorDirections.size() && args.direction != kMotorDirections[d].word) ++d;
    if (!row || d == kMotorDirections.size()) return Usage("unknown motor or direction");
    return RunButton(session, row->buttonIds[d]);
}

// numberGiven is passed separately because position is 0 when no number was typed, which looks the
// same as a typed 0.
int RunPosition(Session& session, const ModuleArgs& args, bool numberGiven) {
    const PositionMechanism* mechanism = FindPositionMechanism(args.mechanism);
    if (!mechanism) return Usage("position takes " + WordList(Words(kPositionMechanisms)));
    const PositionRange range = PositionsOf(*mechanism);
    const std::string command = "position " + args.mechanism;
    if (!mechanism->numbered && numberGiven) return Usage(command + " takes no number");
    // With a range of 1 to 8, both a missing number and 9 are refused with the range in the
    // message.
    if (mechanism->numbered && (!numberGiven || args.position < range.first || args.position > range.last))
        return Usage(command + " takes a number from " + RangeText(range.first, range.last));
    // A mechanism without numbers uses the first position of its range. Either way the position is
    // within the range by now, which the untested lookup below depends on.
    const int position = mechanism->numbered ? args.position : range.first;
    return RunButton(session, FindPositionButton(mechanism->groupId, position)->buttonId);
}

// Ctrl-C during the ADF test asks for a Stop: the card under way ends first.
constexpr char kAdfStopNote[] = "\nhalvex-fix: stopping after the current card\n";

int RunAdfTest(Session& session, const ModuleArgs& args) {
    const CliOptions& options = session.Options();
    // Checked before the console is made, so a bad count is refused without starting the page.
    if (args.count < kAdfMinCards || args.count > kAdfMaxCards)
        return Usage("--count takes a number of cards from " + RangeText(kAdfMinCards, kAdfMaxCards));
    ModuleConsole console(session, kAdfStopNote);
    ModuleCheckPage& page = console.page;
    const PageOutcome start = page.StartAdfTest(args.count);  // the console runs the test before it returns
    // A test that did not start has no worker result to show, so the outcome of the start is
    // reported instead.
    if (!start.Succeeded()) return ReportOutcome(options, start);
    // The start outcome tells only whether the test began; the count of passed cards is in the
    // worker's outcome.
    PageOutcome test = page.WorkerOutcome();
    // The total is the number of cards asked for, not the number fed: 5 passed cards in a test of
    // 20 that was stopped early read "5 of 20 cards passed".
    test.Set("summary",
             OutcomeValue::Utf8(std::to_string(test.Number("passed")) + " of " + std::to_string(args.count) +
                                " cards passed"),
             ValueShow::kHeadline);
    return ReportOutcome(options, test);
}

}  // namespace module_cli

void AddModuleCommands(CLI::App& app, CliContext& context) {
    using namespace module_cli;
    // The callbacks run after this function has returned, so each holds a share of the arguments.
    auto args = std::make_shared<ModuleArgs>();
    auto* group = app.add_subcommand("module", "The ADF, ribbon, cam and flipper modules, and the ADF test");
    group->require_subcommand(1);

    const std::vector<std::string> sensorWords = Words(kSensorGroups);
    auto* sensors = group->add_subcommand("sensors", "Read a module's sensor values");
    sensors->add_option("module", args->sensorGroup, WordList(sensorWords))
        ->required()
        ->check(CLI::IsMember(sensorWords));
    context.Add(sensors, [args](Session& session) { return RunSensors(session, *args); });

    const std::vector<std::string> motorWords = Words(kMotorRows), directionWords = DirectionWords();
    auto* motor = group->add_subcommand("motor", "Run a motor back or forward, or stop it");
    motor->add_option("motor", args->motor, WordList(motorWords))->required()->check(CLI::IsMember(motorWords));
    // The direction is required, so the "stop" default of the field is not what a command line
    // without a direction gets; that is a parse error.
    motor->add_option("direction", args->direction, WordList(directionWords))
        ->required()
        ->check(CLI::IsMember(directionWords));
    context.Add(motor, [args](Session& session) { return RunMotor(session, *args); });

    const std::vector<std::string> mechanismWords = Words(kPositionMechanisms);
    auto* position = group->add_subcommand("position", PositionHelp());
    position->add_option("mechanism", args->mechanism, WordList(mechanismWords))
        ->required()
        ->check(CLI::IsMember(mechanismWords));
    // Not marked as required, because only some mechanisms take a number. RunPosition decides once
    // it knows the mechanism.
    auto* number = position->add_option("number", args->position, "Position number");
    // The option pointer is owned by the CLI11 app, which RunCli keeps until the command is done.
    // Its count is read when the callback runs, as nothing is parsed yet here.
    context.Add(position,
                [args, number](Session& session) { return RunPosition(session, *args, number->count() > 0); });

    auto* adf = group->add_subcommand("adf-test",
                                      "Feed cards from the ADF one after another (Ctrl-C stops "
                                      "after the current card)");
    // No range check is attached to the option; RunAdfTest refuses a count outside the limits.
    // Without the option the field's default applies, the same constant the help text shows.
    adf->add_option("--count", args->count,
                    "Number of cards, " + RangeText(kAdfMinCards, kAdfMaxCards) + " (default " +
                        std::to_string(kAdfDefaultCards) + ")");
    context.Add(adf, [args](Session& session) { return RunAdfTest(session, *args); });
}

}  // namespace halvex
