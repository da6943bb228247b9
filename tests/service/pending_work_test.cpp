// The journal of unfinished work: its text, and what the next open of the printer does with
// it: finishes it (tasks closed, settings back, file gone), leaves a damaged one untouched and
// says what is wrong, leaves one a running operation holds, keeps one the printer refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/named_lock.h"
#include "support/test_support.h"
#include "protocol/commands.h"
#include "service/pending_work.h"
#include "service_fixture.h"

namespace halvex {
namespace {

using State = PendingReport::State;

PendingWork CalibrationWork() {
    PendingWork work;
    work.serial = "SIM00001";
    work.operation = "contact calibration";
    work.optionWord = 0x80;
    work.offsets = {{false, 4, 7}, {true, 4, -3}};
    return work;
}

TEST(PendingWorkText, ReadsBackWhatWasWritten) {
    PendingWork task;
    task.serial = "SIM00001";
    task.operation = "test chart";
    task.taskMayBeOpen = true;  // number not known yet
    PendingWork numbered = task;
    numbered.task = 12;
    PendingWork restore = CalibrationWork();
    restore.operation = "settings restore";
    restore.headDac = 117;
    restore.headCode = "12-34567-3000";
    for (const PendingWork& work : {CalibrationWork(), task, numbered, restore}) {
        PendingWork read;
        std::string what;
        ASSERT_TRUE(ParsePendingWork(PendingWorkText(work), &read, &what)) << what;
        EXPECT_EQ(read, work) << PendingWorkText(work);
    }
}

class PendingWorkTest : public test::ServiceTest {
protected:
    std::string Path() const { return (folder.Path() / "Halvex/pending/SIM00001.json").string(); }
    void WriteJournal(const std::string& text) const { test::WriteFile(Path(), text); }
    // Opens the printer again (as the next run does) and gives what its open did.
    PendingReport Reopen(SimPrinter& printer) {
        fn.CloseUsbConnection();
        printer.ClearLog();
        EXPECT_EQ(fn.OpenUsbConnection(), kOk);
        return fn.TakePendingReport();
    }
    SimState Snapshot(SimPrinter& printer) const { return printer.Snapshot(); }
};

TEST_F(PendingWorkTest, NoJournalSendsNothing) {
    SimPrinter& printer = OpenPrinter(4);
    EXPECT_EQ(Reopen(printer).state, State::kNone);
    EXPECT_TRUE(printer.FrameTexts().empty());
}

TEST_F(PendingWorkTest, NextOpenPutsTheSettingsBackAndRemovesTheJournal) {
    SimScenario scenario = SimScenario::ForModel(4);
    scenario.optionWord = 0;
    fn.SetAppInfo(ToWide(folder.Path().string()), L"PendingTest");  // a link log to read
    SimPrinter& printer = OpenPrinter(scenario);
    WriteJournal(PendingWorkText(CalibrationWork()));
    const PendingReport report = Reopen(printer);
    EXPECT_EQ(report.state, State::kFinished);
    EXPECT_EQ(report.operation, "contact calibration");
    EXPECT_EQ(report.sent, (std::vector<std::string>{"Ssd;128", "Swz;u;4;7", "Swz;f;4;-3"}));
    EXPECT_EQ(Sent(printer), report.sent);
    const SimState state = Snapshot(printer);
    EXPECT_EQ(state.calibration.optionWord, 0x80u);
    EXPECT_EQ(static_cast<int8_t>(state.calibration.userOffset[4]), 7);
    EXPECT_EQ(static_cast<int8_t>(state.calibration.factoryOffset[4]), -3);
    EXPECT_FALSE(std::filesystem::exists(Path()));
    const std::string linkLog = test::ReadFile(ToNarrow(fn.m_szLinkLogPath));
    EXPECT_NE(linkLog.find("==>FinishPendingWork():: finished"), std::string::npos);
}

// A task the journal knows by number, or one it only knows may be open: the printer is asked
// with "Rzt" (it names no open task itself) and what is open and not done is closed.
TEST_F(PendingWorkTest, NextOpenClosesTheTaskTheJournalHolds) {
    struct Case {
        const char* name;
        uint32_t task;                  // the task the case opens (numbered on from the last)
        bool numbered;                  // the journal has the number
        bool closedBefore;              // the task was closed already
        std::vector<std::string> sent;  // what finishing the journal sends
    };
    // The printer numbers its tasks from 5 here; the search goes from 1 to the newest it knows.
    const Case cases[] = {
        {"numbered", 5, true, false, {"Rzt;5", "Rj;5"}},
        {"numbered, closed already", 6, true, true, {"Rzt;6"}},
        {"number unknown",
         7,
         false,
         false,
         {"Rzt;1", "Rzt;2", "Rzt;3", "Rzt;4", "Rzt;5", "Rzt;6", "Rzt;7", "Rj;7", "Rzt;8"}},
    };
    SimScenario scenario = SimScenario::ForModel(4);
    scenario.nextTask = 5;
    SimPrinter& printer = OpenPrinter(scenario);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(fn.Cmd()->DoCommand(cmd::TaskStart()), kOk);
        ASSERT_EQ(fn.Cmd()->ReplyText(), std::to_string(c.task));
        if (c.closedBefore) {
            ASSERT_EQ(fn.Cmd()->DoCommand(cmd::TaskEnd(c.task)), kOk);
        }
        PendingWork work;
        work.serial = "SIM00001";
        work.operation = "magnetic encode";
        work.taskMayBeOpen = true;
        work.task = c.numbered ? c.task : 0;
        WriteJournal(PendingWorkText(work));

        const PendingReport report = Reopen(printer);
        EXPECT_EQ(report.state, State::kFinished);
        EXPECT_EQ(Sent(printer), c.sent);
        EXPECT_EQ(report.closedTasks, c.closedBefore ? std::vector<uint32_t>{} : std::vector<uint32_t>{c.task});
        EXPECT_TRUE(Snapshot(printer).tasks.at(static_cast<int>(c.task)).ended);
        EXPECT_FALSE(std::filesystem::exists(Path()));
    }
}

// What cannot be read as a journal is told (the file and what is wrong) and left as it is for
// the technician; nothing of it reaches the printer, not even the parts that could be read.
TEST_F(PendingWorkTest, DamagedJournalIsToldAndLeftUntouched) {
    const std::string good = PendingWorkText(CalibrationWork());
    std::string otherPrinter = good;
    otherPrinter.replace(otherPrinter.find("SIM00001"), 8, "SIM00099");
    const struct {
        const char* name;
        std::string text;
        const char* problem;
    } cases[] = {
        {"empty", "", "not JSON"},
        {"cut short", good.substr(0, good.size() / 2), "not JSON"},
        {"a list", "[1, 2]", "not a JSON object"},
        {"newer version", R"({"version": 2, "serial": "SIM00001", "operation": "x"})", "no version 1"},
        {"unknown key", R"({"version": 1, "serial": "SIM00001", "operation": "x", "reboot": true})", "unknown key"},
        {"word out of range", R"({"version": 1, "serial": "SIM00001", "operation": "x", "option_word": -1})",
         "option word"},
        {"offset beyond a byte",
         R"({"version": 1, "serial": "SIM00001", "operation": "x", "option_word": 128,
             "offsets": [{"copy": "u", "channel": 4, "value": 200}]})",
         "value is not -128 to 127"},
        {"no such channel",
         R"({"version": 1, "serial": "SIM00001", "operation": "x",
             "offsets": [{"copy": "u", "channel": 9, "value": 1}]})",
         "channel is not 1 to 5"},
        {"head DAC beyond a byte", R"({"version": 1, "serial": "SIM00001", "operation": "x", "head_dac": 256})",
         "head DAC"},
        {"head serial with a field separator",
         R"({"version": 1, "serial": "SIM00001", "operation": "x", "head_code": "12;Xnvr"})", "head serial"},
        {"task zero", R"({"version": 1, "serial": "SIM00001", "operation": "x", "task": 0})", "task"},
        {"another printer's", otherPrinter, "written for the printer SIM00099"},
    };
    SimScenario scenario = SimScenario::ForModel(4);
    scenario.optionWord = 0;
    SimPrinter& printer = OpenPrinter(scenario);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkPendingTold(Path(), false);  // each case as the first run to find it
        WriteJournal(c.text);
        const PendingReport report = Reopen(printer);
        EXPECT_EQ(report.state, State::kDamaged);
        EXPECT_EQ(report.path, Path());
        EXPECT_NE(report.problem.find(c.problem), std::string::npos) << report.problem;
        EXPECT_TRUE(printer.FrameTexts().empty());
        EXPECT_EQ(test::ReadFile(Path()), c.text);
        EXPECT_EQ(Snapshot(printer).calibration.optionWord, 0u);
        // Told once in a run; the technician may ask again.
        EXPECT_EQ(Reopen(printer).state, State::kNone);
        EXPECT_EQ(fn.FinishPendingWork(true).state, State::kDamaged);
    }
}

TEST_F(PendingWorkTest, JournalARunningOperationHoldsIsLeftAlone) {
    SimPrinter& printer = OpenPrinter(4);
    const std::string text = PendingWorkText(CalibrationWork());
    {
        // An operation of this process: its own opens leave it alone.
        PendingJournal journal(fn, "contact calibration");
        journal.Work() = CalibrationWork();
        ASSERT_TRUE(journal.Write());
        EXPECT_EQ(Reopen(printer).state, State::kNone);
    }
    // One of another process: its lock is held.
    WriteJournal(text);
    std::unique_ptr<NamedLock> held = OpenPendingLock(Path());
    ASSERT_TRUE(held && held->TryLock() == kOk);
    std::thread other([&] { EXPECT_EQ(Reopen(printer).state, State::kInUse); });
    other.join();
    EXPECT_TRUE(printer.FrameTexts().empty());
    EXPECT_EQ(test::ReadFile(Path()), text);
    held->Unlock();
    EXPECT_EQ(Reopen(printer).state, State::kFinished);
}

TEST_F(PendingWorkTest, WorkThePrinterRefusesKeepsTheJournal) {
    SimScenario scenario = SimScenario::ForModel(4);
    SimFault refused;
    refused.type = SimFaultType::ErrorWord;
    refused.mnemonic = "Swz";
    refused.text = "PARA ERR";
    refused.count = 1;
    scenario.faults = {refused};
    SimPrinter& printer = OpenPrinter(scenario);
    const std::string text = PendingWorkText(CalibrationWork());
    WriteJournal(text);
    const PendingReport report = Reopen(printer);
    EXPECT_EQ(report.state, State::kFailed);
    EXPECT_EQ(report.result, kErrParaErr);
    EXPECT_EQ(Sent(printer), (std::vector<std::string>{"Ssd;128", "Swz;u;4;7"}));
    EXPECT_EQ(test::ReadFile(Path()), text);
    // Not again in this run; asked again, the printer takes it.
    EXPECT_EQ(Reopen(printer).state, State::kNone);
    EXPECT_EQ(fn.FinishPendingWork(true).state, State::kFinished);
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

// An operation's journal: nothing is written before it says what it covers, and it goes when
// the operation finishes; one that does not finish leaves it for the next run.
TEST_F(PendingWorkTest, OperationsJournalGoesOnlyWhenItFinishes) {
    OpenPrinter(4);
    {
        PendingJournal journal(fn, "test chart");
        EXPECT_FALSE(std::filesystem::exists(Path()));
        journal.Work().taskMayBeOpen = true;
        ASSERT_TRUE(journal.Write());
        PendingWork written;
        std::string what;
        ASSERT_TRUE(ParsePendingWork(test::ReadFile(Path()), &written, &what)) << what;
        EXPECT_EQ(written.serial, "SIM00001");
        EXPECT_TRUE(written.taskMayBeOpen);
        journal.Finish();
        EXPECT_FALSE(std::filesystem::exists(Path()));
    }
    {
        PendingJournal journal(fn, "test chart");
        journal.Work().taskMayBeOpen = true;
        ASSERT_TRUE(journal.Write());
    }
    EXPECT_TRUE(std::filesystem::exists(Path()));
    // A journal an earlier run left is never overwritten by another operation's.
    MarkPendingTold(Path(), true);
    const std::string left = test::ReadFile(Path());
    PendingJournal journal(fn, "contact calibration");
    journal.Work() = CalibrationWork();
    EXPECT_FALSE(journal.Write());
    EXPECT_EQ(test::ReadFile(Path()), left);
}

// The search for open tasks stops where the numbers the printer knows end; a printer that
// knows none is asked up to the search's bound.
TEST_F(PendingWorkTest, TaskSearchEndsWhereThePrintersNumbersEnd) {
    SimPrinter& printer = OpenPrinter(4);
    PendingReport none;
    EXPECT_EQ(fn.CloseOpenTasks(std::nullopt, none), kOk);
    EXPECT_TRUE(none.closedTasks.empty());
    EXPECT_EQ(Sent(printer).size(), 1000u);
    EXPECT_EQ(Sent(printer).back(), "Rzt;1000");

    printer.ClearLog();
    ASSERT_EQ(fn.Cmd()->DoCommand(cmd::TaskStart()), kOk);  // task 1, open
    PendingReport named;
    EXPECT_EQ(fn.CloseOpenTasks(7, named), kOk);
    EXPECT_TRUE(named.closedTasks.empty());
    PendingReport found;
    EXPECT_EQ(fn.CloseOpenTasks(std::nullopt, found), kOk);
    EXPECT_EQ(found.closedTasks, std::vector<uint32_t>{1});
    EXPECT_EQ(Sent(printer), (std::vector<std::string>{"Rk", "Rzt;7", "Rzt;1", "Rj;1", "Rzt;2"}));
}

}  // namespace
}  // namespace halvex
