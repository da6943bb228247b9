/*
 * Builds the command line with CLI11, parses it and runs the one command it names. Command groups
 * register their subcommands and callbacks in a shared CliContext before parsing, and parsing
 * fills the options those callbacks read later. Parse errors become a usage status. After a good
 * parse the environment is set first, then the session is prepared, then the matching callback
 * runs and its result is the exit status.
 */
#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "platform/text.h"

namespace halvex {

namespace {

// The command groups, in the order --help lists them.
constexpr void (*kCommandGroups[])(CLI::App&, CliContext&) = {
    AddInfoCommands,   AddModelsCommand,      AddSendCommand,       AddChartCommand,
    AddRecoverCommand, AddMagCommands,        AddCalibrateCommands, AddModuleCommands,
    AddOtherCommands,  AddRetransferCommands, AddSettingsCommands,  AddHistoryCommands,
};

void AddGlobalOptions(CLI::App& app, CliOptions& options) {
    // The model is optional, so --simulate may stand without a value.
    app.add_option("--simulate", options.simulate,
                   "Use the simulated printer (MODEL: number, name such as G250, or product ID such as 0x0302)")
        ->expected(0, 1);
    app.add_option("--scenario", options.scenario, "Scenario file of the simulated printer");
    app.add_option("--device", options.device, "Open this device path instead of discovering");
    app.add_option("--pid", options.pid, "Product ID of --device, hexadecimal");
    app.add_option("--serial", options.serial, "Open the printer with this serial number");
    app.add_option("--lang", options.lang, "Language: en, zh-CN or zh-TW (default: the interface language)");
    app.add_option("--log-dir", options.logDir, "Folder of the link log");
    app.add_option("--log-level", options.logLevel, "Link log level")->check(CLI::Range(1, 5));
    app.add_flag("--json", options.json, "Print JSON");
    app.add_flag("-v,--verbose", options.verbose, "Trace steps to standard error");
    app.set_version_flag("--version", "halvex-fix " HALVEX_VERSION_TEXT, "Print the version and exit");
}

// The command path given so far ("halvex-fix calibrate") and the first word after it that is
// no command of it, for the error of a missing or unknown command.
std::string CommandPath(const CLI::App& app) {
    std::string path = app.get_name();
    // Follows one parsed subcommand per level until none is left, so "calibrate position" gives
    // "halvex-fix calibrate position".
    for (const CLI::App* sub = &app;;) {
        const auto parsed = sub->get_subcommands();
        if (parsed.empty()) break;
        sub = parsed.front();
        path += " " + sub->get_name();
    }
    return path;
}

// Returns 0 when the error is of another kind, which tells RunCli to let CLI11 report it. Only a
// required item that is missing while words are left over counts as an unknown command.
int UnknownCommand(const CLI::App& app, const CLI::ParseError& e) {
    const std::vector<std::string> left = app.remaining();
    const std::string path = CommandPath(app);
    if (left.empty() || !dynamic_cast<const CLI::RequiredError*>(&e)) return 0;
    return Usage("unknown command \"" + left.front() + "\" for " + path + " (" + path + " --help lists its commands)");
}

}  // namespace

int RunCli(int argc, char** argv) {
    CLI::App app{"halvex-fix: service tool for Halvex USB ID-card printers", "halvex-fix"};
    CliContext context;
    AddGlobalOptions(app, context.options);
    app.require_subcommand(1);
    // CLI11 subcommands take this setting from their parent when they are created, so it has to
    // come before the groups are added.
    app.fallthrough();  // the global options may also follow the command: "status --json"
    // Some groups keep a reference to context in their callbacks, so it must live until the
    // command has run.
    for (auto addGroup : kCommandGroups) addGroup(app, context);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (int code = UnknownCommand(app, e)) return code;
        // Help and version requests also arrive as parse errors; CLI11 prints them and gives 0,
        // which counts as success.
        int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }
    const CliOptions& options = context.options;
    // Both variables are set before the session exists, so code that reads them from there on sees
    // the values of the command line.
    if (options.verbose) SetEnvironment("HALVEX_DEBUG", "1");
    if (!options.logDir.empty()) SetEnvironment("HALVEX_LOG_DIR", options.logDir.c_str());

    Session session(options);
    if (int rc = session.Prepare()) return rc;
    for (const CliContext::Command& command : context.commands)
        if (command.subcommand->parsed()) return command.run(session);
    // Reached only if no registered command was parsed, as require_subcommand already refuses an
    // empty command line.
    return Usage("no command given");
}

}  // namespace halvex
