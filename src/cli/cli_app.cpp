#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/console_ui.h"
#include "cli/simulation.h"
#include "link/usb_link.h"
#include "localization/language_table.h"
#include "models/models.h"
#include "pages/printer_info.h"
#include "protocol/mag_tracks.h"
#include "service/chart_print.h"
#include "platform/enumerator.h"
#include "platform/text.h"

namespace halvex {

namespace {

using json = nlohmann::json;

std::string U8(const std::wstring& w) { return WideToUtf8(w); }

void PrintJson(const json& j) { std::printf("%s\n", j.dump(2).c_str()); }

// Everything a command needs around its printer: where the printer comes from, the
// language and the log folder.
class Session {
public:
    explicit Session(const CliOptions& options) : m_options(options) {}

    // Sets up the simulated printer or the given device path; returns an exit status.
    int Prepare() {
        auto language = LanguageFromOption(m_options.lang);
        if (!language) return Usage("unknown language \"" + m_options.lang + "\" (en, zh-CN, zh-TW)");
        m_language = *language;
        if (m_options.simulate) {
            std::string error;
            m_simulation = StartSimulation(*m_options.simulate, m_options.scenario, &error);
            if (!m_simulation) return Usage(error);
        } else if (!m_options.scenario.empty()) {
            return Usage("--scenario needs --simulate");
        }
        if (!m_options.device.empty()) {
            if (m_options.simulate) return Usage("--device and --simulate exclude each other");
            uint32_t pid = 0;
            if (!m_options.pid.empty()) {
                auto parsed = ParseProductId(m_options.pid);
                if (!parsed) return Usage("--pid takes a hexadecimal product ID such as 0x0302");
                pid = *parsed;
            } else {
                pid = ProductIdFromPath(m_options.device);
            }
            std::string name = m_options.device.substr(m_options.device.find_last_of('/') + 1);
            m_deviceList.Entries().push_back(
                {Format("USB\\VID_%04X&PID_%04X\\", kUsbPrinterVendorId, pid) + name, m_options.device, true});
            m_previousEnumerator = SetCurrentEnumerator(&m_deviceList);
        } else if (!m_options.pid.empty()) {
            return Usage("--pid goes with --device");
        }
        return kExitOk;
    }

    ~Session() {
        if (m_previousEnumerator) SetCurrentEnumerator(m_previousEnumerator);
    }

    // Gives a service object its language, its log folder and level.
    void Configure(PageBase& page) {
        page.LoadPageLanguage(m_language);
        Configure(page.m_FactoryFn);
    }
    void Configure(CFactoryFn& fn) {
        std::string folder = m_options.logDir.empty() ? StateFolder() : m_options.logDir;
        MakeFolders(folder);
        fn.SetAppInfo(ToWide(folder), L"HalvexFixTool");
        fn.m_dwLinkLogLevel = static_cast<uint32_t>(m_options.logLevel);
    }

    Result Open(CFactoryFn& fn) {
        std::wstring serial = ToWide(m_options.serial);
        return fn.OpenUsbConnection(serial.empty() ? nullptr : serial.c_str());
    }

    LanguageId Language() const { return m_language; }

    static int Usage(const std::string& message) {
        std::fprintf(stderr, "halvex-fix: %s\n", message.c_str());
        return kExitUsage;
    }

private:
    const CliOptions& m_options;
    LanguageId m_language = kLanguageEnglish;
    std::unique_ptr<Simulation> m_simulation;
    FixedEnumerator m_deviceList;
    DeviceEnumerator* m_previousEnumerator = nullptr;
};

int NotConnected(const CliOptions& options, Result open, PageBase& page) {
    std::wstring text = page.Tr(L"Printer is not connected!");
    if (options.json)
        PrintJson({{"result", open}, {"result_text", U8(text)}});
    else
        std::fprintf(stderr, "%s\n", U8(text).c_str());
    return kExitNotConnected;
}

// A page on the console with the printer opened for one command.
struct ConsolePage {
    explicit ConsolePage(Session& session) : page(ui) {
        session.Configure(page);
        open = session.Open(page.m_FactoryFn);
    }
    ConsoleUi ui;
    PageBase page;
    Result open = kOk;
};

int ExitFor(Result r) {
    if (IsNotConnected(r)) return kExitNotConnected;
    return r == kOk ? kExitOk : kExitFailure;
}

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

int RunInfo(const CliOptions& options, Session& session) {
    ConsoleUi ui;
    PrinterInfoPage page(ui);
    session.Configure(page);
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
    if (options.json) {
        const wchar_t* name = GetModelDisplayName(result.model);
        PrintJson({{"result", result.openResult}, {"model", result.model},
                   {"name", name ? U8(name) : U8(page.m_FactoryFn.m_szModelName)}, {"rows", rows}});
    }
    return ExitFor(result.openResult);
}

int RunStatus(const CliOptions& options, Session& session) {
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

int RunSend(const CliOptions& options, Session& session, const SendArgs& send) {
    if (!IsSafeCommandField(send.mnemonic, false))
        return Session::Usage("a mnemonic must be printable text without \";\"");
    if (send.args.size() > 4) return Session::Usage("at most four arguments");
    for (const std::string& a : send.args)
        if (!IsSafeCommandField(a, true)) return Session::Usage("an argument must be printable text without \";\"");
    std::vector<uint8_t> data;
    if (!send.dataFile.empty()) {
        std::ifstream in(send.dataFile, std::ios::binary);
        if (!in) return Session::Usage("cannot read the data file " + send.dataFile);
        try {
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {  // a folder or a read error: the stream buffer throws
            return Session::Usage("cannot read the data file " + send.dataFile);
        }
        if (in.bad()) return Session::Usage("cannot read the data file " + send.dataFile);
    }

    ConsolePage console(session);
    if (IsNotConnected(console.open)) return NotConnected(options, console.open, console.page);
    CFactoryFn& fn = console.page.m_FactoryFn;
    const Result open = console.open;
    const char* a[4] = {};
    for (size_t i = 0; i < send.args.size(); ++i) a[i] = send.args[i].c_str();
    CHlxCmd& cmd = *fn.Cmd();
    Result result = open != kOk ? open
                                : cmd.DoCommand(send.mnemonic.c_str(), a[0], a[1], a[2], a[3],
                                                send.dataFile.empty() ? nullptr : data.data(),
                                                static_cast<uint32_t>(data.size()));
    const uint8_t* reply = nullptr;
    uint32_t length = 0;
    cmd.GetResponse(&reply, &length);
    int replyClass = length ? reply[0] : -1;
    std::string text = cmd.ReplyText();
    std::string hex;
    for (uint32_t i = 0; i < length; ++i) hex += Format(i ? " %02X" : "%02X", reply[i]);
    int32_t value = length ? cmd.GetResponseValue() : 0;
    fn.CloseUsbConnection();
    std::string resultText = result ? U8(fn.GetAlertText(result)) : "";
    if (options.json) {
        PrintJson({{"result", result}, {"result_text", resultText}, {"class", replyClass}, {"text", text},
                   {"value", value}, {"hex", hex}});
    } else {
        std::printf("Result: %u%s%s\n", result, result ? " " : "", resultText.c_str());
        std::printf("Class: %d\n", replyClass);
        if (replyClass == kReplyText)
            std::printf("Text: %s\n", text.c_str());
        else
            std::printf("Data: %s\n", hex.c_str());
        std::printf("Value: %d\n", value);
    }
    return ExitFor(result);
}

// Prints a job's result and its alert text; returns the exit status.
int ReportResult(const CliOptions& options, CFactoryFn& fn, Result result, json extra = json::object()) {
    std::string text = result ? U8(fn.GetAlertText(result)) : "";
    if (options.json) {
        extra["result"] = result;
        extra["result_text"] = text;
        PrintJson(extra);
    } else {
        std::printf("Result: %u%s%s\n", result, result ? " " : "", text.c_str());
        for (auto& [key, value] : extra.items()) std::printf("%s: %s\n", key.c_str(), value.dump().c_str());
    }
    return ExitFor(result);
}

int RunChart(const CliOptions& options, Session& session) {
    ConsolePage console(session);
    if (IsNotConnected(console.open)) return NotConnected(options, console.open, console.page);
    CFactoryFn& fn = console.page.m_FactoryFn;
    const Result open = console.open;
    Result result = open != kOk ? open : fn.DoPrintChart2(ChartJobForModel(fn.m_nModelSN));
    fn.CloseUsbConnection();
    return ReportResult(options, fn, result);
}

// "1,3" gives the mask of tracks 1 and 3: track numbers 1 to 3 separated by single commas;
// nothing for another text.
std::optional<uint8_t> TrackMaskFromList(const std::string& list) {
    uint8_t mask = 0;
    for (size_t i = 0; i < list.size(); i += 2) {
        char c = list[i];
        if (c < '1' || c > '3') return std::nullopt;
        if (i + 1 < list.size() && list[i + 1] != ',') return std::nullopt;
        mask |= kMagTrackBit[c - '1'];
    }
    if (mask == 0 || list.back() == ',') return std::nullopt;
    return mask;
}

int RunMagEncode(const CliOptions& options, CFactoryFn& fn, const MagArgs& mag) {
    uint8_t mask = 0;
    for (size_t t = 0; t < kMagTrackCount; ++t)
        if (mag.tracks[t]) mask |= kMagTrackBit[t];
    if (mask == 0) return Session::Usage("mag encode needs at least one of --t1, --t2, --t3");
    uint8_t failR1 = 0, failR2 = 0;
    auto text = [&](size_t t) { return mag.tracks[t] ? mag.tracks[t]->c_str() : nullptr; };
    Result result = fn.DoEncodeMagTrack(&mask, mag.high ? kMagCoercivityHigh : 0, text(0), text(1), text(2), &failR1,
                                        &failR2);
    fn.CloseUsbConnection();
    return ReportResult(options, fn, result, {{"fail_r1", failR1}, {"fail_r2", failR2}});
}

int RunMagRead(const CliOptions& options, CFactoryFn& fn, uint8_t mask) {
    MagTrackRecord record{};
    record.byFlag = mask;
    uint8_t failMask = 0;
    Result result = fn.Cmd()->ReadTrack(&record, &failMask);
    fn.CloseUsbConnection();
    json tracks = json::object();
    for (size_t t = 0; t < kMagTrackCount; ++t)
        if (mask & kMagTrackBit[t]) tracks[std::to_string(t + 1)] = std::string(MagTrackText(record, t));
    return ReportResult(options, fn, result, {{"fail_mask", failMask}, {"tracks", tracks}});
}

int RunMag(const CliOptions& options, Session& session, const MagArgs& mag) {
    std::optional<uint8_t> readMask = TrackMaskFromList(mag.readTracks);
    if (!mag.encode && !readMask) return Session::Usage("--tracks takes track numbers such as 1,2,3");
    for (const auto& track : mag.tracks)
        if (track && track->size() > kMagTrackMaxData) return Session::Usage("a track text holds at most 255 characters");
    ConsolePage console(session);
    if (IsNotConnected(console.open)) return NotConnected(options, console.open, console.page);
    CFactoryFn& fn = console.page.m_FactoryFn;
    const Result open = console.open;
    if (open != kOk) {
        fn.CloseUsbConnection();
        return ReportResult(options, fn, open);
    }
    return mag.encode ? RunMagEncode(options, fn, mag) : RunMagRead(options, fn, *readMask);
}

}  // namespace

std::optional<LanguageId> LanguageFromOption(const std::string& lang) {
    if (lang.empty()) {
        LanguageId detected = DetectUiLanguage();
        return detected == kLanguageChineseSimplified || detected == kLanguageChineseTraditional ? detected
                                                                                                 : kLanguageEnglish;
    }
    std::string lower;
    for (char c : lang) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "en") return kLanguageEnglish;
    if (lower == "zh-cn") return kLanguageChineseSimplified;
    if (lower == "zh-tw") return kLanguageChineseTraditional;
    return std::nullopt;
}

std::optional<uint16_t> ParseProductId(const std::string& text) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return static_cast<uint16_t>(std::stoul(digits, nullptr, 16));
}

bool IsSafeCommandField(const std::string& field, bool allowEmpty) {
    if (field.empty()) return allowEmpty;
    for (unsigned char c : field)
        if (c < 0x20 || c == 0x7F || c == ';') return false;
    return true;
}

int RunCli(int argc, char** argv) {
    CLI::App app{"halvex-fix: service tool for Halvex USB ID-card printers", "halvex-fix"};
    CliOptions options;
    app.add_option("--simulate", options.simulate,
                   "Use the simulated printer (MODEL: number, name such as G250, or product ID such as 0x0302)")
        ->expected(0, 1);
    app.add_option("--scenario", options.scenario, "Scenario file of the simulated printer");
    app.add_option("--device", options.device, "Open this device path instead of discovering");
    app.add_option("--pid", options.pid, "Product ID of --device, hexadecimal");
    app.add_option("--serial", options.serial, "Open the printer with this serial number");
    app.add_option("--lang", options.lang, "Language: en, zh-CN or zh-TW (default: the interface language)");
    app.add_option("--log-dir", options.logDir, "Folder of the link log");
    app.add_option("--log-level", options.logLevel, "Link log level")->check(CLI::Range(1, 5));
    app.add_flag("--json", options.json, "Print JSON");
    app.add_flag("-v,--verbose", options.verbose, "Trace steps to standard error");
    app.require_subcommand(1);
    app.fallthrough();  // the global options may also follow the command: "status --json"

    auto* list = app.add_subcommand("list", "List the printers of the vendor");
    auto* info = app.add_subcommand("info", "Read the printer information");
    auto* status = app.add_subcommand("status", "Read the printer status and busy state");
    SendArgs send;
    auto* sendCmd = app.add_subcommand("send", "Send one command and show the reply");
    sendCmd->add_option("mnemonic", send.mnemonic, "Command mnemonic")->required();
    sendCmd->add_option("args", send.args, "Up to four arguments (\"\" for an empty one)");
    sendCmd->add_option("--data", send.dataFile, "File sent as the data phase");
    auto* chart = app.add_subcommand("chart", "Print the position test chart of the connected model");
    MagArgs mag;
    auto* magCmd = app.add_subcommand("mag", "Magnetic stripe encode and read");
    magCmd->require_subcommand(1);
    auto* magEncode = magCmd->add_subcommand("encode", "Encode and verify the tracks given");
    auto* hi = magEncode->add_flag("--hi")->description("High coercivity (default)");
    auto* lo = magEncode->add_flag("--lo")->description("Low coercivity");
    hi->excludes(lo);
    magEncode->add_option("--t1", mag.tracks[0], "Track 1 text");
    magEncode->add_option("--t2", mag.tracks[1], "Track 2 text");
    magEncode->add_option("--t3", mag.tracks[2], "Track 3 text");
    auto* magRead = magCmd->add_subcommand("read", "Read the tracks of the card inside");
    magRead->add_option("--tracks", mag.readTracks, "Tracks to read, such as 1,2,3");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? kExitOk : kExitUsage;
    }
    if (options.verbose) setenv("HALVEX_DEBUG", "1", 1);
    if (!options.logDir.empty()) setenv("HALVEX_LOG_DIR", options.logDir.c_str(), 1);

    Session session(options);
    if (int rc = session.Prepare()) return rc;
    if (list->parsed()) return RunList(options);
    if (info->parsed()) return RunInfo(options, session);
    if (status->parsed()) return RunStatus(options, session);
    if (sendCmd->parsed()) return RunSend(options, session, send);
    if (chart->parsed()) return RunChart(options, session);
    mag.encode = magEncode->parsed();
    mag.high = !lo->count();
    return RunMag(options, session, mag);
}

}  // namespace halvex
