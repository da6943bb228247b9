#pragma once
// The command groups of halvex-fix, one file each. A group adds its subcommands to the
// application and, for each, the function that runs it once the options are parsed and the
// printer is prepared.
#include <functional>
#include <vector>

#include "cli/cli_app.h"

namespace CLI {
class App;
}

namespace halvex {

class Session;

struct CliContext {
    struct Command {
        CLI::App* subcommand;
        std::function<int(Session&)> run;
    };
    CliOptions options;
    std::vector<Command> commands;

    // Registers what runs when subcommand was given on the command line.
    void Add(CLI::App* subcommand, std::function<int(Session&)> run) {
        commands.push_back({subcommand, std::move(run)});
    }
};

void AddInfoCommands(CLI::App& app, CliContext& context);        // list, info, status
void AddModelsCommand(CLI::App& app, CliContext& context);       // models
void AddSendCommand(CLI::App& app, CliContext& context);         // send
void AddChartCommand(CLI::App& app, CliContext& context);        // chart
void AddRecoverCommand(CLI::App& app, CliContext& context);      // recover
void AddMagCommands(CLI::App& app, CliContext& context);         // mag
void AddCalibrateCommands(CLI::App& app, CliContext& context);   // calibrate
void AddModuleCommands(CLI::App& app, CliContext& context);      // module
void AddOtherCommands(CLI::App& app, CliContext& context);       // other
void AddRetransferCommands(CLI::App& app, CliContext& context);  // retransfer
void AddSettingsCommands(CLI::App& app, CliContext& context);    // settings
void AddHistoryCommands(CLI::App& app, CliContext& context);     // history, report

}  // namespace halvex
