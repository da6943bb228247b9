// Heating tables, image planes and the print task they feed.
#include <gtest/gtest.h>

#include "models/models.h"
#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;

// Runs print jobs on a simulated printer, from the uploads to the finished card. A job opens a
// task, uploads heating tables ("Xcb") and image planes ("Xzl") into it and closes it; the
// printing then goes on while the simulated clock advances. SendPlane uploads one plane and
// SendChart a whole five-panel job, whose task number the tests use to ask for completion. Besides
// the result codes they check the printer's Snapshot and that no bytes broke the protocol.
const std::vector<uint8_t> kTable(3654, 0x5A);

// One byte for each dot: 672 by 1012 gives 680064 bytes. The product is computed as size_t, not in
// 32 bits.
std::vector<uint8_t> Plane(uint32_t dots, uint32_t lines) { return std::vector<uint8_t>(size_t{dots} * lines, 0x20); }

Result SendPlane(SimRig& rig, const char* panel, uint32_t dots, uint32_t lines) {
    std::vector<uint8_t> plane = Plane(dots, lines);
    // The dots are not sent. The printer can tell the width only from size and lines: 680064 /
    // 1012 = 672.
    return rig.Upload("Xzl", plane, std::to_string(plane.size()).c_str(), panel, std::to_string(lines).c_str(), "0");
}

TEST(SimPrint, HeatingTablesAreCheckedForSizeAndPanel) {
    SimRig rig;
    EXPECT_EQ(rig.Upload("Xcb", kTable, "3654", "a", "y"), kErrTaskNotCreated);
    uint32_t task = 0;
    ASSERT_EQ(rig.cmd.TaskStart(&task), kOk);
    for (const char* panel : {"y", "m", "c", "k", "o", "rw", "rw2", "re", "r", "uv"})
        EXPECT_EQ(rig.Upload("Xcb", kTable, "3654", "a", panel), kOk) << panel;
    // One byte short and announced as such, so the size itself is refused and not a mismatch
    // between announcement and data.
    std::vector<uint8_t> shorter(3653, 0);
    EXPECT_EQ(rig.Upload("Xcb", shorter, "3653", "a", "y"), kErrParaErr);
    EXPECT_EQ(rig.Upload("Xcb", kTable, "3654", "b", "y"), kErrParaErr);
    EXPECT_EQ(rig.Upload("Xcb", kTable, "3654", "a", "q"), kErrParaErr);
    std::vector<SimFrameRecord> frames = rig.printer.Frames();
    ASSERT_GT(frames.size(), 2u);
    // Frame 0 is the table refused for want of a task and frame 1 the task start, so frame 2 is
    // the first table accepted.
    EXPECT_EQ(frames[2].text, "Xcb;3654;a;y");
    EXPECT_EQ(frames[2].dataLength, 3654);
    EXPECT_EQ(frames.back().dataLength, -1);  // refused: no data phase
    EXPECT_TRUE(rig.printer.Violations().empty());
}

TEST(SimPrint, PlaneSizeIsDotsPerLineTimesTheModelsLines) {
    struct Case {
        int model;
        const char* panel;
        uint32_t dots, lines;
        bool accepted;
    };
    // Each refused row differs from an accepted one in a single point: the lines, the dots, the
    // panel, or the model. The plane of 420 lines passes for "y" on kQ53J, but not for "k" and not
    // on kQ56.
    const Case cases[] = {
        {model::kQ56, "y", 672, 1012, true},   {model::kQ56, "y", 672, 1030, false},
        {model::kQ56, "y", 768, 1012, false},  {model::kG150, "k", 768, 1030, true},
        {model::kG250, "c", 1536, 2060, true}, {model::kQ53J, "y", 672, 420, true},
        {model::kQ53J, "k", 672, 420, false},  {model::kQ56, "y", 672, 420, false},
        {model::kQ56R, "rw", 672, 1012, true},
    };
    for (const Case& c : cases) {
        SimRig rig(SimScenario::ForModel(c.model));
        uint32_t task = 0;
        ASSERT_EQ(rig.cmd.TaskStart(&task), kOk);
        EXPECT_EQ(SendPlane(rig, c.panel, c.dots, c.lines), c.accepted ? Result{kOk} : Result{kErrParaErr})
            << c.model << " " << c.panel << " " << c.dots << "x" << c.lines;
        EXPECT_TRUE(rig.printer.Violations().empty());
    }
    SimRig rig;
    uint32_t task = 0;
    ASSERT_EQ(rig.cmd.TaskStart(&task), kOk);
    std::vector<uint8_t> plane = Plane(672, 1012);
    // Size, panel and lines are right here, so the last argument alone causes the refusal.
    EXPECT_EQ(rig.Upload("Xzl", plane, "680064", "y", "1012", "1"), kErrParaErr);  // the fourth is "0"
}

// The chart job of a direct-to-card printer: tables and five planes in one task.
uint32_t SendChart(SimRig& rig) {
    // EXPECT instead of ASSERT, because the function returns a value.
    uint32_t task = 0;
    EXPECT_EQ(rig.cmd.TaskStart(&task), kOk);
    for (const char* panel : {"y", "m", "c", "k", "o"}) {
        EXPECT_EQ(rig.Upload("Xcb", kTable, "3654", "a", panel), kOk);
        EXPECT_EQ(SendPlane(rig, panel, 672, 1012), kOk);
    }
    EXPECT_EQ(rig.cmd.TaskEnd(task), kOk);
    return task;
}

TEST(SimPrint, PrintTaskKeepsThePrinterBusyThenCompletes) {
    SimRig rig;
    uint32_t task = SendChart(rig);
    ASSERT_EQ(rig.Do("Dzt"), kOk);
    std::vector<uint8_t> block = rig.Reply();
    EXPECT_EQ(block[12] & 0x80, 0x80);
    // Both upper bits of byte 9 must be set, not just one of them.
    EXPECT_EQ(block[9] & 0xC0, 0xC0);
    EXPECT_FALSE(rig.cmd.IsTaskCompleted(task));

    int polls = 0;
    // The limit of 100 polls turns a job that never completes into a failure instead of an endless
    // loop.
    while (!rig.cmd.IsTaskCompleted(task) && polls < 100) {
        uint32_t status = 0;
        ASSERT_EQ(rig.cmd.CheckDeviceStatus(&status, 1), kOk);
        ASSERT_EQ(status, 0u);
        rig.clock.Sleep(1000);
        ++polls;
    }
    // The job must still be unfinished after five sleeps of 1000, so a print that completes at
    // once fails here.
    EXPECT_GE(polls, 6);
    EXPECT_LT(polls, 100);
    SimState s = rig.printer.Snapshot();
    EXPECT_EQ(s.counters.prints, 1);
    // The default ribbon starts at 850. The five panels of one card use up one print, not five.
    EXPECT_EQ(s.ribbon.remaining, 849);
    EXPECT_EQ(s.output.size(), 1u);
    EXPECT_TRUE(rig.printer.Violations().empty());
}

TEST(SimPrint, PrintWithoutRibbonOrCardReportsAStatusAndNeverCompletes) {
    struct Case {
        bool ribbon;
        int cards;
        uint32_t status;
    };
    // The first case has cards but no ribbon, the second a ribbon but no cards.
    for (const Case& c : {Case{false, 10, 0x10043}, Case{true, 0, 0x1005F}}) {
        SimScenario s;
        s.ribbonInstalled = c.ribbon;
        s.hopperCount = c.cards;
        SimRig rig(s);
        uint32_t task = SendChart(rig);
        rig.clock.Sleep(60000);
        EXPECT_FALSE(rig.cmd.IsTaskCompleted(task));
        uint32_t status = 0;
        rig.cmd.CheckDeviceStatus(&status, 1);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(rig.printer.Snapshot().counters.prints, 0);
        ASSERT_EQ(rig.Do("Rk"), kErrTaskNotCreated);  // the failed task is still open
        ASSERT_EQ(rig.Do("Rjx", "c"), kOk);           // until the card error is cleared
        uint32_t next = 0;
        EXPECT_EQ(rig.cmd.TaskStart(&next), kOk);
        // The failed job's number is not given out again.
        EXPECT_GT(next, task);
    }
}

TEST(SimPrint, RewriteCardModelsPrintWithoutARibbon) {
    SimRig rig(SimScenario::ForModel(model::kQ56R));
    uint32_t task = 0;
    ASSERT_EQ(rig.cmd.TaskStart(&task), kOk);
    // The job consists of this one plane, without a heating table.
    ASSERT_EQ(SendPlane(rig, "rw", 672, 1012), kOk);
    ASSERT_EQ(rig.cmd.TaskEnd(task), kOk);
    rig.clock.Sleep(20000);
    EXPECT_TRUE(rig.cmd.IsTaskCompleted(task));
}

TEST(SimPrint, ChartPrelude) {
    SimRig rig(SimScenario::ForModel(model::kV17));
    EXPECT_EQ(rig.Do("Gkt", "dp"), kOk);
    EXPECT_TRUE(rig.printer.Snapshot().chartPrelude);
    EXPECT_EQ(rig.Do("Gkt", "x"), kErrParaErr);
}

}  // namespace
}  // namespace halvex
