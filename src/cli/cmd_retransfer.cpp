// retransfer: the Retransfer page's sensors, motors, cam positions, ADC channels and film motor
// values. Every command first asks the printer's model as the page does when it is shown, and
// goes no further on a printer that is not a retransfer printer.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "pages/retransfer.h"

namespace halvex {

namespace {

// Filled by the parser and read by the run functions. print and retransfer stay 0 when their
// options are left out, so adjust with only --print 10 passes 10 and 0.
struct RetransferArgs {
    int sensor = 0;
    std::string motor, direction;
    std::string cam;
    int position = 0;
    std::string adc;
    int print = 0, retransfer = 0;
};

constexpr int kRetransferFirstSensor = 29;
constexpr int kRetransferLastSensor = 39;

// Joins the channel names with commas, none before the first. Both the help of adc and the error
// for an unknown channel use it, so the two lists follow the table together.
std::string AdcItemList() {
    std::string list;
    for (const AdcChannel& c : kAdcChannels) list += (list.empty() ? "" : ", ") + U8(c.item);
    return list;
}

// Opens the page on the console and checks the model as the page does when it is shown; for a
// retransfer printer, presses the button. A printer of another kind is said on standard
// error: the command never reached its work.
int RunRetransferButton(Session& session, const std::function<PageOutcome(RetransferPage&)>& press) {
    const CliOptions& options = session.Options();
    ConsoleWorkflow<RetransferPage> console(session);
    RetransferPage& page = console.page;
    const PageOutcome shown = page.OnShowPage();
    // press runs only once the page has been shown successfully; on failure the callback is
    // dropped and the outcome of showing the page is what gets reported.
    if (!shown.Succeeded()) return ReportOutcome(options, shown, ResultLine::kTextOnStandardError);
    return ReportOutcome(options, press(page));
}

int RunRetransferSensor(Session& session, int sensor) {
    return RunRetransferButton(session, [&](RetransferPage& page) { return page.ReadSensor(sensor); });
}

int RunRetransferMotor(Session& session, const RetransferArgs& args) {
    const RetransferMotor* motor = FindRetransferMotor(args.motor);
    // The index found here is used again in buttonIds, so each motor's ids must be in the order of
    // kMotorDirections: a word found at index 1 picks buttonIds[1]. A word not found leaves the
    // index at the table's size.
    size_t direction = 0;
    while (direction < kMotorDirections.size() && args.direction != kMotorDirections[direction].word) ++direction;
    // Must stay ahead of the buttonIds lookup, which would otherwise follow a null motor or read
    // past the last direction.
    if (!motor || direction == kMotorDirections.size()) return Usage("unknown motor or direction");
    const int buttonId = motor->buttonIds[direction];
    return RunRetransferButton(session, [&](RetransferPage& page) { return page.OnMotorButton(buttonId); });
}

int RunRetransferPosition(Session& session, const RetransferArgs& args) {
    // Any word but heat-cam means the flat cam, which holds because the option admits just these
    // two words.
    const Cam cam = args.cam == "heat-cam" ? Cam::Heat : Cam::Flat;
    // The valid numbers depend on the cam, so the pair is looked up here and not range-checked by
    // the parser: 3 fits the flat cam but not the heat cam, and the message names the range of the
    // cam given.
    const RetransferPosition* position = FindRetransferPosition(cam, args.position);
    if (!position)
        return Usage(args.cam + (cam == Cam::Heat ? " takes the positions 1 to 2" : " takes the positions 1 to 5"));
    const int buttonId = position->buttonId;
    return RunRetransferButton(session, [&](RetransferPage& page) { return page.OnPositionButton(buttonId); });
}

int RunRetransferAdc(Session& session, const RetransferArgs& args) {
    // A negative index means that no channel has this name. The parser does not check the word, so
    // this is where a mistyped channel is caught.
    const int index = FindAdcChannel(args.adc);
    if (index < 0) return Usage("unknown ADC channel \"" + args.adc + "\" (" + AdcItemList() + ")");
    return RunRetransferButton(session, [&](RetransferPage& page) {
        // OnReadAdc has no parameter for the channel, so the index is set on the page first,
        // inside the callback and thus after OnShowPage.
        page.m_nAdcIndex = index;
        return page.OnReadAdc();
    });
}

int RunRetransferFilmRead(Session& session) {
    return RunRetransferButton(session, [](RetransferPage& page) { return page.OnReadValues(); });
}

int RunRetransferFilmAdjust(Session& session, const RetransferArgs& args) {
    // Both values are tested before the page is opened, so one bad value stops the whole
    // adjustment: 15 with -30 goes on, 15 with 12 is refused.
    if (!IsValidFilmAdjustment(args.print) || !IsValidFilmAdjustment(args.retransfer))
        return Usage("--print and --retransfer take a multiple of 5 from -30 to 30");
    return RunRetransferButton(session, [&](RetransferPage& page) {
        page.m_nPrintAdjust = args.print;
        page.m_nRetransferAdjust = args.retransfer;
        return page.OnFineAdjust();
    });
}

}  // namespace

void AddRetransferCommands(CLI::App& app, CliContext& context) {
    // The options refer to these fields and the functions registered below read them later, so
    // each of those functions holds a share of the struct.
    auto args = std::make_shared<RetransferArgs>();
    auto* group = app.add_subcommand("retransfer",
                                     "Retransfer printers: film, feeder and cam sensors and motors, "
                                     "cam positions, ADC channels, film motor values");
    group->require_subcommand(1);

    auto* sensor = group->add_subcommand("sensor", "Read one of the sensors 29 to 39");
    sensor->add_option("N", args->sensor, "Sensor number, 29 to 39")
        ->required()
        ->check(CLI::Range(kRetransferFirstSensor, kRetransferLastSensor));
    context.Add(sensor, [args](Session& session) { return RunRetransferSensor(session, args->sensor); });

    // The parser's word lists come from the motor and direction tables, so a row added there is
    // accepted here without a change; the option descriptions list the words by hand.
    std::vector<std::string> motors, directions;
    for (const RetransferMotor& m : kRetransferMotors) motors.push_back(m.cliName);
    for (const MotorDirection& d : kMotorDirections) directions.push_back(d.word);
    auto* motor = group->add_subcommand("motor", "Drive a motor backwards, stop it, or drive it forwards");
    motor->add_option("MOTOR", args->motor, "film-supply, film-take, feeder, heater-cam or flat-cam")
        ->required()
        ->check(CLI::IsMember(motors));
    motor->add_option("DIRECTION", args->direction, "back, stop or forward")
        ->required()
        ->check(CLI::IsMember(directions));
    context.Add(motor, [args](Session& session) { return RunRetransferMotor(session, *args); });

    auto* position = group->add_subcommand("position", "Move the heat cam (1-2) or the flat cam (1-5) to a position");
    position->add_option("CAM", args->cam, "heat-cam or flat-cam")
        ->required()
        ->check(CLI::IsMember({"heat-cam", "flat-cam"}));
    position->add_option("POSITION", args->position, "Position number")->required();
    context.Add(position, [args](Session& session) { return RunRetransferPosition(session, *args); });

    auto* adc = group->add_subcommand("adc", "Read an ADC channel: " + AdcItemList());
    adc->add_option("CHANNEL", args->adc, "Channel as the page lists it, such as #7-1")->required();
    context.Add(adc, [args](Session& session) { return RunRetransferAdc(session, *args); });

    auto* film = group->add_subcommand("film-motor", "Read the film motor values, or fine-adjust them");
    // A group inside the group: film-motor needs read or adjust after it, and the functions are
    // registered for those two, not for film-motor itself.
    film->require_subcommand(1);
    auto* read = film->add_subcommand("read", "Read the film motor values");
    context.Add(read, RunRetransferFilmRead);
    auto* adjust = film->add_subcommand("adjust", "Adjust the film motors, then read the values again");
    // Neither adjustment is required, and their range is tested in RunRetransferFilmAdjust, not
    // while parsing.
    adjust->add_option("--print", args->print, "Print adjustment: a multiple of 5 from -30 to 30 (default 0)");
    adjust->add_option("--retransfer", args->retransfer,
                       "Retransfer adjustment: a multiple of 5 from -30 to 30 (default 0)");
    context.Add(adjust, [args](Session& session) { return RunRetransferFilmAdjust(session, *args); });
}

}  // namespace halvex
