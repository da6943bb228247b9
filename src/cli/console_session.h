#pragma once
// What every command needs around its printer: where the printer comes from (the simulated
// printer, a device path, or discovery), the language and the log folder. Commands report
// with ReportOutcome (cli/outcome_report.h).
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_app.h"
#include "cli/console_ui.h"
#include "launch/simulation.h"
#include "pages/history_recorder.h"
#include "pages/page_base.h"
#include "platform/console_interrupt.h"
#include "platform/enumerator.h"

namespace halvex {

using json = nlohmann::json;

std::string U8(const std::wstring& w);
void PrintJson(const json& j);
// "halvex-fix: message" on standard error; the usage exit status.
int Usage(const std::string& message);
// Whether a mnemonic or argument can go into a command line: no control characters, no ";".
bool IsSafeCommandField(const std::string& field, bool allowEmpty);

class Session {
public:
    explicit Session(const CliOptions& options) : m_options(options) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sets up the simulated printer or the given device path; returns an exit status.
    int Prepare();

    // Gives a page its language and the printer of --serial (none: the first one), its
    // service object the log folder and level, and the history recorder.
    void Configure(PageBase& page);
    void Configure(CFactoryFn& fn);

    const CliOptions& Options() const { return m_options; }
    LanguageId Language() const { return m_language; }

private:
    const CliOptions& m_options;
    LanguageId m_language = kLanguageEnglish;
    std::unique_ptr<Simulation> m_simulation;
    HistoryRecorder m_history{
        "cli", [](const std::wstring& text) { std::fprintf(stderr, "halvex-fix: %s\n", U8(text).c_str()); }};
    std::unique_ptr<Simulation> m_testClock;
    FixedEnumerator m_deviceList;
    DeviceEnumerator* m_previousEnumerator = nullptr;
};

// Ctrl-C, SIGTERM and SIGHUP during a page operation: the page's stop request, which a long
// operation obeys at its next safe point (and cleans up as its Stop does); a second one ends
// the program at once.
void RequestPageStop(void* page);
inline constexpr char kStopNote[] = "\nhalvex-fix: stopping at the next safe point (Ctrl+C again to quit at once)\n";

// A page workflow on the console: configured by the session, with quiet output for JSON, and
// a stop request on Ctrl-C for as long as it lives (stopNote is what the console says then).
template <class Page>
struct ConsoleWorkflow {
    explicit ConsoleWorkflow(Session& session, const char* stopNote = kStopNote)
        : page(ui), interrupt(&RequestPageStop, static_cast<PageBase*>(&page), stopNote) {
        ui.SetQuiet(session.Options().json);
        session.Configure(page);
        if (!session.Options().device.empty())
            ui.NameDeviceWhenNotConnected(page.Tr(L"Printer is not connected!"), session.Options().device);
    }
    ConsoleUi ui;
    Page page;
    InterruptRequestsStop interrupt;
};

}  // namespace halvex
