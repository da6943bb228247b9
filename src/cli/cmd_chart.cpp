// chart: the connected model's position test chart.
#include <CLI/CLI.hpp>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "service/chart_print.h"

namespace halvex {

namespace {

int RunChart(Session& session) {
    const CliOptions& options = session.Options();
    ConsolePage console(session);
    if (IsNotConnected(console.open)) return NotConnected(options, console.open, console.page);
    CFactoryFn& fn = console.page.m_FactoryFn;
    const Result open = console.open;
    Result result = open != kOk ? open : fn.DoPrintChart2(ChartJobForModel(fn.m_nModelSN));
    fn.CloseUsbConnection();
    return ReportResult(options, fn, result);
}

}  // namespace

void AddChartCommand(CLI::App& app, CliContext& context) {
    context.Add(app.add_subcommand("chart", "Print the position test chart of the connected model"), RunChart);
}

}  // namespace halvex
