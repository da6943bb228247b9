// The Other Checking page's buttons against the simulated printer, on the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>

#include "pages/other_check.h"
#include "protocol/hlx_cmd.h"
#include "support/direct_page_fixture.h"

namespace halvex {
namespace {

using test::FrameList;
using OtherCheckTest = test::DirectPageTest<OtherCheckPage>;

// Every sensor button reads the sensor its id gives and writes the box beside it: below 4126
// the id less 4100, from there on the id less 4085. The read does not wait for the printer.
TEST_F(OtherCheckTest, EverySensorButtonReadsItsSensorIntoItsBox) {
    InstallModel("Q56");
    // A set drops duplicates, so the size check after the loop fails if two buttons share a box.
    std::set<int> boxes;
    for (const OtherSensorButton& button : kOtherSensorButtons) {
        SCOPED_TRACE(WideToUtf8(button.text));
        // The numbers jump at the split: 4125 reads sensor 25, while 4127 reads 42 and not 27.
        const int sensor = button.buttonId < 4126 ? button.buttonId - 4100 : button.buttonId - 4085;
        // Log and fields are emptied for each pass, so the exact comparisons below see one
        // button's work and nothing left from the button before.
        printer->ClearLog();
        ui.fields.clear();
        PageOutcome out = page.OnSensorButton(button.buttonId);
        EXPECT_EQ(out.result, kOk);
        // The raw frame list is compared, without WithoutStatusPolls, so a status poll sent ahead
        // of the read would fail here.
        EXPECT_EQ(Frames(), FrameList{"Dg;" + std::to_string(sensor)});
        // This has to stop the test when it fails, because the next two lines dereference begin().
        ASSERT_EQ(ui.fields.size(), 1u);
        // A box id is the button id plus 100, so button 4127 writes box 4227.
        EXPECT_EQ(ui.fields.begin()->first, button.buttonId + 100);
        EXPECT_EQ(ui.fields.begin()->second, test::Shown(out, "value"));
        boxes.insert(button.buttonId + 100);
    }
    EXPECT_EQ(boxes.size(), kOtherSensorButtons.size());
    EXPECT_TRUE(ui.boxes.empty());
}

// One row of the sensor table. The frame and box are written out rather than computed, so a
// mistake in the id arithmetic cannot hide in the expectation. The name becomes part of the test
// name, so it must be unique and hold only letters, digits or underscores.
struct OtherSensorCase {
    const char* name;
    int buttonId;
    const char* scenario;
    const char* frame;
    int box;
    const wchar_t* shown;
    Result result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OtherSensorCase. Without it a failing case is printed as the raw bytes of the struct.
void PrintTo(const OtherSensorCase& c, std::ostream* os) { *os << c.name; }

// The fixture is already a GoogleTest test class, so parameters are added through
// WithParamInterface; TestWithParam would bring in a second Test base.
class OtherSensorTest : public OtherCheckTest, public ::testing::WithParamInterface<OtherSensorCase> {};

TEST_P(OtherSensorTest, ShowsTheReadingOrWhyNot) {
    const OtherSensorCase& c = GetParam();
    Install(c.scenario);
    PageOutcome out = page.OnSensorButton(c.buttonId);
    EXPECT_EQ(Frames(), FrameList{c.frame});
    // operator[] creates an empty entry for a box that was not written. No case expects an empty
    // text, so a missing write still fails here.
    EXPECT_EQ(ui.fields[c.box], c.shown);
    EXPECT_EQ(test::Shown(out, "value"), c.shown);
    // A refused read opens no message box, so the box text and this result are the two places
    // where the failure shows.
    EXPECT_EQ(out.result, c.result);
    EXPECT_TRUE(ui.boxes.empty());
}

// The rows work in pairs. Button 4115 shows 0 with cards and 255 with an empty hopper. Button 4125
// shows 255 for an open cover, and the last row keeps that cover open but answers CMD ERR, so its
// 0 must come from the failure and not from the sensor. WideReply proves that a value above 255
// reaches the box uncut. The lambda at the end names the tests after the rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, OtherSensorTest,
    ::testing::Values(
        OtherSensorCase{"ExtraSensor2", 4127, R"({"model": "Q56"})", "Dg;42", 4227, L"0", kOk},
        OtherSensorCase{"CardOutWithCards", 4115, R"({"model": "Q56"})", "Dg;15", 4215, L"0", kOk},
        OtherSensorCase{"CardOutEmptyHopper", 4115, R"({"model": "Q56", "cards": {"hopper": 0}})", "Dg;15", 4215,
                        L"255", kOk},
        OtherSensorCase{"CoverOpen", 4125, R"({"model": "Q56", "status": {"coverOpen": true}})", "Dg;25", 4225, L"255",
                        kOk},
        OtherSensorCase{
            "WideReply", 4101,
            R"({"model": "Q56", "faults": [{"type": "reply", "mnemonic": "Dg", "value": 1234, "width": 2}]})", "Dg;1",
            4201, L"1234", kOk},
        // The printer refuses the sensor number: "N/A".
        OtherSensorCase{"ParaErr", 4127,
                        R"({"model": "Q56", "faults": [{"type": "errorWord", "mnemonic": "Dg", "word": "PARA ERR"}]})",
                        "Dg;42", 4227, L"N/A", kErrParaErr},
        // Any other failure: 0.
        OtherSensorCase{"CmdErr", 4127,
                        R"({"model": "Q56", "faults": [{"type": "errorWord", "mnemonic": "Dg", "word": "CMD ERR"}]})",
                        "Dg;42", 4227, L"0", kErrCmdErr},
        OtherSensorCase{"CmdErrOverAValue", 4125,
                        R"({"model": "Q56", "status": {"coverOpen": true},
                       "faults": [{"type": "errorWord", "mnemonic": "Dg", "word": "CMD ERR"}]})",
                        "Dg;25", 4225, L"0", kErrCmdErr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OtherCheckTest, AnySensorNumberCanBeRead) {
    InstallModel("G250");
    // ReadSensor takes the sensor number itself, not a button id, so 37 goes into the frame
    // unchanged.
    PageOutcome out = page.ReadSensor(37);  // film sensor of a retransfer printer
    EXPECT_EQ(Frames(), FrameList{"Dg;37"});
    EXPECT_EQ(out.Number("value"), 200);
    EXPECT_TRUE(ui.fields.empty());  // no box named
    // No fault is configured here: the simulated printer itself refuses number 200, which gives
    // the same "N/A" and kErrParaErr as the injected PARA ERR.
    out = page.ReadSensor(200);
    EXPECT_EQ(out.Text("value"), L"N/A");
    EXPECT_EQ(out.result, kErrParaErr);
}

struct CommandCase {
    int buttonId;
    const char* frame;
};

// The fan, roller and lamp buttons each send one command and show nothing.
TEST_F(OtherCheckTest, CommandButtonsSendTheirCommand) {
    // Keep 4004 after 4003: the printer stays installed through the loop, and the fan check at the
    // end relies on the off command coming last.
    const CommandCase cases[] = {{4003, "Ykfs"}, {4004, "Ygfs"},    {4005, "Mg;f"},   {4006, "Mg;t"},
                                 {4007, "Mg;z"}, {4008, "Ksd;0;k"}, {4009, "Ksd;0;g"}};
    InstallModel("Q56");
    // Ties the table to the page, so a button added to kOtherCommandButtons fails here until it
    // has a row.
    ASSERT_EQ(std::size(cases), kOtherCommandButtons.size());
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.frame);
        printer->ClearLog();
        PageOutcome out = page.OnCommandButton(c.buttonId);
        EXPECT_EQ(out.result, kOk);
        // These buttons first wait for an idle printer, so the polls of that wait are taken out
        // before the comparison.
        EXPECT_EQ(test::WithoutStatusPolls(Frames()), FrameList{c.frame});
    }
    EXPECT_TRUE(printer->Snapshot().fanOn == false);  // the last fan button was OFF
    EXPECT_TRUE(ui.fields.empty());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(OtherCheckTest, FanOnReachesThePrinter) {
    InstallModel("Q56");
    // The table test ends with the fan off, so the effect of the on command is checked here by
    // itself.
    page.OnCommandButton(4003);
    EXPECT_TRUE(printer->Snapshot().fanOn);
}

// A busy printer: the sensor buttons read at once, every other button waits until it is idle.
TEST_F(OtherCheckTest, OnlyTheSensorButtonsDoNotWaitForABusyPrinter) {
    InstallModel("Q56");
    const uint64_t busyMs = 2000;

    printer->ClearLog();
    MakeBusy(busyMs);
    // The start is read right after MakeBusy, so differences from it measure the busy period. The
    // clock is virtual, so the 2000 ms cost no real time.
    uint64_t start = clock.Now();
    page.OnSensorButton(4127);
    EXPECT_EQ(Frames(), FrameList{"Dg;42"});
    // Far below the 2000 ms busy time, so the read cannot have waited for the printer to become
    // idle.
    EXPECT_LT(clock.Now() - start, 500u);

    // Pairs a frame with the press that should send it. The closures hide that some handlers take
    // a button id and others take nothing.
    struct Waiting {
        const char* frame;
        std::function<void()> press;
    } waiting[] = {
        {"Ykfs", [&] { page.OnCommandButton(4003); }},    {"Ygfs", [&] { page.OnCommandButton(4004); }},
        {"Mg;f", [&] { page.OnCommandButton(4005); }},    {"Mg;t", [&] { page.OnCommandButton(4006); }},
        {"Mg;z", [&] { page.OnCommandButton(4007); }},    {"Ksd;0;k", [&] { page.OnCommandButton(4008); }},
        {"Ksd;0;g", [&] { page.OnCommandButton(4009); }}, {"Dxw", [&] { page.OnReadTemperature(); }},
        {"Dbq;s;1", [&] { page.OnSelectEncoder(); }},     {"Dbq;d;1", [&] { page.OnReadEncoder(); }},
    };
    for (const Waiting& w : waiting) {
        SCOPED_TRACE(w.frame);
        printer->ClearLog();
        // The press before has waited out its busy period, so the printer must be made busy again
        // for each button.
        MakeBusy(busyMs);
        start = clock.Now();
        w.press();
        const FrameList frames = Frames();
        ASSERT_FALSE(frames.empty());
        // The command has to be the last frame: the polls come before it and nothing follows.
        EXPECT_EQ(frames.back(), w.frame);
        // At least two polls are needed to show a wait: one that finds the printer busy and a
        // later one that finds it idle.
        EXPECT_GE(std::count(frames.begin(), frames.end(), "Dzt"), 2);
        EXPECT_GE(TimeOf(w.frame) - start, busyMs);
    }
}

TEST_F(OtherCheckTest, TemperatureShowsTheReplyText) {
    InstallModel("Q56");
    printer->Edit([](SimState& s) { s.temperature = 42.5; });
    PageOutcome out = page.OnReadTemperature();
    EXPECT_EQ(test::WithoutStatusPolls(Frames()), FrameList{"Dxw"});
    EXPECT_EQ(ui.fields[other_id::kTemperatureBox], L"42.5");
    EXPECT_EQ(out.Text("text"), L"42.5");
}

TEST_F(OtherCheckTest, FailedTemperatureReadEmptiesTheBox) {
    Install(R"({"model": "Q56", "faults": [{"type": "errorWord", "mnemonic": "Dxw", "word": "CMD ERR"}]})");
    // The old text proves that a failed read overwrites the box instead of leaving a stale
    // temperature on show.
    ui.fields[other_id::kTemperatureBox] = L"old";
    PageOutcome out = page.OnReadTemperature();
    EXPECT_EQ(out.result, kErrCmdErr);
    // Checked with count() first, because operator[] on the next line would create a missing entry
    // as empty and so satisfy the comparison by itself.
    ASSERT_TRUE(ui.fields.count(other_id::kTemperatureBox));
    EXPECT_EQ(ui.fields[other_id::kTemperatureBox], L"");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(OtherCheckTest, EncoderChoiceGoesIntoSetAndRead) {
    InstallModel("G250");
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        // The page's index starts at 0 and the printer's encoder number at 1, so index 2 sends
        // "Dbq;s;3" and then "Dbq;d;3".
        page.m_nEncoderIndex = index;
        printer->ClearLog();
        // The read of the pass before has filled the encoder box, so it is emptied to let the
        // check after "Set" mean something.
        ui.fields.clear();
        EXPECT_EQ(page.OnSelectEncoder().result, kOk);
        EXPECT_TRUE(ui.fields.empty());  // "Set" shows nothing
        PageOutcome read = page.OnReadEncoder();
        const std::string n = std::to_string(index + 1);
        EXPECT_EQ(test::WithoutStatusPolls(Frames()), (FrameList{"Dbq;s;" + n, "Dbq;d;" + n}));
        EXPECT_EQ(printer->Snapshot().encoderSelected, index + 1);
        EXPECT_EQ(ui.fields[other_id::kEncoderBox], read.Text("text"));
        EXPECT_EQ(read.Text("text"), L"0");  // nothing moved since the encoder was selected
    }
}

TEST_F(OtherCheckTest, FailedEncoderReadShowsNotAvailableAndFailedSetIsSilent) {
    // Set and Read share the mnemonic Dbq, so this one fault entry, with count -1, fails both
    // calls below.
    Install(
        R"({"model": "Q56", "faults": [{"type": "errorWord", "mnemonic": "Dbq", "word": "PARA ERR", "count": -1}]})");
    page.m_nEncoderIndex = 2;
    EXPECT_EQ(page.OnSelectEncoder().result, kErrParaErr);
    // This must stand before the read, which writes "N/A" into the box.
    EXPECT_TRUE(ui.fields.empty());
    EXPECT_EQ(page.OnReadEncoder().Text("text"), L"N/A");
    EXPECT_EQ(ui.fields[other_id::kEncoderBox], L"N/A");
    EXPECT_EQ(test::WithoutStatusPolls(Frames()), (FrameList{"Dbq;s;3", "Dbq;d;3"}));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(OtherCheckTest, UnknownEncoderIsToldAndNothingIsSent) {
    InstallModel("Q56");
    // The nearest values on either side of the valid indexes 0 to 2.
    for (int index : {-1, 3}) {
        page.m_nEncoderIndex = index;
        EXPECT_EQ(page.OnSelectEncoder().result, kErrInvalidParameter);
        EXPECT_EQ(page.OnReadEncoder().result, kErrInvalidParameter);
    }
    // Not even a status poll is sent, so the index is checked before the wait for an idle printer.
    EXPECT_TRUE(Frames().empty());
    // Two indexes times two buttons give four boxes.
    ASSERT_EQ(ui.boxes.size(), 4u);
    EXPECT_EQ(ui.boxes[0].text, L"Unknown encoder.");
    EXPECT_EQ(ui.boxes[0].caption, L"Error");
    EXPECT_TRUE(ui.fields.empty());
}

// Without a printer every button says so, the sensor buttons with their own caption, and no
// box changes.
TEST_F(OtherCheckTest, NotConnectedCaptions) {
    // No scenario is installed, so the page finds no printer. The sensor ids 4101 and 4129 lie on
    // either side of the split at 4126, and both must carry the sensor caption.
    const struct {
        const char* name;
        std::function<PageOutcome()> press;
        const wchar_t* caption;
    } cases[] = {
        {"sensor", [&] { return page.OnSensorButton(4101); }, L"OnBtnReadSensorValue"},
        {"extra sensor", [&] { return page.OnSensorButton(4129); }, L"OnBtnReadSensorValue"},
        {"fan", [&] { return page.OnCommandButton(4003); }, L"Error"},
        {"roller", [&] { return page.OnCommandButton(4006); }, L"Error"},
        {"temperature", [&] { return page.OnReadTemperature(); }, L"Error"},
        {"encoder set", [&] { return page.OnSelectEncoder(); }, L"Error"},
        {"encoder read", [&] { return page.OnReadEncoder(); }, L"Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        PageOutcome out = c.press();
        EXPECT_FALSE(out.connected);
        // The message is reported twice, in the outcome and as a box on the screen, and both must
        // agree.
        EXPECT_EQ(out.messages, (std::vector<OutcomeMessage>{{c.caption, L"Printer is not connected!"}}));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, L"Printer is not connected!");
        EXPECT_EQ(ui.boxes[0].caption, c.caption);
        EXPECT_EQ(ui.boxes[0].icon, MsgIcon::kError);
        EXPECT_EQ(ui.boxes[0].buttons, MsgButtons::kOk);
    }
    EXPECT_TRUE(ui.fields.empty());
}

TEST_F(OtherCheckTest, IdsWithoutAControlDoNothing) {
    InstallModel("Q56");
    // 4107 and 4114 are gaps inside the id range, while 4100 and 4130 lie just outside 4101 and
    // 4129. The arithmetic alone would turn 4107 into sensor 7, so the id must be checked before a
    // frame is built.
    for (int id : {4107, 4114, 4100, 4130}) EXPECT_EQ(page.OnSensorButton(id).result, kErrInvalidParameter);
    EXPECT_EQ(page.OnCommandButton(4010).result, kErrInvalidParameter);
    EXPECT_TRUE(Frames().empty());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(OtherCheckTest, SerialChoosesThePrinter) {
    Install(R"({"model": "Q56", "serial": "FIRST"})");
    SimScenario second;
    ASSERT_TRUE(
        ParseSimScenario(R"({"model": "Q56", "serial": "SECOND", "status": {"coverOpen": true}})", &second, nullptr));
    // The fixture's printer and Frames() still refer to the first printer; the second is reached
    // through this reference.
    SimPrinter& other = sim->Add(second);
    page.m_strSerial = L"SECOND";
    other.ClearLog();
    // Only the second printer has its cover open, so 255 shows which of the two answered.
    EXPECT_EQ(page.OnSensorButton(4125).Number("value"), 255);
    EXPECT_EQ(test::WithoutStatusPolls(other.FrameTexts()).back(), "Dg;25");
    const FrameList first = Frames();
    // Just the sensor read is ruled out for the first printer; other frames to it are allowed.
    EXPECT_EQ(std::count(first.begin(), first.end(), std::string("Dg;25")), 0);
}

}  // namespace
}  // namespace halvex
