// The watch loops of status and list: the Qt-free watch and roster on the console.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "cli/console_session.h"
#include "cli/watch_commands.h"
#include "pages/printer_commands.h"
#include "pages/status_watch.h"
#include "platform/clock.h"
#include "platform/console_interrupt.h"
#include "platform/device_watch.h"
#include "platform/text.h"

namespace halvex {

namespace {

constexpr double kLongestIntervalSeconds = 3600;

// Set by Ctrl-C; the loops look at it between their waits.
std::atomic<bool> g_watchStop{false};

void RequestWatchStop(void*) { g_watchStop = true; }

// The local time of day of a line, "14:03:27".
std::string WatchTimeText() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char text[16] = {};
    std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&now));
    return text;
}

// One line of output, on its way at once: a script reads each change as it happens.
void PrintWatchLine(const CliOptions& options, const json& object, const std::string& text) {
    if (options.json) std::printf("%s\n", object.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    else std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void PrintStatusLine(const CliOptions& options, uint64_t elapsedMs, const LiveStatus& s, bool reconnected) {
    const std::string time = WatchTimeText();
    const std::string state = LiveStateName(s.State());
    const std::string text = U8(s.text);
    json j = {{"time", time}, {"elapsed_ms", elapsedMs}, {"state", state}, {"connected", s.connected}};
    std::string line = time + "  " + state;
    if (s.connected) {
        j.update({{"status", s.status},
                  {"text", text},
                  {"busy", s.busy},
                  {"path", s.printer.devicePath},
                  {"model", s.printer.modelName},
                  {"serial", s.printer.serial},
                  {"reconnected", reconnected}});
        line += Format("  0x%08X  ", s.status) + LogSafeText(text) + (s.busy ? "  busy: yes" : "  busy: no") + "  " +
                s.printer.modelName + " " + LogSafeText(s.printer.serial) + (reconnected ? "  (reconnected)" : "");
    } else {
        j["text"] = text;
        line += "  " + LogSafeText(text);
    }
    PrintWatchLine(options, j, line);
}

void PrintRosterLine(const CliOptions& options, const RosterChange& change) {
    const std::string time = WatchTimeText();
    const char* event = change.attached ? "attached" : "removed";
    const AttachedPrinter& p = change.printer;
    json j = {{"time", time},     {"event", event},      {"path", p.devicePath},
              {"model", p.model}, {"name", p.modelName}, {"serial", p.serial}};
    PrintWatchLine(
        options, j,
        time + "  " + event + "  " + LogSafeText(p.devicePath) + "  " + p.modelName + "  " + LogSafeText(p.serial));
}

}  // namespace

int RunStatusWatch(Session& session, double intervalSeconds) {
    if (!(intervalSeconds >= StatusWatch::kShortestIntervalMs / 1000.0 && intervalSeconds <= kLongestIntervalSeconds))
        return Usage(Format("--interval takes seconds from %g to %g, not %g", StatusWatch::kShortestIntervalMs / 1000.0,
                            kLongestIntervalSeconds, intervalSeconds));
    // A page of the session's language lends the watch its texts.
    ConsoleWorkflow<PrinterCommandsPage> console(session);
    LiveStatusProbe probe(&console.page.m_LangTable);
    StatusWatch watch(probe, ToWide(session.Options().serial),
                      static_cast<uint32_t>(std::lround(intervalSeconds * 1000)));
    g_watchStop = false;
    InterruptRequestsStop interrupt(&RequestWatchStop, nullptr, nullptr);
    const uint64_t start = CurrentClock().Now();
    bool wasConnected = true;
    watch.Run([] { return g_watchStop.load(); },
              [&](uint64_t ms, const LiveStatus& s) {
                  PrintStatusLine(session.Options(), ms - start, s, s.connected && !wasConnected);
                  wasConnected = s.connected;
              });
    return kExitOk;
}

int RunListWatch(const CliOptions& options) {
    // The in-process simulated printer and a named device never come and go by themselves.
    std::unique_ptr<DeviceWatch> devices =
        options.simulate || !options.device.empty() ? PollingDeviceWatch() : OpenDeviceWatch();
    g_watchStop = false;
    InterruptRequestsStop interrupt(&RequestWatchStop, nullptr, nullptr);
    Clock& clock = CurrentClock();
    std::vector<AttachedPrinter> shown;
    uint64_t listedAt = 0;
    bool first = true;
    while (!g_watchStop) {
        // A change seen lists again at once; without one, once a second all the same.
        const bool changed = first || devices->WaitForChange(StatusWatch::kStopCheckMs);
        if (!changed && clock.Now() - listedAt < kRosterRelistMs) continue;
        first = false;
        listedAt = clock.Now();
        std::vector<AttachedPrinter> now = ListAttachedPrinters();
        for (const RosterChange& change : CompareRosters(shown, now)) PrintRosterLine(options, change);
        shown = std::move(now);
    }
    return kExitOk;
}

}  // namespace halvex
