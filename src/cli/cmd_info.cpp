// list, info, status: what is attached, what it is, and how it is.
#include <CLI/CLI.hpp>
#include <cstdio>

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
        if (options.json) {
            out.push_back({{"instance", instance}, {"path", entry.devicePath},
                           {"vid", Format("%04X", usbId >> 16)}, {"pid", Format("%04X", pid)},
                           {"model", model}, {"name", nameText}, {"active", entry.active}});
        } else {
            std::printf("%d  %s  %04X:%04X  model %d %s  %s\n", instance, entry.devicePath.c_str(), usbId >> 16, pid,
                        model, nameText.c_str(), entry.active ? "active" : "inactive");
        }
    }
    if (options.json) PrintJson(out);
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
