// recover: finishes what interrupted runs left on the printer (its journal of unfinished work)
// and ends the firmware tasks it has open.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "pages/printer_commands.h"

namespace halvex {

namespace {

int RunRecover(Session& session, std::optional<uint32_t> task) {
    ConsoleWorkflow<PrinterCommandsPage> console(session);
    return ReportOutcome(session.Options(), console.page.Recover(task));
}

}  // namespace

void AddRecoverCommand(CLI::App& app, CliContext& context) {
    auto task = std::make_shared<std::optional<uint32_t>>();
    auto* recover = app.add_subcommand(
        "recover", "Finish what an interrupted run left on the printer and end the firmware tasks it has open");
    recover
        ->add_option("--task", *task,
                     "End this task instead of searching for open ones (its number: the link log's TaskStart line)")
        ->check(CLI::Range(uint32_t{1}, uint32_t{INT32_MAX}));
    context.Add(recover, [task](Session& session) { return RunRecover(session, *task); });
}

}  // namespace halvex
