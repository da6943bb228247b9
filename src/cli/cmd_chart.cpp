// chart: the connected model's position test chart.
#include <CLI/CLI.hpp>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "pages/printer_commands.h"
#include "platform/text.h"

namespace halvex {

namespace {

// The outcome of the page's PrintChart is passed straight to ReportOutcome, whose return value
// becomes the exit status.
int RunChart(Session& session) {
    ConsoleWorkflow<PrinterCommandsPage> console(session);
    return ReportOutcome(session.Options(), console.page.PrintChart());
}

}  // namespace

void AddChartCommand(CLI::App& app, CliContext& context) {
    // The command has no arguments of its own, so RunChart is registered directly, without a
    // lambda.
    context.Add(app.add_subcommand("chart", "Print the position test chart of the connected model"), RunChart);
}

}  // namespace halvex
