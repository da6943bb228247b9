// list, info, status: what is attached, what it is, and how it is.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/command_groups.h"
#include "cli/console_session.h"
#include "link/usb_link.h"
#include "models/models.h"
#include "pages/printer_info.h"
#include "platform/text.h"

namespace halvex {

namespace {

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
    const CliOptions& options = session.Options();
    ConsoleWorkflow<PrinterInfoPage> console(session);
    PrinterInfoPage& page = console.page;
    std::wstring serial = ToWide(options.serial);
    PrinterInfoResult result = page.ReadPrinter(serial.empty() ? nullptr : serial.c_str());
    // The page has said "Printer is not connected!" already; JSON still gets its object.
    if (!result.read) return options.json ? NotConnected(options, result.openResult, page) : kExitNotConnected;
    json rows = json::array();
    for (int row = 0; row < kInfoRows; ++row) {
        std::string label = U8(page.Tr(kInfoRowLabels[row]));
        if (options.json)
            rows.push_back({{"label", label}, {"value", U8(result.values[row])}});
        else
            std::printf("%s: %s\n", label.c_str(), U8(result.values[row]).c_str());
    }
    // A read that failed somewhere is no success, though the rows show what could be read.
    const Result outcome = FirstFailure({result.openResult, result.readResult});
    const std::string text = outcome ? U8(page.m_FactoryFn.GetAlertText(outcome)) : "";
    if (options.json) {
        const wchar_t* name = GetModelDisplayName(result.model);
        PrintJson({{"result", outcome}, {"result_text", text}, {"model", result.model},
                   {"name", name ? U8(name) : U8(page.m_FactoryFn.m_szModelName)}, {"rows", rows}});
    } else if (outcome) {
        std::printf("Result: %u %s\n", outcome, text.c_str());
    }
    return ExitFor(outcome);
}

int RunStatus(Session& session) {
    const CliOptions& options = session.Options();
    ConsolePage console(session);
    if (IsNotConnected(console.open)) return NotConnected(options, console.open, console.page);
    CFactoryFn& fn = console.page.m_FactoryFn;
    const Result open = console.open;
    uint32_t status = 0;
    Result result = open == kOk ? fn.Cmd()->CheckDeviceStatus(&status, 1) : open;
    bool busy = result == kOk && fn.IsPrinterBusy(1);
    fn.CloseUsbConnection();
    std::wstring text = status == 0 && result == kOk ? console.page.Tr(L"Ready") : fn.GetAlertText(status ? status : result);
    if (options.json) {
        PrintJson({{"result", result}, {"status", status}, {"text", U8(text)}, {"busy", busy}});
    } else {
        std::printf("Status: 0x%08X %s\n", status, U8(text).c_str());
        std::printf("Busy: %s\n", busy ? "yes" : "no");
    }
    return ExitFor(result);
}

}  // namespace

void AddInfoCommands(CLI::App& app, CliContext& context) {
    context.Add(app.add_subcommand("list", "List the printers of the vendor"),
                [&context](Session&) { return RunList(context.options); });
    context.Add(app.add_subcommand("info", "Read the printer information"), RunInfo);
    context.Add(app.add_subcommand("status", "Read the printer status and busy state"), RunStatus);
}

}  // namespace halvex
