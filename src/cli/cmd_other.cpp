// other: the Other Checking page's sensors, card roller, fan, ribbon lamp, temperature and
// encoder counts, one button per command.
#include <CLI/CLI.hpp>
#include <memory>
#include <set>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "pages/other_check.h"

namespace halvex {

namespace {

// Wider than the set of buttons the page has: the number is typed, so any value from 0 to 255
// reaches ReadSensor.
constexpr int kOtherSensorMax = 255;
// Taken from the size of the page's table, so the range check on ENCODER follows it; the help
// texts that name encoders 1 to 3 are written out by hand and do not.
constexpr int kOtherEncoderCount = static_cast<int>(kOtherEncoderItems.size());

// One instance serves all the subcommands of the group. They can share the word field because
// require_subcommand(1) lets a single subcommand through per run.
struct OtherArgs {
    int sensor = 0;
    std::string word;           // the word of a fan, roller or lamp command
    std::string encoderAction;  // select or read
    int encoder = 1;
};

using OtherConsole = ConsoleWorkflow<OtherCheckPage>;

// What a group of command buttons drives, for the help text.
std::string OtherCommandHelp(const std::string& name) {
    // A group name not listed here still gets the general text at the end, so a new group in the
    // button table has help without a change here.
    if (name == "roller") return "Move the card roller motor";
    if (name == "fan") return "Switch the print head fan";
    if (name == "lamp") return "Switch the ribbon sensor lamp";
    return "Send the " + name + " command";
}

int RunOtherSensor(Session& session, int sensor) {
    OtherConsole console(session);
    return ReportOutcome(session.Options(), console.page.ReadSensor(sensor));
}

int RunOtherCommand(Session& session, const OtherCommandButton& button) {
    OtherConsole console(session);
    return ReportOutcome(session.Options(), console.page.OnCommandButton(button.buttonId));
}

int RunOtherTemperature(Session& session) {
    OtherConsole console(session);
    return ReportOutcome(session.Options(), console.page.OnReadTemperature());
}

int RunOtherEncoder(Session& session, const OtherArgs& args) {
    OtherConsole console(session);
    // The command line counts encoders from 1 and the page from 0: encoder 3 becomes index 2. The
    // index is set before the handler is called, because neither handler takes it as an argument.
    console.page.m_nEncoderIndex = args.encoder - 1;
    return ReportOutcome(session.Options(), args.encoderAction == "select" ? console.page.OnSelectEncoder()
                                                                           : console.page.OnReadEncoder());
}

}  // namespace

void AddOtherCommands(CLI::App& app, CliContext& context) {
    // Shared ownership, because the parser writes into these fields and the registered functions
    // read them after this function has returned; the captured pointers keep the struct alive
    // until then.
    auto args = std::make_shared<OtherArgs>();
    auto* group = app.add_subcommand("other",
                                     "Other checking: sensors, card roller, fan, ribbon lamp, temperature, "
                                     "encoder counts");
    group->require_subcommand(1);

    auto* sensor = group->add_subcommand("sensor", "Read one sensor (the page's buttons are 1-6, 15-25, 41-44)");
    sensor->add_option("N", args->sensor, "Sensor number, 0 to 255")->required()->check(CLI::Range(0, kOtherSensorMax));
    context.Add(sensor, [args](Session& session) { return RunOtherSensor(session, args->sensor); });

    // One subcommand per group of command buttons, one word per button.
    std::set<std::string> names;
    for (const OtherCommandButton& button : kOtherCommandButtons) {
        // insert reports false for a name already seen, so a group with two buttons makes one
        // subcommand, at its first button. A second add_subcommand with the same name would make
        // CLI11 throw.
        if (!names.insert(button.cliName).second) continue;
        std::vector<std::string> words;
        for (const OtherCommandButton& b : kOtherCommandButtons)
            if (std::string(b.cliName) == button.cliName) words.push_back(b.cliWord);
        std::string help;
        for (const std::string& w : words) help += (help.empty() ? "" : "|") + w;
        auto* sub = group->add_subcommand(button.cliName, OtherCommandHelp(button.cliName) + ": " + help);
        sub->add_option("WORD", args->word, help)->required()->check(CLI::IsMember(words));
        const std::string name = button.cliName;
        context.Add(sub, [args, name](Session& session) {
            // The result is dereferenced without a null test. That rests on the checks before it:
            // name comes from the table, and IsMember admitted only words from rows with that
            // name.
            return RunOtherCommand(session, *FindOtherCommandButton(name, args->word));
        });
    }

    auto* temperature = group->add_subcommand("temperature", "Read the printer's temperature");
    context.Add(temperature, RunOtherTemperature);

    auto* encoder = group->add_subcommand("encoder",
                                          "Select an encoder, or read its count (1 ribbon take, "
                                          "2 ribbon supply, 3 film supply)");
    encoder->add_option("ACTION", args->encoderAction, "select or read")
        ->required()
        ->check(CLI::IsMember({"select", "read"}));
    encoder->add_option("ENCODER", args->encoder, "Encoder number, 1 to 3")
        ->required()
        ->check(CLI::Range(1, kOtherEncoderCount));
    context.Add(encoder, [args](Session& session) { return RunOtherEncoder(session, *args); });
}

}  // namespace halvex
