// status --watch and list --watch against the simulator daemon: the real discovery, device
// watch and device I/O while the daemon's printers are unplugged, plugged back in and have
// their covers opened through its control FIFO.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/daemon_cli_fixture.h"

namespace halvex {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A watch running as a child process, its output read line by line as it comes.
class WatchProcess {
public:
    // The output file names are fixed, so one sandbox can serve only one watch at a time.
    WatchProcess(const test::CliSandbox& box, const test::EnvOverrides& env, const std::vector<std::string>& args)
        : m_out(box.File("watch.out")), m_err(box.File("watch.err")) {
        test::EnvOverrides full = {{"XDG_STATE_HOME", box.State()},
                                   {"XDG_CONFIG_HOME", box.Config()},
                                   {"HALVEX_LOG_DIR", ""},
                                   {"HALVEX_LOCK_DIR", box.File("locks")}};
        // The daemon's entries are written last, so they win over the defaults above where a name
        // is in both.
        for (const auto& [name, value] : env) full[name] = value;
        std::vector<std::string> all = {"--lang", "en", "--log-dir", box.Logs()};
        all.insert(all.end(), args.begin(), args.end());
        m_pid = test::Spawn(HALVEX_FIX_PATH, all, full, m_out, m_err);
    }
    // Ends and reaps the child when a failed ASSERT leaves the test early. After an explicit
    // Interrupt m_pid is -1 and nothing is left to do.
    ~WatchProcess() {
        if (m_pid > 0) Interrupt();
    }

    // Reads the whole file again on each call. A last piece without its newline counts as a line
    // too, so the tests compare contents only after the child has ended.
    std::vector<std::string> Lines() const {
        std::istringstream in(test::ReadFile(m_out));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Waits (up to ms of real time: a child process runs) until count lines were printed.
    bool WaitForLines(size_t count, int ms = 5000) const {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Lines().size() < count && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Counts once more after the loop, so lines that came during the last sleep are not
        // missed.
        return Lines().size() >= count;
    }
    // Ctrl-C (or another stop request); the exit status.
    int Interrupt(int signal = SIGINT) {
        ::kill(m_pid, signal);
        int status = 0;
        // waitpid is repeated when a signal to the test process breaks it off. There is no time
        // limit here: the call returns only once the child has ended.
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Marks the child as reaped, so the destructor does not signal a process id the system may
        // have given away again. Interrupt is therefore called once per child; kill with -1 would
        // address every process it may signal.
        m_pid = -1;
        return test::ExitCodeOf(status);
    }
    std::string Err() const { return test::ReadFile(m_err); }

private:
    std::string m_out, m_err;
    pid_t m_pid = -1;
};

class LiveWatchCliTest : public test::DaemonCliFixture {
protected:
    // One line to the daemon's control FIFO.
    void Control(const std::string& line) {
        // Opening a FIFO for writing blocks until a reader has it open. The stream is closed on
        // return, which flushes the line, so each call delivers one whole command.
        std::ofstream fifo(box.File("sim") + "/control");
        fifo << line << "\n";
    }
};

TEST_F(LiveWatchCliTest, StatusWatchPrintsEachChangeOfAScriptedScenarioAndNothingElse) {
    auto daemon = StartDaemon({"--model", "G250"});
    ASSERT_TRUE(daemon->Ready());
    WatchProcess watch(box, daemon->Environment(), {"--json", "status", "--watch", "--interval", "0.5"});
    // Each step waits for the watch to show the one before: ready, cover open, ready,
    // unplugged, ready again.
    const char* const steps[] = {"cover-open 0", "cover-close 0", "unplug 0", "plug 0"};
    // The first line is the state at the start. It has to be there before the first command, or
    // the watch might begin with the cover already open.
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
    for (size_t i = 0; i < std::size(steps); ++i) {
        Control(steps[i]);
        // One line for the start and one per step so far: 2 after "cover-open 0", 5 after "plug
        // 0". Without this wait two commands could fall between two polls 0.5 s apart, and the
        // state between them would never be printed.
        ASSERT_TRUE(watch.WaitForLines(i + 2)) << steps[i] << "\n" << watch.Err();
    }
    // Two more rounds with nothing new: no line.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // The child is ended before its output is read, so the lines compared below are complete.
    EXPECT_EQ(watch.Interrupt(), 0) << watch.Err();

    const std::vector<std::string> lines = watch.Lines();
    // A status of -1 is this table's own mark for an unplugged printer and is never compared with
    // the output. Only the last entry expects reconnected: closing the cover also leads back to
    // ready, but the printer had not been away.
    const struct {
        const char* state;
        int64_t status;
        const char* text;
        bool reconnected;
    } expected[] = {
        {"ready", 0, "Ready", false}, {"needs attention", 0x10021, "Cover open", false},
        {"ready", 0, "Ready", false}, {"not connected", -1, "Printer is not connected!", false},
        {"ready", 0, "Ready", true},
    };
    // An extra line from the quiet rounds would make this 6 instead of 5. It must be an ASSERT
    // because the loop uses the same index for expected.
    ASSERT_EQ(lines.size(), std::size(expected)) << test::ReadFile(box.File("watch.out"));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const json j = json::parse(lines[i], nullptr, false);
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j.at("state"), expected[i].state);
        EXPECT_EQ(j.at("text"), expected[i].text);
        EXPECT_EQ(j.at("connected"), expected[i].status >= 0);
        // For an unplugged printer only state, text and connected are checked.
        if (expected[i].status < 0) continue;
        EXPECT_EQ(j.at("status"), expected[i].status);
        EXPECT_EQ(j.at("busy"), false);
        EXPECT_EQ(j.at("serial"), "SIM00001");
        EXPECT_EQ(j.at("reconnected"), expected[i].reconnected);
    }
}

TEST_F(LiveWatchCliTest, ListWatchSeesAPrinterGoAndComeBackWithinASecond) {
    auto daemon = StartDaemon({"--model", "G250", "--count", "2"});
    ASSERT_TRUE(daemon->Ready());
    const std::string dev = daemon->Environment().at("HALVEX_DEV_ROOT");
    WatchProcess watch(box, daemon->Environment(), {"list", "--watch"});
    // Both printers are reported as attached at the start, so the steps below count from the third
    // line.
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();

    const struct {
        const char* control;
        const char* event;
    } steps[] = {{"unplug 1", "removed"}, {"plug 1", "attached"}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto sent = Clock::now();
        Control(steps[i].control);
        // The wait allows 3000 ms although the limit below is 1500, so an event that is merely
        // slow fails with its measured time and not as a missing line.
        ASSERT_TRUE(watch.WaitForLines(3 + i, 3000)) << steps[i].control;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
        EXPECT_LE(ms, 1500) << steps[i].control;
        std::printf("[ info ] %s seen after %lld ms\n", steps[i].control, static_cast<long long>(ms));
    }
    EXPECT_EQ(watch.Interrupt(), 0) << watch.Err();

    const std::vector<std::string> lines = watch.Lines();
    const std::string expected[] = {
        "attached  " + dev + "/usb/lp0  Halvex G250  SIM00001",
        "attached  " + dev + "/usb/lp1  Halvex G250  SIM00002",
        "removed  " + dev + "/usb/lp1  Halvex G250  SIM00002",
        "attached  " + dev + "/usb/lp1  Halvex G250  SIM00002",
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        // The time and its two blanks take 8 + 2 = 10 characters. substr throws when it starts
        // past the end, so a shorter line has to stop the test here.
        ASSERT_GT(lines[i].size(), 10u);
        EXPECT_EQ(lines[i].substr(10), expected[i]);  // after "hh:mm:ss  "
    }
    // Watching the list opens no printer.
    EXPECT_TRUE(daemon->FrameLog(0).empty());
}

TEST_F(LiveWatchCliTest, ScenarioUnplugsAfterItsSecondsForItsSeconds) {
    const std::string scenario = box.File("unplug.json");
    // The temporary stream is closed at the end of this statement, so the scenario is fully
    // written before the daemon starts and reads it.
    std::ofstream(scenario) << R"({"model": "G250", "unplug": {"after": 0.3, "for": 0.6}})";
    auto daemon = StartDaemon({"--scenario", scenario});
    ASSERT_TRUE(daemon->Ready());
    WatchProcess watch(box, daemon->Environment(), {"--json", "list", "--watch"});
    // The scenario's two times add up to 0.9 s, well inside the 4 s allowed for the three events.
    ASSERT_TRUE(watch.WaitForLines(3, 4000)) << watch.Err();
    EXPECT_EQ(watch.Interrupt(SIGTERM), 0);  // the end of the program asked for, as Ctrl-C
    std::vector<std::string> events;
    // A line that is not JSON, or has no event, throws here and so fails the test.
    for (const std::string& line : watch.Lines()) events.push_back(json::parse(line).at("event"));
    // Attached at the start unless the unplug came first; then gone and back.
    if (events.front() == "removed") events.insert(events.begin(), "attached");
    EXPECT_EQ(events, (std::vector<std::string>{"attached", "removed", "attached"}));
}

TEST_F(LiveWatchCliTest, IntervalsRefused) {
    // 0.4 lies just below the smallest interval. "nan" needs a case of its own because every
    // ordering comparison with NaN is false, so a plain "less than 0.5" check would let it pass.
    // In the last case the value is fine but --watch is absent, and the message has to name that
    // option.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"status", "--watch", "--interval", "0.4"}, "--interval takes seconds from 0.5"},
        {{"status", "--watch", "--interval", "nan"}, "--interval"},
        {{"status", "--interval", "1"}, "--watch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        // No daemon is started for these runs: the arguments alone must lead to the usage exit
        // status, with the message on standard error and nothing on standard output.
        test::ProcessResult r = box.Run(c.args);
        EXPECT_EQ(r.exitCode, test::kExitUsage) << test::Describe(r);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace halvex
