// Status lists, the state block, busy time and firmware tasks, seen through the command object.
#include <gtest/gtest.h>

#include "models/models.h"
#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;

TEST(SimStatus, ReadyPrinterListsNothing) {
    SimRig rig;
    ASSERT_EQ(rig.Do("Ddm"), kOk);
    std::vector<uint8_t> r = rig.Reply();
    // An empty list is the bare six-byte head, whose byte 5 counts the entries that follow.
    ASSERT_EQ(r.size(), 6u);
    EXPECT_NE(r[0], kReplyText);
    EXPECT_EQ(r[5], 0);
    // Preset to a value that is not a status, so the 0 below shows that the call wrote it.
    uint32_t status = 99;
    EXPECT_EQ(rig.cmd.CheckDeviceStatus(&status, 1), kOk);
    EXPECT_EQ(status, 0u);
}

TEST(SimStatus, ConditionsListFlagsFirstAndCurrentStatusLast) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.coverOpen = true;
    s.ribbonInstalled = false;
    s.hopperCount = 0;
    SimRig rig(s);
    ASSERT_EQ(rig.Do("Ddm"), kOk);
    std::vector<uint8_t> r = rig.Reply();
    // Must stop the test on a short reply, since the list is copied from offset 6 on.
    ASSERT_GE(r.size(), 6u);
    std::vector<uint8_t> list(r.begin() + 6, r.end());
    EXPECT_EQ(r[5], list.size());
    // Three flags come first, then the current status 0x21, which is the code of '!' again. The
    // count in byte 5 includes that last byte, so it is 4 here.
    EXPECT_EQ(list, (std::vector<uint8_t>{'C', '!', '_', 0x21}));
    uint32_t status = 0;
    rig.cmd.CheckDeviceStatus(&status, 0);
    // The result is 0x10000 plus the last list byte, 0x21; the flags before it do not show in the
    // number.
    EXPECT_EQ(status, 0x10021u);
}

TEST(SimStatus, RibbonMissingIsCurrentOnlyWhenNothingWorse) {
    SimScenario s;
    s.ribbonInstalled = false;
    SimRig rig(s);
    uint32_t status = 0;
    rig.cmd.CheckDeviceStatus(&status, 1);
    // 0x43 is 'C', the flag that also leads the list in the test above. There a worse condition
    // took the place of the current status.
    EXPECT_EQ(status, 0x10043u);
    rig.cmd.CheckDeviceStatus(&status, 0);  // ribbon conditions are forgiven without "all"
    EXPECT_EQ(status, 0u);
}

TEST(SimStatus, ExtendedCodeOfStatus82) {
    SimScenario s;
    s.statusByte = 0x82;
    s.extendedCode = 5;
    SimRig rig(s);
    uint32_t status = 0;
    EXPECT_EQ(rig.cmd.CheckDeviceStatus(&status, 0), kOk);
    // For status byte 0x82 the result is 0x12000 plus the extended code, here 5. The code comes
    // from a second command, "Ddm;cc", sent after the plain list, as the frames below show.
    EXPECT_EQ(status, 0x12005u);
    EXPECT_EQ(rig.TakeFrames(), (std::vector<std::string>{"Ddm", "Ddm;cc"}));
}

TEST(SimStatus, StateBlockIs22BytesWithModulesFeederBitsAndBusyBits) {
    SimScenario s = SimScenario::ForModel(model::kG250);
    s.feederErrorBits = 0x10;
    SimRig rig(s);
    ASSERT_EQ(rig.Do("Dzt"), kOk);
    std::vector<uint8_t> r = rig.Reply();
    ASSERT_EQ(r.size(), 22u);
    EXPECT_EQ(r[5] & 0x10, 0x10);  // contact smart-card module
    EXPECT_EQ(r[5] & 0x20, 0x20);  // film module of a retransfer printer
    EXPECT_EQ(r[17], 0x10);
    // Bytes 9, 11 and 12 hold the busy bits; ORed together they are 0 only if all three are clear,
    // so the printer starts idle.
    EXPECT_EQ(r[9] | r[11] | r[12], 0);

    ASSERT_EQ(rig.Do("Mtd", "6"), kOk);  // a cam move keeps the printer busy for a while
    ASSERT_EQ(rig.Do("Dzt"), kOk);
    EXPECT_EQ(rig.Reply()[9] & 0x80, 0x80);
    EXPECT_TRUE(rig.cmd.IsBusy(0));
    // A result of 0 means the wait ended with the printer idle, which the next call confirms.
    EXPECT_EQ(rig.cmd.WaitBusy(500, 0), 0u);
    EXPECT_FALSE(rig.cmd.IsBusy(1));
}

TEST(SimStatus, LedCalibrationIsBusyInByte11AndWaitBusyPassesOnTheVirtualClock) {
    SimRig rig;
    ASSERT_EQ(rig.Do("Ts", "0", "0"), kOk);
    ASSERT_EQ(rig.Do("Dzt"), kOk);
    // The mask 0xF3 leaves bits 0x04 and 0x08 out of the comparison, so their state does not
    // matter here.
    EXPECT_EQ(rig.Reply()[11] & 0xF3, 0x02);
    // Read after the calibration has started, so the difference covers the wait alone.
    uint64_t before = rig.clock.Now();
    EXPECT_EQ(rig.cmd.WaitBusy(500, 0), 0u);
    EXPECT_GE(rig.clock.Now() - before, 3000u);  // the calibration's length, slept virtually
}

TEST(SimTasks, NumbersCompletionAndBusyTask) {
    SimRig rig;
    uint32_t task = 0;
    ASSERT_EQ(rig.cmd.TaskStart(&task), kOk);
    EXPECT_EQ(task, 1u);
    EXPECT_FALSE(rig.cmd.IsTaskCompleted(task));

    // A second task while the first is open: the exchange retries for 30 s, then gives up.
    uint32_t second = 0;
    EXPECT_EQ(rig.cmd.TaskStart(&second), kErrTaskNotCreated);
    // A refused start leaves the caller's number at 0.
    EXPECT_EQ(second, 0u);

    EXPECT_EQ(rig.cmd.TaskEnd(task), kOk);
    EXPECT_TRUE(rig.cmd.IsTaskCompleted(task));
    ASSERT_EQ(rig.Do("Rzt", "1"), kOk);
    // The reply is a decimal number in text form, and its bit 0x80 marks the task as finished.
    EXPECT_EQ(std::stoi(rig.Text()) & 0x80, 0x80);

    ASSERT_EQ(rig.cmd.TaskStart(&second), kOk);
    // The refused start used up no number, so the next task is 2 and not 3.
    EXPECT_EQ(second, 2u);
}

TEST(SimTasks, UnknownTaskAndWrongArguments) {
    SimRig rig;
    EXPECT_EQ(rig.Do("Rzt", "77"), kErrTaskNotCreated);
    EXPECT_EQ(rig.Text(), "TASK UNAVA");
    // A task the printer does not know counts as completed, although the query itself fails; a
    // caller polling for the end therefore stops.
    EXPECT_TRUE(rig.cmd.IsTaskCompleted(77));  // the printer no longer has it
    // An argument that is not a number is a parameter error, while a number with no task behind it
    // is a task error.
    EXPECT_EQ(rig.Do("Rj", "x"), kErrParaErr);
    EXPECT_EQ(rig.Do("Rj", "5"), kErrTaskNotCreated);
}

TEST(SimCommands, UnknownCommandAndExtraArguments) {
    SimRig rig;
    EXPECT_EQ(rig.Do("Qqq"), kErrCmdErr);
    EXPECT_EQ(rig.Text(), "CMD ERR");
    EXPECT_EQ(rig.Do("dzt"), kErrCmdErr);  // mnemonics are case-significant
    EXPECT_EQ(rig.Do("Dzt", "1"), kErrParaErr);
    // Ddm does accept an argument, "cc" for the extended code, so the value is what gets refused
    // here. Dzt above takes none at all.
    EXPECT_EQ(rig.Do("Ddm", "xx"), kErrParaErr);
}

}  // namespace
}  // namespace halvex
