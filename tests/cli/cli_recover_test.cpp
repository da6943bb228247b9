// halvex-fix recover against the printer simulator daemon, and what every command does with a
// journal of unfinished work it cannot use: the journal of a killed run is finished, a task
// the printer has open without any journal is found and closed, a damaged journal is told
// (its file and what is wrong) and left as it is, one a running operation holds is left alone.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cli_process.h"
#include "platform/named_lock.h"
#include "service/pending_work.h"

namespace halvex {
namespace {

using nlohmann::json;
using test::CliSandbox;
using test::ProcessResult;
using test::SimDaemon;

class RecoverTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef HALVEX_PRINTER_SIM
        GTEST_SKIP() << "halvex-printer-sim is not built";
#else
        // The answer to the first task start comes late: a run can be killed with its task open.
        const std::string scenario = box.File("printer.json");
        test::WriteFile(scenario, R"({"model": "Q56", "calibration": {"optionWord": 0},
            "faults": [{"type": "late", "mnemonic": "Rk", "delay": 400}]})");
        daemon = std::make_unique<SimDaemon>(HALVEX_PRINTER_SIM, box.File("sim"),
                                             std::vector<std::string>{"--scenario", scenario, "--speed", "500"});
        ASSERT_TRUE(daemon->Ready()) << daemon->Stderr();
        env = daemon->Environment();
        env["HALVEX_SIM_VIRTUAL_CLOCK"] = "1";
        env["HALVEX_LOCK_DIR"] = box.File("locks");
#endif
    }

    ProcessResult Run(std::vector<std::string> command, bool asJson = true) {
        std::vector<std::string> args = {"--lang", "en", "--log-dir", box.Logs()};
        if (asJson) args.push_back("--json");
        args.insert(args.end(), command.begin(), command.end());
        return box.Run(args, env);
    }
    static json Parse(const ProcessResult& r) { return json::parse(r.out, nullptr, false); }
    std::string Journal() const { return box.State() + "/Halvex/pending/SIM00001.json"; }
    void WriteJournal(const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(Journal()).parent_path());
        test::WriteFile(Journal(), text);
    }
    // The commands the printer received, without their answers.
    std::vector<std::string> Received() const {
        std::vector<std::string> frames;
        for (const std::string& line : daemon->FrameLog(0)) frames.push_back(line.substr(0, line.find(" -> ")));
        return frames;
    }
    bool ReceivedAny(const std::string& prefix) const {
        for (const std::string& frame : Received())
            if (frame.rfind(prefix, 0) == 0) return true;
        return false;
    }

    CliSandbox box;
    std::unique_ptr<SimDaemon> daemon;
    test::EnvOverrides env;
};

// A task nobody's journal knows (opened by hand here): the printer names no open task, so
// recover asks "Rzt" from 1 up and closes the one that is open and not done.
TEST_F(RecoverTest, ClosesATaskThePrinterHasOpenWithoutAJournal) {
    ASSERT_EQ(Run({"send", "Rk"}).exitCode, 0);
    ProcessResult r = Run({"recover"}, false);
    ASSERT_EQ(r.exitCode, 0) << test::Describe(r);
    EXPECT_EQ(r.out, "Result: 0\nJournal: none\nClosed tasks: 1\n");
    // "Dxl;p": the printer's serial, for the recovery's record in its history.
    EXPECT_EQ(Received(), (std::vector<std::string>{"Rk", "Dxl;p", "Rzt;1", "Rj;1", "Rzt;2"}));

    // Named: only that task is asked about.
    ASSERT_EQ(Run({"send", "Rk"}).exitCode, 0);
    r = Run({"recover", "--task", "2"});
    ASSERT_EQ(r.exitCode, 0) << test::Describe(r);
    const json j = Parse(r);
    EXPECT_EQ(j.at("journal"), "none");
    EXPECT_EQ(j.at("closed_tasks"), json::parse("[2]"));
    EXPECT_EQ(j.at("sent"), json::parse(R"(["Rj;2"])"));
    EXPECT_EQ(Received().back(), "Rj;2");

    // Nothing open: nothing closed.
    r = Run({"recover"}, false);
    EXPECT_EQ(r.out, "Result: 0\nJournal: none\nClosed tasks: none\n");
}

// kill -9 while the printer holds the answer to the encode's task start: the journal says a
// task may be open, and recover (the first run after it) closes it and removes the journal.
TEST_F(RecoverTest, FinishesTheJournalOfAKilledRun) {
    const pid_t pid =
        box.Start({"--lang", "en", "--log-dir", box.Logs(), "mag", "encode", "--t1", "KILLED"}, "/dev/null", env);
    ASSERT_GT(pid, 0);
    const bool reached = daemon->WaitForFrame(0, "Rk", 0, 20000);
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(reached);
    EXPECT_EQ(box.Wait(pid).exitCode, 128 + SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(Journal()));

    const ProcessResult r = Run({"recover"});
    ASSERT_EQ(r.exitCode, 0) << test::Describe(r);
    const json j = Parse(r);
    EXPECT_EQ(j.at("journal"), "finished");
    EXPECT_EQ(j.at("closed_tasks"), json::parse("[1]"));
    EXPECT_EQ(j.at("messages").at(0).at("text"), "Finished the work an interrupted run left on this printer: Rj;1");
    EXPECT_EQ(j.at("recovered").at(0).at("operation"), "magnetic encode");
    EXPECT_FALSE(std::filesystem::exists(Journal()));
    // The printer's history keeps what the recovery finished.
    const std::string history = test::ReadFile(box.State() + "/Halvex/history/SIM00001.jsonl");
    const json record = json::parse(history.substr(0, history.find('\n')), nullptr, false);
    ASSERT_TRUE(record.is_object()) << history;
    EXPECT_EQ(record.at("operation"), "recover");
    EXPECT_EQ(record.at("figures").at("recovered").at(0).at("operation"), "magnetic encode");
    EXPECT_EQ(record.at("figures").at("closed_tasks"), json::parse("[1]"));
    EXPECT_EQ(Run({"mag", "encode", "--t1", "AGAIN"}).exitCode, 0);
}

// A damaged journal: every command says which file and what is wrong with it, sends none of
// it, and leaves it; recover fails on it.
TEST_F(RecoverTest, DamagedJournalIsToldAndLeftForTheTechnician) {
    const std::string damaged = R"({"version": 1, "serial": "SIM00001", "operation": "contact calibration",
        "option_word": 128, "offsets": [{"copy": "u", "channel": 4, "value": 900}]})";
    WriteJournal(damaged);
    const std::string told = "Error: The journal " + Journal() +
                             " cannot be used (an offset's value is not -128 to 127). It is left for the technician.";

    ProcessResult r = Run({"status"}, false);
    EXPECT_EQ(r.exitCode, 0) << test::Describe(r);
    EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
    r = Run({"recover"});
    EXPECT_EQ(r.exitCode, 1) << test::Describe(r);
    const json j = Parse(r);
    EXPECT_EQ(j.at("journal"), "damaged");
    EXPECT_EQ(j.at("result_text"), told.substr(7));
    EXPECT_EQ(j.at("recovered").at(0).at("problem"), "an offset's value is not -128 to 127");
    EXPECT_FALSE(ReceivedAny("Ssd"));
    EXPECT_FALSE(ReceivedAny("Swz"));
    EXPECT_EQ(test::ReadFile(Journal()), damaged);
}

// A journal whose operation still runs (its lock held, here by the test) is no leftover: no
// command finishes it, and recover refuses without sending anything.
TEST_F(RecoverTest, JournalOfARunningOperationIsLeftAlone) {
    PendingWork work;
    work.serial = "SIM00001";
    work.operation = "test chart";
    work.taskMayBeOpen = true;
    WriteJournal(PendingWorkText(work));
    test::ScopedEnv lockDir("HALVEX_LOCK_DIR", env["HALVEX_LOCK_DIR"]);
    std::unique_ptr<NamedLock> held = OpenPendingLock(Journal());
    ASSERT_TRUE(held && held->TryLock() == kOk);

    ProcessResult r = Run({"status"});
    EXPECT_EQ(r.exitCode, 0) << test::Describe(r);
    EXPECT_FALSE(Parse(r).contains("recovered")) << r.out;
    r = Run({"recover"});
    EXPECT_EQ(r.exitCode, 2) << test::Describe(r);
    EXPECT_EQ(Parse(r).at("result_text"), "Another run is working on this printer.");
    EXPECT_FALSE(ReceivedAny("Rzt"));
    EXPECT_TRUE(std::filesystem::exists(Journal()));
    held->Unlock();
}

}  // namespace
}  // namespace halvex
