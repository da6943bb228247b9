// The position test chart print against the simulated printer: what each model's printer
// receives, in which order and with which bytes, and how the waits end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "charts/chart_archive.h"
#include "charts/chart_images.h"
#include "print_rig.h"
#include "service/chart_print.h"
#include "service/pending_work.h"

namespace halvex {
namespace {

using test::Bytes;
using test::Resource;
using test::WireFrame;

bool IsPoll(const std::string& text) { return text == "Ddm" || text == "Dzt" || text.rfind("Rzt;", 0) == 0; }

// The frames that do the work, without the status, busy and completion polls.
std::vector<std::string> Work(const std::vector<std::string>& frames) {
    std::vector<std::string> out;
    for (const std::string& f : frames)
        if (!IsPoll(f)) out.push_back(f);
    return out;
}

size_t Count(const std::vector<std::string>& frames, const std::string& text) {
    return size_t(std::count(frames.begin(), frames.end(), text));
}

struct Panel {
    const char* name;
    int lines;
};

struct Table {
    const char* panel;
    int resource;
};

struct ModelCase {
    int model;
    bool prelude;  // "Gkt";"dp" before the task
    int archive;
    std::vector<Table> tables;
    std::vector<Panel> panels;  // in image order
};

const std::vector<Table> kColourTables = {{"y", 400}, {"m", 401}, {"c", 402}, {"k", 403}, {"o", 404}};
const std::vector<Panel> kColourPanels = {{"y", 1012}, {"m", 1012}, {"c", 1012}, {"k", 1012}, {"o", 1012}};
const std::vector<Table> kRewriteTables = {{"rw", 407}, {"rw2", 407}, {"re", 406}};
const std::vector<Table> kG150Tables = {{"y", 410}, {"m", 411}, {"c", 412}, {"k", 413}};
const std::vector<Panel> kG150Panels = {{"y", 1030}, {"m", 1030}, {"c", 1030}, {"k", 1030}};
const std::vector<Table> kG250Tables = {{"y", 420}, {"m", 421}, {"c", 422}, {"k", 423}};
const std::vector<Panel> kG250Panels = {{"y", 2060}, {"m", 2060}, {"c", 2060}, {"k", 2060}};
const std::vector<Panel> kShortColourPanels = {{"y", 420}, {"m", 420}, {"c", 420}, {"k", 1012}, {"o", 1012}};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << "model " << c.model; }

// The frames of a print up to the task's end, polls included.
std::vector<std::string> ExpectedHead(const ModelCase& c) {
    std::vector<std::string> head = {"Ddm", "Dsd", "Swk;0", "Dzt"};
    if (c.prelude) head.push_back("Gkt;dp");
    head.push_back("Rk");
    for (const Table& t : c.tables) head.push_back(std::string("Xcb;3654;a;") + t.panel);
    const int dots = FindChartImage(c.archive)->dotsPerLine;
    for (const Panel& p : c.panels)
        head.push_back("Xzl;" + std::to_string(dots * p.lines) + ";" + p.name + ";" + std::to_string(p.lines) + ";0");
    head.push_back("Rj;1");
    return head;
}

class ChartPrint : public test::PrintRig {
protected:
    Result Print(const ChartJob& job) { return m_fn.DoPrintChart2(job); }
    Result PrintFor(int model) { return Print(ChartJobForModel(model)); }
};

// --- What each model's printer receives -----------------------------------------------------

class ChartPrintByModel : public ChartPrint, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ChartPrintByModel, SendsItsTablesAndPanelsInOneTaskAndWaitsForIt) {
    const ModelCase& c = GetParam();
    Open(c.model);
    ASSERT_EQ(PrintFor(c.model), kOk);

    std::vector<WireFrame> wire = Wire();
    std::vector<std::string> texts = test::Texts(wire);
    std::vector<std::string> head = ExpectedHead(c);
    ASSERT_GT(texts.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + std::ptrdiff_t(head.size())), head);

    // Then completion asks, each followed by a status ask, a second apart, until complete.
    uint64_t lastAsk = wire[head.size() - 1].time;
    for (size_t i = head.size(); i < wire.size(); i += 2) {
        EXPECT_EQ(wire[i].text, "Rzt;1");
        EXPECT_EQ(wire[i].time, lastAsk + 1000) << "at frame " << i;
        lastAsk = wire[i].time;
        if (i + 1 < wire.size()) {
            EXPECT_EQ(wire[i + 1].text, "Ddm");
        }
    }
    EXPECT_EQ(wire.back().text, "Rzt;1");
    EXPECT_TRUE(std::stoi(wire.back().reply) & 0x80) << "ended before the printer reported the task complete";

    // The bytes: each table as carried, each panel from its place in the model's image.
    const ChartImage& image = *FindChartImage(c.archive);
    Bytes bytes;
    ASSERT_EQ(LoadChartImage(image.resourceId, image.entryName, ImageBytes(image), bytes), kOk);
    size_t at = c.prelude ? 6 : 5;
    for (const Table& t : c.tables) {
        EXPECT_TRUE(wire[at].data == Resource("BIN_FILE", t.resource)) << wire[at].text;
        ++at;
    }
    for (size_t p = 0; p < c.panels.size(); ++p, ++at) {
        auto first = bytes.begin() + std::ptrdiff_t(PanelOffset(image, int(p)));
        EXPECT_TRUE(wire[at].data == Bytes(first, first + std::ptrdiff_t(PanelBytes(image, int(p))))) << wire[at].text;
    }

    SimState state = m_printer->Snapshot();
    EXPECT_EQ(state.counters.prints, 1);
    EXPECT_EQ(state.chartPrelude, c.prelude);
    std::vector<std::string> planes;
    for (const Panel& p : c.panels) planes.push_back(p.name);
    EXPECT_EQ(state.tasks.at(1).planes, planes);
}

std::string CaseName(const ::testing::TestParamInfo<ModelCase>& info) {
    return "Model" + std::to_string(info.param.model);
}

INSTANTIATE_TEST_SUITE_P(Models, ChartPrintByModel,
                         ::testing::Values(ModelCase{2, false, 502, kRewriteTables, {{"rw", 1012}}},
                                           ModelCase{10, false, 502, kRewriteTables, {{"rw", 1012}}},
                                           ModelCase{4, false, 501, kColourTables, kColourPanels},
                                           ModelCase{9, true, 501, kColourTables, kColourPanels},
                                           ModelCase{20, true, 501, kColourTables, kColourPanels},
                                           ModelCase{16, false, 503, kG150Tables, kG150Panels},
                                           ModelCase{17, false, 504, kG250Tables, kG250Panels},
                                           ModelCase{19, false, 504, kG250Tables, kG250Panels},
                                           ModelCase{21, false, 504, kG250Tables, kG250Panels},
                                           ModelCase{7, false, 505, kColourTables, kShortColourPanels},
                                           ModelCase{8, false, 505, kColourTables, kShortColourPanels}),
                         CaseName);

// --- Status and failures ----------------------------------------------------------------------

SimFault Fault(SimFaultType type, const char* mnemonic, const char* text = "", int skip = 0) {
    SimFault f;
    f.type = type;
    f.mnemonic = mnemonic;
    f.text = text;
    f.skip = skip;
    return f;
}

TEST_F(ChartPrint, PrinterStatusBeforePrintingIsReturnedWithNothingSent) {
    SimScenario coverOpen = SimScenario::ForModel(4);
    coverOpen.coverOpen = true;
    // A ribbon condition counts too: the status is asked with all conditions.
    SimScenario noRibbon = SimScenario::ForModel(4);
    noRibbon.ribbonInstalled = false;
    const struct {
        SimScenario scenario;
        Result status;
    } cases[] = {{coverOpen, 0x10021}, {noRibbon, 0x10043}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Open(c.scenario);
        EXPECT_EQ(PrintFor(4), c.status);
        EXPECT_EQ(FrameTexts(), std::vector<std::string>{"Ddm"});
    }
}

std::vector<std::string> ColourWork(size_t panels) {
    std::vector<std::string> work = {"Dsd", "Swk;0", "Rk"};
    for (const Table& t : kColourTables) work.push_back(std::string("Xcb;3654;a;") + t.panel);
    for (size_t i = 0; i < panels; ++i) work.push_back(std::string("Xzl;680064;") + kColourPanels[i].name + ";1012;0");
    work.push_back("Rj;1");
    return work;
}

TEST_F(ChartPrint, FailuresEndThePrintWhereTheyHappen) {
    SimFault gone;
    gone.type = SimFaultType::Disconnect;
    gone.frames = int(ColourWork(5).size()) + 3;  // answers the first completion ask, then goes
    SimFault jam;
    jam.type = SimFaultType::CardJam;
    jam.card = 1;
    jam.status = 0x10;

    std::vector<std::string> tableRefused = {"Dsd", "Swk;0", "Rk", "Xcb;3654;a;y"};
    for (size_t i = 0; i < 5; ++i) tableRefused.push_back(ColourWork(5)[3 + 5 + i]);
    tableRefused.push_back("Rj;1");
    std::vector<std::string> secondPanelRefused = ColourWork(2);

    const struct {
        const char* name;
        int model;
        SimFault fault;
        Result expected;
        std::vector<std::string> work;
        const char* last;
    } cases[] = {
        {"prelude refused",
         20,
         Fault(SimFaultType::ErrorWord, "Gkt", "CMD ERR"),
         kErrCmdErr,
         {"Dsd", "Swk;0", "Gkt;dp"},
         "Gkt;dp"},
        {"task refused",
         4,
         Fault(SimFaultType::ErrorWord, "Rk", "MEM FULL"),
         kErrMemFull,
         {"Dsd", "Swk;0", "Rk"},
         "Rk"},
        // A refused heating table is only traced; the chart still prints.
        // The print goes on, but a chart printed without its table is not a success.
        {"table refused", 4, Fault(SimFaultType::ErrorWord, "Xcb", "PARA ERR"), kErrParaErr, tableRefused, "Rzt;1"},
        // The task is closed and waited for, and the refusal is what the print reports.
        {"second panel refused", 4, Fault(SimFaultType::ErrorWord, "Xzl", "PARA ERR", 1), kErrParaErr,
         secondPanelRefused, "Rzt;1"},
        {"card jam while printing", 4, jam, 0x10010, ColourWork(5), "Ddm"},
        {"printer gone while waiting", 4, gone, kErrDeviceNotConnected, ColourWork(5), "Rzt;1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimScenario scenario = SimScenario::ForModel(c.model);
        scenario.faults = {c.fault};
        Open(scenario);
        EXPECT_EQ(PrintFor(c.model), c.expected);
        std::vector<std::string> frames = FrameTexts();
        EXPECT_EQ(Work(frames), c.work);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back(), c.last);
    }
}

TEST_F(ChartPrint, NeverCompletingPrinterIsAskedOnceASecondUntilAStatusAppears) {
    SimScenario scenario = SimScenario::ForModel(4);
    SimFault never = Fault(SimFaultType::Reply, "Rzt", "1");  // exists, never complete
    never.count = -1;
    // The 31st status ask of the wait reports the cover open (status list of one byte, 0x21).
    SimFault cover = Fault(SimFaultType::Reply, "Ddm", "", 1 + 30);
    cover.value = 0x2101;
    cover.width = 2;
    scenario.faults = {never, cover};
    Open(scenario);

    EXPECT_EQ(PrintFor(4), 0x10021u);

    std::vector<WireFrame> wire = Wire();
    size_t end = 0;
    while (end < wire.size() && wire[end].text != "Rj;1") ++end;
    ASSERT_LT(end, wire.size());
    std::vector<std::string> tail;
    for (size_t i = end + 1; i < wire.size(); ++i) tail.push_back(wire[i].text);
    ASSERT_EQ(tail.size(), 62u);
    for (size_t i = 0; i < tail.size(); i += 2) {
        EXPECT_EQ(tail[i], "Rzt;1");
        EXPECT_EQ(tail[i + 1], "Ddm");
        // One pair a second, the first a second after the task was closed.
        EXPECT_EQ(wire[end + 1 + i].time, wire[end].time + 1000 * (i / 2 + 1));
        EXPECT_EQ(wire[end + 2 + i].time, wire[end + 1 + i].time);
    }
}

TEST_F(ChartPrint, BusyPrinterIsAskedOnceASecondBeforeTheTask) {
    SimPrinter& printer = Open(4);
    printer.Edit([](SimState& s) { s.Busy(3500, 0x80); });
    EXPECT_EQ(PrintFor(4), kOk);

    std::vector<WireFrame> wire = Wire();
    std::vector<uint64_t> busyAsks;
    for (const WireFrame& f : wire) {
        if (f.text == "Rk") break;
        if (f.text == "Dzt") busyAsks.push_back(f.time);
    }
    ASSERT_EQ(busyAsks.size(), 5u);  // busy at 0, 1, 2 and 3 s; idle at 4 s
    for (size_t i = 1; i < busyAsks.size(); ++i) EXPECT_EQ(busyAsks[i] - busyAsks[i - 1], 1000u);
}

TEST_F(ChartPrint, PrinterBusyForEverEndsTheWaitWithoutOpeningATask) {
    SimPrinter& printer = Open(4);
    printer.Edit([](SimState& s) { s.Busy(24u * 3600u * 1000u, 0x80); });
    const uint64_t start = m_clock.Now();
    EXPECT_EQ(PrintFor(4), kErrIoIncomplete);
    EXPECT_EQ(Count(FrameTexts(), "Rk"), 0u);
    EXPECT_GE(m_clock.Now() - start, kBusyWaitLimitMs);
    EXPECT_LT(m_clock.Now() - start, kBusyWaitLimitMs + 2000);
}

TEST_F(ChartPrint, EachCopyIsATaskOfItsOwn) {
    SimPrinter& printer = Open(4);
    ChartJob job = ChartJobForModel(4);
    job.nCopies = 2;
    EXPECT_EQ(Print(job), kOk);

    std::vector<std::string> work = ColourWork(5);
    std::vector<std::string> second = ColourWork(5);
    second.back() = "Rj;2";
    work.insert(work.end(), second.begin() + 2, second.end());
    EXPECT_EQ(Work(FrameTexts()), work);
    EXPECT_EQ(printer.Snapshot().counters.prints, 2);
}

TEST_F(ChartPrint, SecondChartReusesTheTablesOfTheFirst) {
    Open(4);
    ASSERT_EQ(PrintFor(4), kOk);
    const uint8_t* yellow = m_fn.Cmd()->m_lpTableBuf[0];
    m_printer->ClearLog();
    m_wire->clear();

    ChartJob job = ChartJobForModel(4);
    std::fill(job.nTableIds, job.nTableIds + 5, 410);
    ASSERT_EQ(Print(job), kOk);
    EXPECT_EQ(m_fn.Cmd()->m_lpTableBuf[0], yellow);
    std::vector<std::string> tables;
    for (const WireFrame& f : Wire()) {
        if (f.text.rfind("Xcb;", 0) != 0) continue;
        EXPECT_TRUE(f.data == Resource("BIN_FILE", 400 + int(tables.size()))) << f.text;
        tables.push_back(f.text);
    }
    EXPECT_EQ(tables.size(), 5u);
}

// --- Stop requests and the journal of the task ----------------------------------------------

// A stop asked for before the task opens sends nothing more; after the heating tables it
// closes the task before any panel (nothing is printed); once the task is closed it ends the
// wait for the card, which the printer finishes by itself. A panel on its way is sent whole.
TEST_F(ChartPrint, StopEndsThePrintAtItsNextSafePoint) {
    const struct {
        const char* name;
        const char* after;  // the stop is asked for once the printer has received this frame
        std::vector<std::string> work;
        bool printed;
    } cases[] = {
        {"before the task", "Swk;0", {"Dsd", "Swk;0"}, false},
        {"after the tables", "Xcb;3654;a;o", ColourWork(0), false},
        {"with a panel on its way", "Xzl;680064;y;1012;0", ColourWork(5), true},
        {"while printing", "Rj;1", ColourWork(5), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimPrinter& printer = Open(4);
        m_fn.SetStopCheck([&] {
            const std::vector<std::string> frames = printer.FrameTexts();
            return std::find(frames.begin(), frames.end(), c.after) != frames.end();
        });
        EXPECT_EQ(PrintFor(4), kErrCancelled);
        EXPECT_EQ(Work(FrameTexts()), c.work);
        const SimState state = printer.Snapshot();
        EXPECT_TRUE(state.tasks.empty() || state.tasks.begin()->second.ended);
        // The printer finishes the card it began.
        m_clock.Advance(60000);
        printer.Edit([&](SimState& s) { s.Update(m_clock.Now()); });
        EXPECT_EQ(printer.Snapshot().counters.prints, c.printed ? 1 : 0);
        m_fn.SetStopCheck(nullptr);
    }
}

// The task is in the journal from before "Rk" (its number not yet known) and with its number
// once the printer gave it, until "Rj" has been answered; a print that could not close its
// task leaves the journal for the next run.
TEST_F(ChartPrint, JournalHoldsTheTaskFromBeforeItOpensUntilItIsClosed) {
    const std::string path = (m_dir.Path() / "Halvex/pending/SIM00001.json").string();
    SimPrinter& printer = Open(4);
    std::vector<std::string> seen;  // frame: what the journal said as the printer took it
    printer.SetListeners(
        [&](const SimFrameRecord& frame) {
            if (frame.text != "Rk" && frame.text != "Xcb;3654;a;y" && frame.text != "Rj;1") return;
            PendingWork work;
            std::string what;
            const bool read = ParsePendingWork(test::ReadFile(path), &work, &what);
            seen.push_back(frame.text + ": " + (read ? "task " + std::to_string(work.task) : what));
        },
        nullptr, nullptr);
    ASSERT_EQ(PrintFor(4), kOk);
    printer.SetListeners(nullptr, nullptr, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"Rk: task 0", "Xcb;3654;a;y: task 1", "Rj;1: task 1"}));
    EXPECT_FALSE(std::filesystem::exists(path));

    SimScenario lost = SimScenario::ForModel(4);
    SimFault gone;
    gone.type = SimFaultType::Disconnect;
    gone.frames = int(ColourWork(5).size()) - 1;  // gone before "Rj" is answered
    lost.faults = {gone};
    Open(lost);
    EXPECT_NE(PrintFor(4), kOk);
    PendingWork left;
    std::string what;
    ASSERT_TRUE(ParsePendingWork(test::ReadFile(path), &left, &what)) << what;
    EXPECT_EQ(left.operation, "test chart");
    EXPECT_EQ(left.task, 1u);
}

}  // namespace
}  // namespace halvex
