// module: the mechanical modules' sensors, motors and positions, and the ADF test.
#include <CLI/CLI.hpp>
#include <atomic>
#include <memory>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "pages/module_page.h"
#include "platform/console_interrupt.h"
#include "platform/text.h"

namespace halvex {

// Named, so the helpers stay apart from the other command groups' in the unity build.
namespace module_cli {

struct ModuleArgs {
    std::string sensorGroup;                   // sensors
    std::string motor, direction = "stop";     // motor
    std::string mechanism;                     // position
    int position = 0;                          // position cam|flipper N
    int count = kAdfDefaultCards;              // adf-test --count
};

struct ModuleConsole : ConsoleWorkflow<ModuleCheckPage> {
    explicit ModuleConsole(Session& session) : ConsoleWorkflow(session) {
        page.m_strSerial = ToWide(session.Options().serial);
    }
};

// The command a motor or position subcommand names: its button on the page.
int MotorButton(const ModuleArgs& args) {
    for (const MotorRow& row : MotorRows()) {
        if (ToWide(args.motor) != row.name) continue;
        if (args.direction == "back") return row.backId;
        if (args.direction == "forward") return row.forwardId;
        return row.stopId;
    }
    return 0;
}

int PositionButtonId(const ModuleArgs& args) {
    if (args.mechanism == "adf") return module_ids::kAdfInitial;
    const int first = args.mechanism == "cam" ? module_ids::kFirstCam : module_ids::kFirstFlipper;
    return first + args.position - 1;
}

// The page has shown "Printer is not connected!" on standard error already; JSON still
// gets its object.
int AfterNotConnectedBox(const CliOptions& options, Result open, PageBase& page) {
    return options.json ? NotConnected(options, open, page) : kExitNotConnected;
}

int RunSensors(Session& session, const ModuleArgs& args) {
    const SensorGroup* group = FindSensorGroup(ToWide(args.sensorGroup));
    if (!group) return Usage("sensors takes adf, cam, ribbon or flipper");
    ModuleConsole console(session);
    SensorReading reading = console.page.ReadSensorValues(group->buttonId);
    if (!reading.read) return AfterNotConnectedBox(session.Options(), reading.openResult, console.page);
    // A failed read shows 0 like the page, and the result says it failed.
    if (session.Options().json || reading.readResult != kOk)
        return ReportResult(session.Options(), console.page.m_FactoryFn, reading.readResult,
                            {{"text", U8(reading.text)}, {"values", reading.values}});
    std::printf("%s\n", U8(reading.text).c_str());
    return kExitOk;
}

int RunButton(Session& session, int buttonId) {
    ModuleConsole console(session);
    const Result result = console.page.SendButtonCommand(buttonId);
    if (IsNotConnected(result)) return AfterNotConnectedBox(session.Options(), result, console.page);
    return ReportResult(session.Options(), console.page.m_FactoryFn, result);
}

// Ctrl-C during the ADF test asks for a Stop: the card under way ends first. A second one
// ends the program at once.
void RequestPageStop(void* page) { static_cast<PageBase*>(page)->RequestStop(); }
constexpr char kAdfStopNote[] = "\nhalvex-fix: stopping after the current card\n";

int RunAdfTest(Session& session, const ModuleArgs& args) {
    const CliOptions& options = session.Options();
    if (args.count < kAdfMinCards || args.count > kAdfMaxCards)
        return Usage("--count takes a number of cards from 1 to 1000");
    ModuleConsole console(session);
    ModuleCheckPage& page = console.page;
    {
        InterruptRequestsStop interrupt(&RequestPageStop, static_cast<PageBase*>(&page), kAdfStopNote);
        page.StartAdfTest(args.count);  // the console runs the test before it returns
    }
    const AdfTestOutcome& outcome = page.LastAdfTest();
    if (!outcome.started) {
        if (IsNotConnected(outcome.result)) return AfterNotConnectedBox(options, outcome.result, page);
        return ReportResult(options, page.m_FactoryFn, outcome.result);
    }
    json cards = json::array();
    for (const AdfCardResult& card : outcome.cards)
        cards.push_back({{"card", card.card}, {"result", card.result}, {"text", U8(card.text)}});
    if (!options.json) {
        std::printf("%d of %d cards passed\n", outcome.passed, args.count);
        return ReportResult(options, page.m_FactoryFn, outcome.result);
    }
    return ReportResult(options, page.m_FactoryFn, outcome.result,
                        {{"cards", cards}, {"passed", outcome.passed}, {"stopped", outcome.stopped},
                         {"messages", MessagesJson(console.ui)}});
}

}  // namespace module_cli

void AddModuleCommands(CLI::App& app, CliContext& context) {
    using namespace module_cli;
    auto args = std::make_shared<ModuleArgs>();
    auto* group = app.add_subcommand("module", "The ADF, ribbon, cam and flipper modules, and the ADF test");
    group->require_subcommand(1);

    auto* sensors = group->add_subcommand("sensors", "Read a module's sensor values");
    sensors->add_option("module", args->sensorGroup, "adf, cam, ribbon or flipper")
        ->required()
        ->check(CLI::IsMember({"adf", "cam", "ribbon", "flipper"}));
    context.Add(sensors, [args](Session& session) { return RunSensors(session, *args); });

    auto* motor = group->add_subcommand("motor", "Run a motor back or forward, or stop it");
    motor->add_option("motor", args->motor, "adf, take, supply or feeder")
        ->required()
        ->check(CLI::IsMember({"adf", "take", "supply", "feeder"}));
    motor->add_option("direction", args->direction, "back, stop or forward")
        ->required()
        ->check(CLI::IsMember({"back", "stop", "forward"}));
    context.Add(motor, [args](Session& session) { return RunButton(session, MotorButton(*args)); });

    auto* position = group->add_subcommand("position", "Drive the cam (1 to 8), the flipper (1 to 6) or the ADF "
                                                       "(initial position) to a position");
    position->add_option("mechanism", args->mechanism, "cam, flipper or adf")
        ->required()
        ->check(CLI::IsMember({"cam", "flipper", "adf"}));
    auto* number = position->add_option("number", args->position, "Position number");
    context.Add(position, [args, number](Session& session) {
        const int last = args->mechanism == "cam" ? 8 : args->mechanism == "flipper" ? 6 : 0;
        if (last == 0 && number->count()) return Usage("position adf takes no number");
        if (last != 0 && (!number->count() || args->position < 1 || args->position > last))
            return Usage("position " + args->mechanism + " takes a number from 1 to " + std::to_string(last));
        return RunButton(session, PositionButtonId(*args));
    });

    auto* adf = group->add_subcommand("adf-test", "Feed cards from the ADF one after another (Ctrl-C stops "
                                                  "after the current card)");
    adf->add_option("--count", args->count, "Number of cards, 1 to 1000 (default 5)");
    context.Add(adf, [args](Session& session) { return RunAdfTest(session, *args); });
}

}  // namespace halvex
