// The working printer followed live: the printer roster, the status probe that never waits for
// a printer lock another exchange holds, and the status watch on the virtual clock against the
// in-process simulated printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "link/usb_link.h"
#include "localization/language_choice.h"
#include "localization/language_table.h"
#include "models/models.h"
#include "pages/printer_roster.h"
#include "pages/status_watch.h"
#include "platform/clock.h"
#include "platform/enumerator.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "support/test_support.h"

namespace halvex {
namespace {

// Builds a roster entry through DescribePrinterInterface instead of filling the struct by hand:
// the serial becomes the last part of the instance id, and the vendor and product ids stay fixed.
// With those ids the model comes out as 17.
AttachedPrinter RosterEntry(const std::string& path, const std::string& serial) {
    return DescribePrinterInterface({"USB\\VID_E4A7&PID_0302\\" + serial, path, true});
}

// The USB id packs the vendor id into the high 16 bits and the product id into the low ones: E4A7
// and 0302 give 0xE4A70302. A product id that is not listed still yields an entry, marked by model
// -1 and the name (unlisted).
TEST(PrinterRoster, DescribesAnInterfaceFromItsIdsAlone) {
    const AttachedPrinter p = RosterEntry("/dev/usb/lp3", "SN42");
    EXPECT_EQ(p.model, 17);
    EXPECT_EQ(p.modelName, "Halvex G250");
    EXPECT_EQ(p.serial, "SN42");
    EXPECT_EQ(p.usbId, 0xE4A70302u);
    const AttachedPrinter unlisted = DescribePrinterInterface({"USB\\VID_E4A7&PID_7777\\X", "/dev/usb/lp0", true});
    EXPECT_EQ(unlisted.model, -1);
    EXPECT_EQ(unlisted.modelName, "(unlisted)");
}

TEST(PrinterRoster, WorkingPrinterAndChanges) {
    const AttachedPrinter a = RosterEntry("/dev/usb/lp0", "A1"), b = RosterEntry("/dev/usb/lp1", "B2");
    // FindWorkingPrinter returns a pointer into the vector it is given, so the expectations
    // compare addresses and the vector must outlive the result.
    const std::vector<AttachedPrinter> both{a, b};
    EXPECT_EQ(FindWorkingPrinter(both, L""), &both[0]);
    EXPECT_EQ(FindWorkingPrinter(both, L"B2"), &both[1]);
    EXPECT_EQ(FindWorkingPrinter(both, L"C3"), nullptr);  // chosen, and not attached
    EXPECT_EQ(FindWorkingPrinter({}, L""), nullptr);

    // The copy keeps the serial and changes just the path. CompareRosters has to report that as a
    // removal at the old path followed by an arrival at the new one, so a matching serial alone
    // does not make two entries the same.
    AttachedPrinter bElsewhere = b;
    bElsewhere.devicePath = "/dev/usb/lp2";  // unplugged and plugged into another port
    const struct {
        const char* name;
        std::vector<AttachedPrinter> before, after;
        std::vector<std::pair<bool, std::string>> changes;  // attached?, path
    } cases[] = {
        {"nothing changed", both, both, {}},
        {"one appeared", {a}, both, {{true, "/dev/usb/lp1"}}},
        {"one went away", both, {b}, {{false, "/dev/usb/lp0"}}},
        {"moved: away, then back", both, {a, bElsewhere}, {{false, "/dev/usb/lp1"}, {true, "/dev/usb/lp2"}}},
        {"all went away", both, {}, {{false, "/dev/usb/lp0"}, {false, "/dev/usb/lp1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<bool, std::string>> seen;
        for (const RosterChange& change : CompareRosters(c.before, c.after))
            seen.emplace_back(change.attached, change.printer.devicePath);
        EXPECT_EQ(seen, c.changes);
    }
}

// A simulated printer the test can unplug: the current enumerator lists it only while plugged.
class LiveStatusTest : public ::testing::Test {
protected:
    // The simulated printer's entry is put into attached, and attached becomes the current
    // enumerator, so a test changes what is plugged in by editing one list. The former enumerator
    // is kept for the destructor.
    LiveStatusTest() {
        printer = &sim.Add(SimScenario::ForModel(model::kG250));
        sim.Enumerator().List(attached.Entries());
        previous = SetCurrentEnumerator(&attached);
        LoadLanguageTable(table, kLanguageEnglish);
    }
    // The body runs before the members are destroyed, so the former enumerator is current again
    // before attached goes away.
    ~LiveStatusTest() override { SetCurrentEnumerator(previous); }

    // Unplugging empties the list and leaves the simulated printer itself alone, so its frame log
    // runs on across an unplug and a replug.
    void Unplug() { attached.Entries().clear(); }
    void Plug() { sim.Enumerator().List(attached.Entries()); }

    // Members are built in this order and destroyed in reverse: the folder must exist before its
    // path goes into the environment, the clock before it is made current, and the table before
    // the probe takes its address.
    test::TempFolder locks;
    test::ScopedEnv lockFolder{"HALVEX_LOCK_DIR", locks.Path().string().c_str()};
    VirtualClock clock{1000000};
    ScopedClock scopedClock{clock};
    SimEnvironment sim;
    SimPrinter* printer = nullptr;
    FixedEnumerator attached;
    DeviceEnumerator* previous = nullptr;
    LanguageTable table;
    LiveStatusProbe probe{&table};
};

TEST_F(LiveStatusTest, AHeldPrinterLockSkipsTheRoundAndSendsNothing) {
    const std::vector<AttachedPrinter> printers = ListAttachedPrinters();
    ASSERT_EQ(printers.size(), 1u);
    // Another exchange (a page's operation, another program) holds the printer.
    CUsbLink other;
    other.m_szSymbolicLink = printers[0].devicePath;
    ASSERT_EQ(other.CreatePipes(), kOk);
    ASSERT_EQ(other.EnableMutex(1), kOk);
    ASSERT_TRUE(other.LockLink());
    // An empty optional means that this round learned nothing, which differs from a status saying
    // that the printer is not connected.
    EXPECT_FALSE(probe.Probe(&printers[0]).has_value());
    EXPECT_TRUE(printer->FrameTexts().empty());
    EXPECT_EQ(clock.Slept(), 0u);  // nothing waited for the lock either

    other.UnlockLink();
    std::optional<LiveStatus> status = probe.Probe(&printers[0]);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->State(), LiveState::kReady);
    EXPECT_EQ(status->text, L"Ready");
    EXPECT_EQ(status->printer.serial, "SIM00001");
    EXPECT_EQ(printer->FrameTexts(), (std::vector<std::string>{"Ddm", "Dzt"}));
}

TEST_F(LiveStatusTest, NoPrinterIsNotConnectedWithoutAsking) {
    std::optional<LiveStatus> status = probe.Probe(nullptr);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->State(), LiveState::kNotConnected);
    EXPECT_EQ(status->text, L"Printer is not connected!");
    EXPECT_TRUE(printer->FrameTexts().empty());
}

TEST_F(LiveStatusTest, WatchShowsEachChangeOfAScriptedScenarioOnce) {
    // ready, cover open at 2 s, closed at 4 s, unplugged at 6 s, plugged back at 8 s.
    struct Step {
        uint64_t atMs;
        std::function<void()> act;
    };
    const Step steps[] = {
        {2000, [this] { printer->Edit([](SimState& s) { s.coverOpen = true; }); }},
        {4000, [this] { printer->Edit([](SimState& s) { s.coverOpen = false; }); }},
        {6000, [this] { Unplug(); }},
        {8000, [this] { Plug(); }},
    };
    const uint64_t start = clock.Now();
    size_t next = 0;
    // The watch asks this whether to end, and the script uses the question to act: it performs the
    // steps that are due by the virtual clock. next lives outside the lambda, so a step runs once
    // however often the question comes.
    auto stop = [&] {
        const uint64_t at = clock.Now() - start;
        for (; next < std::size(steps) && steps[next].atMs <= at; ++next) steps[next].act();
        return at >= 10000;
    };
    struct Shown {
        uint64_t atMs;
        LiveState state;
        uint32_t status;
    };
    std::vector<Shown> shown;
    StatusWatch watch(probe, L"", 500);
    watch.Run(stop, [&](uint64_t ms, const LiveStatus& s) { shown.push_back({ms - start, s.State(), s.status}); });

    const struct {
        LiveState state;
        uint32_t status;
        uint64_t byMs;  // the step's time plus one interval
    } expected[] = {
        {LiveState::kReady, 0, 0},           {LiveState::kAttention, 0x10021, 2500}, {LiveState::kReady, 0, 4500},
        {LiveState::kNotConnected, 0, 6500}, {LiveState::kReady, 0, 8500},
    };
    ASSERT_EQ(shown.size(), std::size(expected));
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].state, expected[i].state);
        EXPECT_EQ(shown[i].status, expected[i].status);
        EXPECT_LE(shown[i].atMs, expected[i].byMs);
    }
    // One status query (and busy query) per round while plugged, none while unplugged: 20
    // rounds of 500 ms, 4 of them without the printer.
    const std::vector<std::string> frames = printer->FrameTexts();
    // Rounds at 0 to 9500 ms make 20; those at 6000, 6500, 7000 and 7500 find nothing attached,
    // which leaves 16.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "Ddm"), 16);
}

}  // namespace
}  // namespace halvex
