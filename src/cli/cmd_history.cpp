// history, report: what the service history holds for a printer, and the service report
// written from it (with the printer read now, or from the history alone).
#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "pages/history.h"
#include "pages/printer_commands.h"
#include "pages/printer_info.h"
#include "pages/printer_scope.h"
#include "pages/printer_settings.h"
#include "platform/atomic_file.h"
#include "platform/state_files.h"
#include "platform/text.h"
#include "report/service_report.h"

namespace halvex {

namespace {

struct HistoryArgs {
    std::string since;
    bool offline = false;
    std::string output;
};

// A date "YYYY-MM-DD", optionally with a time "THH:MM[:SS]" after it.
bool IsIsoDate(const std::string& text) {
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != 10 && text.size() != 16 && text.size() != 19) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != kShape[i]) return false;
    return true;
}

void PrintWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) std::fprintf(stderr, "halvex-fix: %s\n", warning.c_str());
}

// The serial of --serial, or of the printer attached (its outcome says why there is none).
std::wstring PrinterSerial(Session& session, PageOutcome& out) {
    if (!session.Options().serial.empty()) return ToWide(session.Options().serial);
    ConsoleWorkflow<PrinterCommandsPage> console(session);
    out = console.page.BeginOutcome();
    std::wstring serial;
    {
        PrinterScope printer(console.page);
        if (!printer.Refuse(out)) out.result = console.page.m_FactoryFn.GetSerialNumber(serial);
    }
    if (out.result == kOk && serial.empty()) out.result = kErrGenFailure;  // the printer gave no serial
    out = console.page.FinishOutcome(std::move(out));
    return serial;
}

int RunHistory(Session& session, const HistoryArgs& args) {
    const CliOptions& options = session.Options();
    if (!args.since.empty() && !IsIsoDate(args.since)) return Usage("--since takes a date such as 2024-05-01");
    PageOutcome out;
    const std::wstring serial = PrinterSerial(session, out);
    if (serial.empty()) return ReportOutcome(options, out);
    const HistoryRead history = ReadPrinterHistory(serial);
    PrintWarnings(history.warnings);
    OutcomeValue::List rows;
    for (const HistoryRecord& r : history.records) {
        // ISO times in UTC compare as texts; a date alone is the start of its day.
        if (r.time < args.since) continue;
        if (options.json) {
            std::printf("%s\n", HistoryLine(r).c_str());
            continue;
        }
        std::string arguments;
        for (const auto& [key, value] : r.arguments)
            arguments += (arguments.empty() ? "" : " ") + key + "=" + ValueText(value);
        rows.emplace_back(OutcomeValue::Record{{"time", OutcomeValue::Utf8(r.time)},
                                               {"front_end", OutcomeValue::Utf8(r.frontEnd)},
                                               {"operation", OutcomeValue::Utf8(r.operation)},
                                               {"arguments", OutcomeValue::Utf8(arguments)},
                                               {"result", r.result}});
    }
    // The records themselves are the JSON output: one line each, as the history keeps them.
    if (options.json) return kExitOk;
    out = PageOutcome();
    out.Set("serial", serial);
    out.Set("records", std::move(rows), ValueShow::kTable);
    return ReportOutcome(options, out, ResultLine::kNever);
}

// The printer's settings for a live report; none when they could not be read at all.
std::optional<SettingsSnapshot> ReadSettings(Session& session) {
    ConsoleWorkflow<PrinterSettingsPage> console(session);
    SettingsSnapshot snapshot;
    if (!console.page.ReadCurrent(&snapshot).connected) return std::nullopt;
    return snapshot;
}

int RunReport(Session& session, const HistoryArgs& args) {
    const CliOptions& options = session.Options();
    if (args.offline && options.serial.empty()) return Usage("report --offline needs --serial");
    ConsoleWorkflow<PrinterInfoPage> console(session);
    std::optional<PageOutcome> live;
    std::wstring serial = ToWide(options.serial);
    if (!args.offline) {
        // The read is a visit's reading: the history keeps it before the report is made.
        live = console.page.ReadPrinter();
        if (!live->connected) return ReportOutcome(options, *live);
        if (serial.empty()) serial = console.page.OpenedPrinter().serial;
    }
    const HistoryRead history = ReadPrinterHistory(serial);
    PrintWarnings(history.warnings);
    ServiceReport report = MakeServiceReport(serial, live ? &*live : nullptr, history);
    if (live) report.settings = ReadSettings(session);
    const std::string text = options.json ? ServiceReportJson(report, console.page.m_LangTable)
                                          : ServiceReportHtml(report, console.page.m_LangTable, session.Language());
    if (options.json && args.output.empty()) {
        std::fputs(text.c_str(), stdout);
        return kExitOk;
    }
    const std::string path = !args.output.empty() ? args.output : ReportFileName(report);
    PageOutcome out;
    std::string error;
    if (!WriteFileAtomically(path, text, &error)) {
        out.result = kErrGenFailure;
        out.resultText = Utf8ToWide(error);
        return ReportOutcome(options, out, ResultLine::kOnFailure);
    }
    out.Set("report", OutcomeValue::Utf8(path));
    return ReportOutcome(options, out, ResultLine::kNever);
}

}  // namespace

void AddHistoryCommands(CLI::App& app, CliContext& context) {
    auto args = std::make_shared<HistoryArgs>();
    auto* history = app.add_subcommand("history", "The service history of the printer (--serial, or the one attached)");
    history->add_option("--since", args->since, "Only records from this date on (2024-05-01)");
    context.Add(history, [args](Session& session) { return RunHistory(session, *args); });

    auto* report = app.add_subcommand("report", "Write the service report of the printer as one HTML file");
    report->add_flag("--offline", args->offline, "From the history alone, without reading the printer");
    report->add_option("-o,--output", args->output, "The file to write (default halvex-report-SERIAL-DATE.html)");
    context.Add(report, [args](Session& session) { return RunReport(session, *args); });
}

}  // namespace halvex
