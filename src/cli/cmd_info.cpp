// list, info, status: what is attached, what it is, and how it is.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "cli/outcome_report.h"
#include "link/usb_link.h"
#include "models/models.h"
#include "pages/printer_commands.h"
#include "pages/printer_info.h"
#include "platform/text.h"

namespace halvex {

namespace {

// The serial number discovery gives a printer: the last part of its instance ID
// ("USB\VID_E4A7&PID_0302\<serial>"). Nothing for a device named on the command line,
// whose instance ID is made from its path.
std::optional<std::string> DiscoveredSerial(const CliOptions& options, const UsbPrinterInterface& entry) {
    const size_t slash = entry.instanceId.find_last_of('\\');
    if (!options.device.empty() || slash == std::string::npos) return std::nullopt;
    return entry.instanceId.substr(slash + 1);
}

// list reads no printer and has no outcome: it prints what discovery finds, and its JSON is an
// array of printers at the top level (the one command whose JSON is not an object), which the
// scripts that pick a printer read as it is.
int RunList(const CliOptions& options) {
    std::vector<UsbPrinterInterface> list = ListVendorInterfaces(CurrentEnumerator(), kUsbPrinterVendorId);
    json out = json::array();
    int instance = 0;
    for (const UsbPrinterInterface& entry : list) {
        ++instance;
        uint32_t usbId = VidPidFromInstanceId(entry.instanceId);
        uint32_t pid = ProductIdFromPath(entry.devicePath);
        if (pid == 0) pid = usbId & 0xFFFF;
        int model = FindModelByUsbId((kUsbPrinterVendorId << 16) | pid);
        const wchar_t* name = GetModelDisplayName(model);
        std::string nameText = name ? U8(name) : "(unlisted)";
        const std::optional<std::string> serial = DiscoveredSerial(options, entry);
        if (options.json) {
            out.push_back({{"instance", instance},
                           {"path", entry.devicePath},
                           {"vid", Format("%04X", usbId >> 16)},
                           {"pid", Format("%04X", pid)},
                           {"model", model},
                           {"name", nameText},
                           {"serial", serial ? json(*serial) : json(nullptr)},
                           {"active", entry.active}});
        } else {
            // A path and a serial come from the system and the device: printed on one line each.
            const std::string serialText = serial ? "  serial " + LogSafeText(*serial) : "";
            std::printf("%d  %s  %04X:%04X  model %d %s%s  %s\n", instance, LogSafeText(entry.devicePath).c_str(),
                        usbId >> 16, pid, model, nameText.c_str(), serialText.c_str(),
                        entry.active ? "active" : "inactive");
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

}  // namespace

void AddInfoCommands(CLI::App& app, CliContext& context) {
    context.Add(app.add_subcommand("list", "List the printers of the vendor"),
                [&context](Session&) { return RunList(context.options); });
    context.Add(app.add_subcommand("info", "Read the printer information"), RunInfo);
    context.Add(app.add_subcommand("status", "Read the printer status and busy state"), RunStatus);
}

}  // namespace halvex
