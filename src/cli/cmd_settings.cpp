// settings: the printer's calibration values saved to a file before a repair, a file shown,
// compared with the printer and restored.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "pages/printer_settings.h"
#include "platform/text.h"

namespace halvex {

namespace {

using Operation = PrinterSettingsPage::Operation;

// Shared by the four operations, though each binds only some options: force belongs to save, only
// to diff and restore, dryRun and yes to restore. A field without an option on the command given
// keeps its default.
struct SettingsArgs {
    std::string file;
    std::vector<std::string> only;
    bool force = false;
    bool dryRun = false;
    bool yes = false;
};

int RunSettings(Session& session, Operation operation, const SettingsArgs& args) {
    ConsoleWorkflow<PrinterSettingsPage> console(session);
    // The serial from the command line goes to the page itself, before Run, and not into the
    // request.
    console.page.m_strSerial = ToWide(session.Options().serial);
    SettingsRequest request;
    request.file = args.file;
    // The names were checked while the command line was read.
    SelectionFromNames(args.only, &request.selection, nullptr);
    request.force = args.force;
    request.dryRun = args.dryRun;
    // --yes arrives as confirmed: the answer, given beforehand, to the question about a file saved
    // from another printer.
    request.confirmed = args.yes;
    const PageOutcome outcome = console.page.Run(operation, request);
    // A file shown needs no result line unless it could not be shown.
    return ReportOutcome(session.Options(), outcome,
                         operation == Operation::kShow ? ResultLine::kOnFailure : ResultLine::kAlways);
}

// The value is split at commas before it is checked, so --only positions,head becomes two names,
// each tested against kRestorableGroups. The option keeps a reference into args, so args must
// outlive the parsing.
void AddOnly(CLI::App* command, SettingsArgs& args) {
    command
        ->add_option("--only", args.only,
                     "The groups a restore writes, comma-separated (default: positions with the contact station's "
                     "bit of the flags, and head)")
        ->delimiter(',')
        ->check(CLI::IsMember(kRestorableGroups));
}

}  // namespace

void AddSettingsCommands(CLI::App& app, CliContext& context) {
    auto args = std::make_shared<SettingsArgs>();
    auto* group =
        app.add_subcommand("settings", "Save the printer's settings to a file, show, compare and restore one");
    group->require_subcommand(1);
    // Gives a command its FILE argument and its function. The outer lambda is used only within
    // this function, so it may capture by reference; the inner one runs later and therefore copies
    // the shared pointer and the operation.
    auto add = [&](CLI::App* command, Operation operation) {
        command->add_option("FILE", args->file, "The settings file")->required();
        context.Add(command, [args, operation](Session& session) { return RunSettings(session, operation, *args); });
    };

    auto* save = group->add_subcommand("save", "Read the printer's settings and write them to FILE");
    save->add_flag("--force", args->force, "Replace FILE when it exists");
    add(save, Operation::kSave);

    add(group->add_subcommand("show", "Show the settings FILE holds"), Operation::kShow);

    auto* diff = group->add_subcommand("diff", "Compare the printer's settings with FILE");
    AddOnly(diff, *args);
    add(diff, Operation::kDiff);

    auto* restore = group->add_subcommand("restore", "Write the settings of FILE that differ back to the printer");
    AddOnly(restore, *args);
    restore->add_flag("--dry-run", args->dryRun, "Show the plan only; write nothing");
    restore->add_flag("--yes", args->yes, "Restore a file saved from another printer without asking");
    add(restore, Operation::kRestore);
}

}  // namespace halvex
