// list, info, status: what is attached, what it is, and how it is.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "cli/watch_commands.h"
#include "link/usb_link.h"
#include "models/models.h"
#include "pages/printer_commands.h"
#include "pages/printer_info.h"
#include "pages/printer_roster.h"
#include "pages/status_watch.h"
#include "platform/text.h"

namespace halvex {

namespace {

// The serial number discovery gives a printer: the last part of its instance ID
// ("USB\VID_E4A7&PID_0302\<serial>"). Nothing for a device named on the command line,
// whose instance ID is made from its path.
std::optional<std::string> DiscoveredSerial(const CliOptions& options, const AttachedPrinter& printer) {
    if (!options.device.empty() || printer.instanceId.find('\\') == std::string::npos) return std::nullopt;
    return printer.serial;
}

// list reads no printer and has no outcome: it prints what discovery finds, and its JSON is an
// array of printers at the top level (the one command whose JSON is not an object), which the
// scripts that pick a printer read as it is.
int RunList(const CliOptions& options) {
    json out = json::array();
    int instance = 0;
    const std::vector<AttachedPrinter> list = ListAttachedPrinters(false);
    for (const AttachedPrinter& printer : list) {
        ++instance;
        const std::string nameText = printer.modelName;
        const std::optional<std::string> serial = DiscoveredSerial(options, printer);
        if (options.json) {
            out.push_back({{"instance", instance},
                           {"path", printer.devicePath},
                           {"vid", Format("%04X", printer.usbId >> 16)},
                           {"pid", Format("%04X", printer.usbId & 0xFFFF)},
                           {"model", printer.model},
                           {"name", nameText},
                           {"serial", serial ? json(*serial) : json(nullptr)},
                           {"active", printer.active}});
        } else {
            // A path and a serial come from the system and the device: printed on one line each.
            const std::string serialText = serial ? "  serial " + LogSafeText(*serial) : "";
            std::printf("%d  %s  %04X:%04X  model %d %s%s  %s\n", instance, LogSafeText(printer.devicePath).c_str(),
                        printer.usbId >> 16, printer.usbId & 0xFFFF, printer.model, nameText.c_str(),
                        serialText.c_str(), printer.active ? "active" : "inactive");
        }
    }
    if (options.json) std::printf("%s\n", out.dump(2, ' ', false, json::error_handler_t::replace).c_str());
    else if (list.empty()) std::printf("No printer found.\n");
    return kExitOk;
}

int RunInfo(Session& session) {
    ConsoleWorkflow<PrinterInfoPage> console(session);
    return ReportOutcome(session.Options(), console.page.ReadPrinter(), ResultLine::kOnFailureAfter);
}

int RunStatus(Session& session) {
    ConsoleWorkflow<PrinterCommandsPage> console(session);
    return ReportOutcome(session.Options(), console.page.ReadStatus(), ResultLine::kNever);
}

// The options of the watching forms: --watch, and for status its --interval (only with --watch).
struct WatchOptions {
    bool watch = false;
    double interval = StatusWatch::kDefaultIntervalMs / 1000.0;
};

}  // namespace

void AddInfoCommands(CLI::App& app, CliContext& context) {
    auto listWatch = std::make_shared<WatchOptions>(), statusWatch = std::make_shared<WatchOptions>();
    CLI::App* list = app.add_subcommand("list", "List the printers of the vendor");
    list->add_flag("--watch", listWatch->watch, "Print a line each time a printer appears or goes away, until Ctrl-C");
    context.Add(list, [&context, listWatch](Session&) {
        return listWatch->watch ? RunListWatch(context.options) : RunList(context.options);
    });
    context.Add(app.add_subcommand("info", "Read the printer information"), RunInfo);
    CLI::App* status = app.add_subcommand("status", "Read the printer status and busy state");
    status->add_flag("--watch", statusWatch->watch, "Print a line each time the status changes, until Ctrl-C");
    status->add_option("--interval", statusWatch->interval, "Seconds between two reads with --watch (default 2)")
        ->needs("--watch");
    context.Add(status, [statusWatch](Session& session) {
        return statusWatch->watch ? RunStatusWatch(session, statusWatch->interval) : RunStatus(session);
    });
}

}  // namespace halvex
