// Every long operation of halvex-fix stopped with Ctrl-C (SIGINT) or killed (SIGKILL) early,
// midway and late, against the printer simulator daemon: afterwards the printer's option word,
// contact station offsets and head DAC are those it had before, no firmware task is open, and the next
// info and the next run of the same operation succeed at once (the printer never answers
// "TASK UNAVA"). What a killed run left is in its journal, which the next run finishes.
//
// A point in time is a frame the daemon receives: the scenario holds its answer back for a
// moment (a late reply), the test watches the daemon's frame log for it and sends the signal
// while the tool waits for that answer. The tool's own waits run on the virtual clock where the
// printer's times allow it.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cli_process.h"
#include "pcsc/pcsc_rig.h"

namespace halvex {
namespace {

using nlohmann::json;
using test::CliSandbox;
using test::ProcessResult;
using test::SimDaemon;

// How long the daemon holds the answer of the frame that marks a point: the signal goes in
// that time.
constexpr int kHeldMs = 400;
constexpr int kWaitMs = 20000;
// The simulated printer's busy times shrink by these factors. On the virtual clock the tool
// asks hundreds of times in a millisecond whether the printer is still busy, so the printer's
// real busy times must be shorter still; in real time they only need to pass within the
// tool's first pause.
constexpr const char* kVirtualTimeSpeed = "5000";
constexpr const char* kRealTimeSpeed = "500";

// A frame the operation sends: its mnemonic, the first argument when that tells it apart, and
// which one of those frames it is (0: the first).
struct Point {
    const char* name;
    const char* mnemonic;
    const char* arg;
    int occurrence;
};

// Stands for the settings file a case saves before its run.
constexpr const char* kSettingsFile = "@settings-file";

struct Operation {
    const char* name;
    std::vector<std::string> args;
    const char* note;     // what the console says on Ctrl-C
    const char* answers;  // standard input: the answers to its boxes
    const char* printer;  // the daemon's printer: scenario members
    bool reader;          // probes the chip through the test's own pcscd
    // The tool's waits in real time: for the chip probes (pcscd sees a card only a moment
    // after it reached the contacts) and for the chart's print (the tool must not ask the
    // printer more often than its time allows).
    bool realTime;
    bool storesSettings;  // a run that completes changes the settings (they are what it is for)
    // The printer whose settings file (kSettingsFile in args) the operation restores: scenario
    // members of the simulated printer it is saved from; nullptr: no file.
    const char* settingsFrom;
    std::array<Point, 3> points;
    std::array<int, 3> stoppedExit;     // exit status after Ctrl-C at each point
    std::array<bool, 3> killedJournal;  // a journal is left when the run ends at once at each point
};

const Operation kOperations[] = {
    // The scan runs with the extended range off: offset 134 is stored as 7 with bit 7 of the
    // option word. The chip answers at the first two positions (a short scan: each probe goes
    // through pcscd). Late: the new factory offset has been written.
    {.name = "contact calibration",
     .args = {"calibrate", "contact", "--card", "cpu", "--reader", test::PcscdProcess::kReaderName},
     .note = "stopping at the next safe point",
     .answers = "",
     .printer = R"("model": "Q56", "cards": {"chip": "cpu"}, "chipWindow": {"center": -45, "width": 11},
        "calibration": {"optionWord": "0x80", "userOffsets": [0, 0, 0, 7, 0], "factoryOffsets": [0, 0, 0, 3, 0]})",
     .reader = true,
     .realTime = true,
     .storesSettings = true,
     .settingsFrom = nullptr,
     .points = {{{"extended range off", "Ssd", nullptr, 0},
                 {"scan at -45", "Swz", "u", 1},
                 {"centre stored", "Swz", "f", 0}}},
     .stoppedExit = {1, 1, 0},
     .killedJournal = {true, true, true}},
    // Early: the task start (a stop closes it before any panel); midway: the second panel (a
    // chart on its way is sent whole); late: the task's end (the card is printed by the time
    // the tool asks whether it is done).
    {.name = "test chart",
     .args = {"chart"},
     .note = "stopping at the next safe point",
     .answers = "",
     .printer = R"("model": "Q56")",
     .reader = false,
     .realTime = true,
     .storesSettings = false,
     .settingsFrom = nullptr,
     .points = {{{"task start", "Rk", nullptr, 0},
                 {"second panel", "Xzl", nullptr, 1},
                 {"task end", "Rj", nullptr, 0}}},
     .stoppedExit = {1, 0, 0},
     .killedJournal = {true, true, true}},
    {.name = "magnetic encode",
     .args = {"mag", "encode", "--t1", "HALVEX27", "--t2", "2727"},
     .note = "stopping at the next safe point",
     .answers = "",
     .printer = R"("model": "Q56")",
     .reader = false,
     .realTime = false,
     .storesSettings = false,
     .settingsFrom = nullptr,
     .points = {{{"write task start", "Rk", nullptr, 0},
                 {"track upload", "Xci", nullptr, 0},
                 {"track read", "Dcz", nullptr, 0}}},
     .stoppedExit = {1, 1, 0},
     .killedJournal = {true, true, true}},
    // Card 1's write, card 2's write, card 3's read of three.
    {.name = "magnetic batch",
     .args = {"mag", "batch", "--count", "3", "--seed", "27"},
     .note = "Stopping after the current card",
     .answers = "o\n",
     .printer = R"("model": "Q56")",
     .reader = false,
     .realTime = false,
     .storesSettings = false,
     .settingsFrom = nullptr,
     .points = {{{"card 1", "Rk", nullptr, 0}, {"card 2", "Rxc", nullptr, 1}, {"card 3", "Rdc", nullptr, 2}}},
     .stoppedExit = {1, 1, 0},
     .killedJournal = {true, true, true}},
    // The file's values differ in the contact bit, three offsets and the head's DAC. Early: the
    // contact bit; midway: the second offset; late: the DAC stored, the last write.
    {.name = "settings restore",
     .args = {"settings", "restore", kSettingsFile},
     .note = "stopping at the next safe point",
     .answers = "",
     .printer = R"("model": "Q56", "calibration": {"optionWord": "0x80", "userOffsets": [0, 0, 0, 7, 0], "dac": 117})",
     .reader = false,
     .realTime = false,
     .storesSettings = true,
     .settingsFrom = R"("model": "Q56", "calibration": {"optionWord": 0, "userOffsets": [1, 2, 0, -5, 0], "dac": 125})",
     .points = {{{"contact bit", "Ssd", nullptr, 0},
                 {"second offset", "Swz", "u", 1},
                 {"DAC stored", "Xnvr", nullptr, 0}}},
     .stoppedExit = {1, 1, 0},
     .killedJournal = {true, true, true}},
    // The retransfer printer feeds from its ADF without a test mode: nothing to put back.
    {.name = "ADF test",
     .args = {"module", "adf-test", "--count", "3"},
     .note = "stopping after the current card",
     .answers = "o\n",
     .printer = R"("model": "G250")",
     .reader = false,
     .realTime = false,
     .storesSettings = false,
     .settingsFrom = nullptr,
     .points = {{{"card 1", "DKjc", nullptr, 0}, {"card 2", "DKjc", nullptr, 1}, {"card 3", "DKjc", nullptr, 2}}},
     .stoppedExit = {1, 1, 0},
     .killedJournal = {false, false, false}},
};

// How the run is interrupted: a stop request (Ctrl-C, the end of the program asked for, the
// terminal closed), or an end no handler sees (kill -9, or a second Ctrl-C after the first).
struct Interrupt {
    const char* name;
    std::vector<int> signals;
    bool stops;  // the run reaches its safe point and cleans up; otherwise it ends at once
};
const Interrupt kCtrlC{"Ctrl-C", {SIGINT}, true};
const Interrupt kKill{"kill -9", {SIGKILL}, false};
const Interrupt kTerm{"SIGTERM", {SIGTERM}, true};
const Interrupt kHangUp{"SIGHUP", {SIGHUP}, true};
const Interrupt kCtrlCTwice{"Ctrl-C twice", {SIGINT, SIGINT}, false};

struct Case {
    size_t operation;
    const Interrupt* interrupt;
    size_t point;
};

std::string CaseName(const Case& c) {
    std::string name = std::string(kOperations[c.operation].name) + "_" + c.interrupt->name + "_" +
                       kOperations[c.operation].points[c.point].name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

void PrintTo(const Case& c, std::ostream* os) { *os << CaseName(c); }

// What the printer keeps that an operation may change and must put back.
struct Settings {
    std::string optionWord, userOffset, factoryOffset, headDac;
    bool operator==(const Settings&) const = default;
};

class InterruptedRun : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
#ifndef HALVEX_PRINTER_SIM
        GTEST_SKIP() << "halvex-printer-sim is not built";
#endif
    }

    const Operation& Op() const { return kOperations[GetParam().operation]; }
    const Point& At() const { return Op().points[GetParam().point]; }

    // The daemon with the operation's printer, whose answer to the point's frame comes late.
    void StartDaemon() {
        const Point& p = At();
        std::string fault = std::string(R"({"type": "late", "delay": )") + std::to_string(kHeldMs) +
                            R"(, "mnemonic": ")" + p.mnemonic + R"(", "skip": )" + std::to_string(p.occurrence);
        if (p.arg) fault += std::string(R"(, "arg": ")") + p.arg + "\"";
        const std::string scenario = box.File("printer.json");
        test::WriteFile(scenario, std::string("{") + Op().printer + R"(, "faults": [)" + fault + "}]}");
        std::vector<std::string> options = {"--scenario", scenario, "--speed",
                                            Op().realTime ? kRealTimeSpeed : kVirtualTimeSpeed};
        if (Op().reader) {
            pcscd.ready = test::TestReaderListed;
            std::string error;
            ASSERT_TRUE(pcscd.Start(&error)) << error;
            options.push_back("--vpcd");
            options.push_back("127.0.0.1:" + std::to_string(pcscd.vpcdPort));
        }
#ifdef HALVEX_PRINTER_SIM
        daemon = std::make_unique<SimDaemon>(HALVEX_PRINTER_SIM, box.File("sim"), options);
        ASSERT_TRUE(daemon->Ready()) << daemon->Stderr();
#endif
        env = daemon->Environment();
        if (!Op().realTime) env["HALVEX_SIM_VIRTUAL_CLOCK"] = "1";
        env["HALVEX_LOCK_DIR"] = box.File("locks");
        if (Op().reader) env["PCSCLITE_CSOCK_NAME"] = pcscd.SocketPath();
    }

    std::vector<std::string> Args(std::vector<std::string> command) const {
        std::vector<std::string> args = {"--lang", "en", "--log-dir", box.Logs(), "--json"};
        for (std::string& arg : command) args.push_back(arg == kSettingsFile ? SettingsFile() : arg);
        return args;
    }
    std::string Answers() const {
        const std::string file = box.File("answers.txt");
        test::WriteFile(file, Op().answers);
        return file;
    }
    ProcessResult Run(std::vector<std::string> command) {
        return box.RunWithInput(Args(std::move(command)), Answers(), env);
    }
    static json Parse(const ProcessResult& r) { return json::parse(r.out, nullptr, false); }

    // A value the printer reads back, as "send" shows it.
    std::string Read(std::vector<std::string> command) {
        command.insert(command.begin(), "send");
        const ProcessResult r = Run(command);
        EXPECT_EQ(r.exitCode, 0) << test::Describe(r);
        const json j = Parse(r);
        return j.is_object() && j.contains("value") ? j["value"].dump() : "(no value)";
    }
    Settings ReadSettings() {
        return {Read({"Dsd"}), Read({"Dwz", "u", "4"}), Read({"Dwz", "f", "4"}), Read({"Dda", "7"})};
    }

    std::string SettingsFile() const { return box.File("settings.json"); }
    // The settings file of the operation, saved from a simulated printer of its own.
    void SaveSettingsFile() {
        const std::string scenario = box.File("file-printer.json");
        test::WriteFile(scenario, std::string("{") + Op().settingsFrom + "}");
        const ProcessResult r = box.RunWithInput(
            Args({"--simulate", "--scenario", scenario, "settings", "save", SettingsFile()}), Answers(), {});
        ASSERT_EQ(r.exitCode, 0) << test::Describe(r);
    }

    std::string JournalPath() const { return box.State() + "/Halvex/pending/SIM00001.json"; }

    CliSandbox box;
    test::PcscdProcess pcscd;
    std::unique_ptr<SimDaemon> daemon;
    test::EnvOverrides env;
};

TEST_P(InterruptedRun, LeavesThePrinterAsItWasAndTheNextRunsSucceedAtOnce) {
    const Case& c = GetParam();
    const Operation& op = Op();
    const Point& point = At();
    if (op.settingsFrom) {
        ASSERT_NO_FATAL_FAILURE(SaveSettingsFile());
    }
    ASSERT_NO_FATAL_FAILURE(StartDaemon());
    const Settings before = ReadSettings();

    // The run, and the signals while the daemon holds the point's answer (a second one once
    // the console has said that the first asked for a stop).
    const pid_t pid = box.Start(Args(op.args), Answers(), env);
    ASSERT_GT(pid, 0);
    const std::string watched = point.arg ? std::string(point.mnemonic) + ";" + point.arg : point.mnemonic;
    const bool reached = daemon->WaitForFrame(0, watched, point.occurrence, kWaitMs);
    const std::vector<int>& signals = c.interrupt->signals;
    bool noted = true;
    for (size_t i = 0; reached && i < signals.size(); ++i) {
        const auto told = [&] { return test::ReadFile(box.ErrorFile()).find(op.note) != std::string::npos; };
        if (i > 0) noted = test::WaitForFile(box.ErrorFile(), kWaitMs, told);
        ::kill(pid, signals[i]);
    }
    const ProcessResult run = box.Wait(pid);
    ASSERT_TRUE(reached) << "the run never sent " << watched << "\n" << test::Describe(run);
    EXPECT_TRUE(noted) << test::Describe(run);
    const bool killed = !c.interrupt->stops;
    EXPECT_EQ(run.exitCode, killed ? 128 + signals.back() : op.stoppedExit[c.point]) << test::Describe(run);
    if (!killed) {
        EXPECT_NE(run.err.find(op.note), std::string::npos) << run.err;
        // A stop runs the operation's own clean-up: nothing is left for the next run.
        EXPECT_FALSE(std::filesystem::exists(JournalPath()));
    }
    const bool journal = std::filesystem::exists(JournalPath());
    if (killed) {
        EXPECT_EQ(journal, op.killedJournal[c.point]);
    }

    // The next run of any command finishes the killed run's work first, and says so.
    const ProcessResult info = Run({"info"});
    ASSERT_EQ(info.exitCode, 0) << test::Describe(info);
    const json infoJson = Parse(info);
    ASSERT_TRUE(infoJson.is_object()) << info.out;
    std::string recovered = "nothing to finish";
    if (journal) {
        ASSERT_TRUE(infoJson.contains("recovered")) << info.out;
        const json& r = infoJson["recovered"].at(0);
        EXPECT_EQ(r.at("state"), "finished") << r.dump();
        EXPECT_EQ(r.at("operation"), op.name) << r.dump();
        // One line says what was sent; a task the printer had finished needs none.
        if (!r.at("sent").empty()) {
            EXPECT_EQ(infoJson.at("messages").at(0).at("caption"), "Notice") << info.out;
        }
        recovered = "info finished it: " + r.at("sent").dump();
    } else {
        EXPECT_FALSE(infoJson.contains("recovered")) << info.out;
    }
    EXPECT_FALSE(std::filesystem::exists(JournalPath()));

    // The settings are those before (unless the run went on to its normal end before the
    // stop was due and stored them), and no task is open: the printer opens one at once.
    const bool stored = run.exitCode == 0 && op.storesSettings;
    if (!stored) {
        EXPECT_EQ(ReadSettings(), before);
    }
    const ProcessResult task = Run({"send", "Rk"});
    ASSERT_EQ(task.exitCode, 0) << test::Describe(task);
    const std::string number = Parse(task).value("text", "");
    ASSERT_FALSE(number.empty()) << task.out;
    EXPECT_EQ(Run({"send", "Rj", number}).exitCode, 0);

    // The same operation runs to its end.
    // A card that left the contacts (a stopped run ejects it; a killed one leaves it there) is
    // seen gone by pcscd before the next card comes, as at a real reader.
    const std::string daemonSaid = daemon->Stderr();
    const size_t cardIn = daemonSaid.rfind("vpcd card in"), cardOut = daemonSaid.rfind("vpcd card out");
    if (op.reader && cardOut != std::string::npos && (cardIn == std::string::npos || cardOut > cardIn)) {
        ASSERT_TRUE(test::WaitUntilNoCardSeen(5000)) << "pcscd still sees the card of the run before";
    }
    const ProcessResult again = Run(op.args);
    EXPECT_EQ(again.exitCode, 0) << test::Describe(again) << "the daemon:\n" << daemon->Stderr();
    for (const std::string& frame : daemon->FrameLog(0)) EXPECT_NE(frame.rfind("Rk -> TASK UNAVA", 0), 0u) << frame;

    // One row of the table of interrupted runs.
    std::printf("[ interrupted ] %-19s %-12s %-18s exit %3d, journal %s, %s, settings %s, no task open\n", op.name,
                c.interrupt->name, point.name, run.exitCode, journal ? "left" : "none", recovered.c_str(),
                stored ? "as the completed run stored them" : "as before");
}

// Every operation with Ctrl-C and kill -9 at each point; the other stop requests, and a second
// Ctrl-C, midway through the batch.
std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (size_t o = 0; o < std::size(kOperations); ++o)
        for (const Interrupt* interrupt : {&kCtrlC, &kKill})
            for (size_t p = 0; p < 3; ++p) cases.push_back({o, interrupt, p});
    constexpr size_t kBatch = 3, kMidway = 1;
    for (const Interrupt* interrupt : {&kTerm, &kHangUp, &kCtrlCTwice}) cases.push_back({kBatch, interrupt, kMidway});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, InterruptedRun, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace
}  // namespace halvex
