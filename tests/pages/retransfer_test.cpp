// The Retransfer page's buttons against the simulated printer, on the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>

#include "pages/retransfer.h"
#include "protocol/hlx_cmd.h"
#include "support/direct_page_fixture.h"

namespace halvex {
namespace {

using test::FrameList;
using RetransferTest = test::DirectPageTest<RetransferPage>;

// The film motor values of a simulated printer as it starts, as the page shows them.
constexpr const wchar_t* kStartValues = L"Take : 15.00\r\nSupply : 320, 300, (70), 16.00, 40, (60)";
// Order counts here: the tests compare whole frame lists, so a readout has to ask for the take
// motor's one value first and then for supply values 1 to 8.
const FrameList kValueReads = {"Dmms;t;1", "Dmms;s;1", "Dmms;s;2", "Dmms;s;3", "Dmms;s;4",
                               "Dmms;s;5", "Dmms;s;6", "Dmms;s;7", "Dmms;s;8"};

// Takes its first list by value, so appending leaves the caller's list as it was. With an empty
// first list the result is simply the second, which the "NoneSendsNothing" case relies on.
FrameList Joined(FrameList a, const FrameList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(RetransferTest, ShowingThePageEnablesItForRetransferPrintersOnly) {
    const struct {
        const char* model;
        bool enabled;
    } cases[] = {{"G250", true}, {"G150", true}, {"G250M", true}, {"Q56", false}, {"Q56R", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        InstallModel(c.model);
        // The list grows by one entry for each time the page is enabled or disabled. Without this
        // clear the second model would compare two entries with one.
        ui.enabled.clear();
        PageOutcome out = page.OnShowPage();
        EXPECT_EQ(out.Succeeded(), c.enabled);
        EXPECT_EQ(ui.enabled, std::vector<bool>{c.enabled});
        EXPECT_TRUE(Frames().empty());  // the model comes with the connection
    }
    // A model the page does not support is refused silently; the disabled page is the only sign.
    EXPECT_TRUE(ui.boxes.empty());
}

// A G250 first, then a Q56: each show asks again, and without a printer the page is disabled
// without a message.
TEST_F(RetransferTest, EachShowAsksTheModelAgain) {
    InstallModel("G250");
    EXPECT_TRUE(page.OnShowPage().Succeeded());
    InstallModel("Q56");
    EXPECT_FALSE(page.OnShowPage().Succeeded());
    // Going back to the G250 shows that the refusal of the Q56 does not stick.
    InstallModel("G250");
    EXPECT_TRUE(page.OnShowPage().Succeeded());
    // Dropping the simulator leaves the page without a printer. That outcome differs from an
    // unsupported model: connected is false and the model number is 0.
    sim.reset();
    PageOutcome none = page.OnShowPage();
    EXPECT_FALSE(none.connected);
    EXPECT_EQ(none.Number("model"), 0);
    EXPECT_EQ(ui.enabled, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(ui.boxes.empty());
}

// Sensor button id less 5982 is the sensor, its box the id plus 11; each waits for the printer.
TEST_F(RetransferTest, EverySensorButtonReadsItsSensorIntoItsBox) {
    InstallModel("G250");
    // Collects the sensors reached. The loop runs over the page's own table, so a missing or
    // repeated button would pass inside it and shows up only in the comparison with 29 to 39 at
    // the end.
    std::set<int> sensors;
    for (const RetransferSensorButton& button : kRetransferSensorButtons) {
        SCOPED_TRACE(WideToUtf8(button.text));
        printer->ClearLog();
        ui.fields.clear();
        PageOutcome out = page.OnSensorButton(button.buttonId);
        EXPECT_EQ(out.result, kOk);
        const FrameList frames = Frames();
        // For example, button 6011 must send "Dg;29" and fill box 6022. Status polls are filtered
        // out here and counted in the unfiltered list on the next line.
        EXPECT_EQ(test::WithoutStatusPolls(frames), FrameList{"Dg;" + std::to_string(button.buttonId - 5982)});
        EXPECT_GE(std::count(frames.begin(), frames.end(), std::string("Dzt")), 1);
        // Stops the test when no box was written, because the lines below dereference the first
        // entry.
        ASSERT_EQ(ui.fields.size(), 1u);
        EXPECT_EQ(ui.fields.begin()->first, button.buttonId + 11);
        EXPECT_EQ(ui.fields.begin()->second, test::Shown(out, "value"));
        sensors.insert(button.buttonId - 5982);
    }
    EXPECT_EQ(sensors, (std::set<int>{29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
}

TEST_F(RetransferTest, SensorReadingsAndFailuresShowANumber) {
    const struct {
        const char* name;
        const char* scenario;
        int buttonId;
        const char* frame;
        int box;
        const wchar_t* shown;
    } cases[] = {
        {"heater cam sensor 2", R"({"model": "G250"})", 6018, "Dg;36", 6029, L"0"},
        {"film sensor 1", R"({"model": "G250"})", 6019, "Dg;37", 6030, L"200"},
        {"cover sensor 2 open", R"({"model": "G250", "status": {"coverOpen": true}})", 6021, "Dg;39", 6032, L"255"},
        // No "N/A" on this page: a refusal shows 0 like any failure.
        {"refused", R"({"model": "G250", "faults": [{"type": "errorWord", "mnemonic": "Dg", "word": "PARA ERR"}]})",
         6019, "Dg;37", 6030, L"0"},
        {"unknown command",
         R"({"model": "G250", "faults": [{"type": "errorWord", "mnemonic": "Dg", "word": "CMD ERR"}]})", 6019, "Dg;37",
         6030, L"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Install(c.scenario);
        ui.fields.clear();
        // The outcome is left unchecked because the cases mix readings with failures; what counts
        // is the frame sent and the text in the box.
        page.OnSensorButton(c.buttonId);
        EXPECT_EQ(test::WithoutStatusPolls(Frames()), FrameList{c.frame});
        // Indexing a box that was never written yields an empty text, which matches none of the
        // expected numbers, so a failure that leaves the box alone is caught too.
        EXPECT_EQ(ui.fields[c.box], c.shown);
    }
}

// The direction comes from the group of five ids, the motor from the place within it.
TEST_F(RetransferTest, EveryMotorButtonDrivesItsMotor) {
    InstallModel("G250");
    const char* motors[] = {"Msm", "Mtm", "Mjb", "Mjt", "Mzt"};
    const char directions[] = {'f', 't', 'z'};
    int buttons = 0;
    for (const RetransferMotor& motor : kRetransferMotors)
        for (int id : motor.buttonIds) {
            SCOPED_TRACE(id);
            // Button 6040 is 7 past the first id: 7 % 5 = 2 picks "Mjb" and 7 / 5 = 1 picks 't',
            // so "Mjb;t" is expected.
            const std::string expected = std::string(motors[(id - 6033) % 5]) + ";" + directions[(id - 6033) / 5];
            printer->ClearLog();
            EXPECT_EQ(page.OnMotorButton(id).result, kOk);
            EXPECT_EQ(test::WithoutStatusPolls(Frames()), FrameList{expected});
            ++buttons;
        }
    // Guards against a table that lost buttons: the loop checks just what the table holds and
    // would pass on an empty one.
    EXPECT_EQ(buttons, 15);
    EXPECT_TRUE(ui.fields.empty());
}

TEST_F(RetransferTest, CamPositionButtonsSendTheirPosition) {
    const struct {
        int buttonId;
        const char* frame;
    } cases[] = {{6048, "Mjtd;1"}, {6049, "Mjtd;2"}, {6050, "Mztd;1"}, {6051, "Mztd;2"},
                 {6052, "Mztd;3"}, {6053, "Mztd;4"}, {6054, "Mztd;5"}};
    InstallModel("G250");
    // Ties the cases to the page's table, so a position added there without a case here fails the
    // test.
    ASSERT_EQ(std::size(cases), kRetransferPositions.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        printer->ClearLog();
        EXPECT_EQ(page.OnPositionButton(c.buttonId).result, kOk);
        EXPECT_EQ(test::WithoutStatusPolls(Frames()), FrameList{c.frame});
    }
    // The simulator keeps the last position for each command, so these two values depend on the
    // order of the cases: 6054 is the last "Mztd" button and 6049 the last "Mjtd" button.
    EXPECT_EQ(printer->Snapshot().positions.at("Mztd"), 5);  // "Free to Initial position" came last
    EXPECT_EQ(printer->Snapshot().positions.at("Mjtd"), 2);
}

TEST_F(RetransferTest, EveryAdcItemReadsItsChannel) {
    const struct {
        const wchar_t* item;
        const char* frame;
    } cases[] = {{L"#1", "Dad;1;0"},   {L"#2-0", "Dad;2;0"}, {L"#2-1", "Dad;2;1"}, {L"#3-0", "Dad;3;0"},
                 {L"#3-1", "Dad;3;1"}, {L"#4", "Dad;4;0"},   {L"#5", "Dad;5;0"},   {L"#6", "Dad;6;0"},
                 {L"#7-0", "Dad;7;0"}, {L"#7-1", "Dad;7;1"}, {L"#8", "Dad;8;0"}};
    InstallModel("G250");
    ASSERT_EQ(std::size(cases), kAdcChannels.size());
    for (int index = 0; index < static_cast<int>(kAdcChannels.size()); ++index) {
        SCOPED_TRACE(cases[index].frame);
        // The std::wstring makes this a comparison of characters; two plain pointers would be
        // compared by address.
        EXPECT_EQ(kAdcChannels[index].item, std::wstring(cases[index].item));
        // The lookup takes the item's name as UTF-8 and returns its place in the table, the same
        // number that m_nAdcIndex holds.
        EXPECT_EQ(FindAdcChannel(WideToUtf8(cases[index].item)), index);
        page.m_nAdcIndex = index;
        printer->ClearLog();
        PageOutcome out = page.OnReadAdc();
        EXPECT_EQ(test::WithoutStatusPolls(Frames()), FrameList{cases[index].frame});
        // The simulated channels read 400 + 50 x channel + 7 x second argument.
        const int expected = 400 + 50 * kAdcChannels[index].channel + 7 * kAdcChannels[index].second;
        EXPECT_EQ(out.Number("value"), expected);
        EXPECT_EQ(ui.fields[retransfer_id::kAdcBox], std::to_wstring(expected));
    }
    EXPECT_EQ(FindAdcChannel("#9"), -1);
    // A name must match in full: the table has "#7-0" and "#7-1" but no plain "#7".
    EXPECT_EQ(FindAdcChannel("#7"), -1);
}

TEST_F(RetransferTest, FailedAdcReadShowsZero) {
    Install(R"({"model": "G250", "faults": [{"type": "errorWord", "mnemonic": "Dad", "word": "PARA ERR"}]})");
    // An earlier reading stands in the box, so the "0" below has to come from the failed read. If
    // the box were left alone, the old 450 would pass for a current value.
    ui.fields[retransfer_id::kAdcBox] = L"450";
    // Index 9 is item "#7-1", hence the frame "Dad;7;1" below.
    page.m_nAdcIndex = 9;
    EXPECT_EQ(page.OnReadAdc().result, kErrParaErr);
    EXPECT_EQ(ui.fields[retransfer_id::kAdcBox], L"0");
    EXPECT_EQ(test::WithoutStatusPolls(Frames()), FrameList{"Dad;7;1"});
}

TEST_F(RetransferTest, UnknownAdcChannelIsToldAndNothingIsSent) {
    InstallModel("G250");
    // The values just outside the table's 0 to 10; -1 is also what FindAdcChannel returns for a
    // name it does not find.
    for (int index : {-1, 11}) {
        page.m_nAdcIndex = index;
        EXPECT_EQ(page.OnReadAdc().result, kErrInvalidParameter);
    }
    // The list is unfiltered, so not even a status poll may go out: the index is checked before
    // the printer is asked anything.
    EXPECT_TRUE(Frames().empty());
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, L"Unknown ADC channel.");
    EXPECT_TRUE(ui.fields.empty());
}

TEST_F(RetransferTest, ReadValuesShowsTheFilmMotorValues) {
    InstallModel("G250");
    PageOutcome out = page.OnReadValues();
    EXPECT_EQ(out.result, kOk);
    EXPECT_EQ(test::WithoutStatusPolls(Frames()), kValueReads);
    // The text holds seven numbers although nine values are read, so the frames and the box need
    // separate checks.
    EXPECT_EQ(ui.fields[retransfer_id::kValuesBox], kStartValues);
    // The page is disabled while the values are read and enabled again afterwards.
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
    // Uses count because indexing would itself create the entry whose absence is checked.
    EXPECT_FALSE(ui.fields.count(retransfer_id::kAdjustedValuesBox));
}

TEST_F(RetransferTest, FailedValueReadsShowZeros) {
    // The fault has to last through all nine reads, since a single good one could put a number
    // other than zero into the text.
    Install(
        R"({"model": "G250", "faults": [{"type": "errorWord", "mnemonic": "Dmms", "word": "CMD ERR", "count": -1}]})");
    page.OnReadValues();
    EXPECT_EQ(ui.fields[retransfer_id::kValuesBox], L"Take : 0.00\r\nSupply : 0, 0, (0), 0.00, 0, (0)");
}

TEST_F(RetransferTest, ValueLabelsAreTranslated) {
    // The language is loaded before the read because the read writes the finished text, labels
    // included. The numbers stay those of kStartValues.
    page.LoadPageLanguage(kLanguageChineseTraditional);
    InstallModel("G250");
    page.OnReadValues();
    EXPECT_EQ(ui.fields[retransfer_id::kValuesBox], L"收膜： 15.00\r\n供膜： 320, 300, (70), 16.00, 40, (60)");
}

TEST_F(RetransferTest, SliderShowsItsStepTimesFive) {
    for (int step = kFilmSliderMin; step <= kFilmSliderMax; ++step) {
        page.OnSliderStep(retransfer_id::kPrintSlider, step);
        EXPECT_EQ(ui.fields[retransfer_id::kPrintAdjustBox], std::to_wstring(step * 5));
        EXPECT_EQ(page.m_nPrintAdjust, step * 5);
        // Moving one slider must leave the other adjustment alone, as Fine Adjust later sends
        // both.
        EXPECT_EQ(page.m_nRetransferAdjust, 0);
    }
    page.OnSliderStep(retransfer_id::kRetransferSlider, -2);
    EXPECT_EQ(ui.fields[retransfer_id::kRetransferAdjustBox], L"-10");
    EXPECT_EQ(page.m_nRetransferAdjust, -10);
    EXPECT_EQ(page.m_nRetransferStep, -2);
}

// The two slider steps go in, and adjustments lists the "Sgms" frames expected ahead of the value
// reads; an empty list means that none may be sent.
struct AdjustCase {
    const char* name;
    int printStep, retransferStep;
    FrameList adjustments;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AdjustCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const AdjustCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds GetParam without a second testing::Test base, which the page fixture
// already brings along.
class RetransferAdjustTest : public RetransferTest, public ::testing::WithParamInterface<AdjustCase> {};

// Fine Adjust sends "Sgms" only for a non-zero adjustment, pauses, and reads the values into
// the second box.
TEST_P(RetransferAdjustTest, SendsTheAdjustmentsThenReadsTheValues) {
    const AdjustCase& c = GetParam();
    InstallModel("G250");
    // The sliders are moved through the page's handler, so the conversion from step to adjustment
    // is tested along with the frames.
    page.OnSliderStep(retransfer_id::kPrintSlider, c.printStep);
    page.OnSliderStep(retransfer_id::kRetransferSlider, c.retransferStep);
    const uint64_t start = clock.Now();
    PageOutcome out = page.OnFineAdjust();
    EXPECT_EQ(out.result, kOk);
    EXPECT_EQ(test::WithoutStatusPolls(Frames()), Joined(c.adjustments, kValueReads));
    // This holds for the case without adjustments as well: the pause is not skipped when nothing
    // was sent.
    EXPECT_GE(TimeOf("Dmms;t;1") - start, 500u);  // the pause after the adjustment
    EXPECT_EQ(ui.fields[retransfer_id::kAdjustedValuesBox], out.Text("text"));
    EXPECT_FALSE(ui.fields.count(retransfer_id::kValuesBox));
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
    EXPECT_TRUE(ui.boxes.empty());
}

// The sign travels as an argument of its own, 0 for minus and 1 for plus, followed by the size.
// Print step -3 is -15 and becomes "Sgms;l;0;15"; retransfer step 2 is 10 and becomes
// "Sgms;g;1;10". When both are set, print goes first. The names become part of the test names, so
// they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RetransferAdjustTest,
                         ::testing::Values(AdjustCase{"PrintMinus3", -3, 0, {"Sgms;l;0;15"}},
                                           AdjustCase{"RetransferPlus2", 0, 2, {"Sgms;g;1;10"}},
                                           AdjustCase{"BothEnds", 6, -6, {"Sgms;l;1;30", "Sgms;g;0;30"}},
                                           AdjustCase{"NoneSendsNothing", 0, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RetransferTest, AdjustedValuesShowWhatThePrinterNowReports) {
    InstallModel("G250");
    page.OnReadValues();
    page.OnSliderStep(retransfer_id::kPrintSlider, 4);
    page.OnFineAdjust();
    // The printer took the adjustment, so the second read differs from the first.
    EXPECT_NE(ui.fields[retransfer_id::kAdjustedValuesBox], ui.fields[retransfer_id::kValuesBox]);
}

TEST_F(RetransferTest, AdjustmentsThePrinterCannotTakeAreToldAndNothingIsSent) {
    InstallModel("G250");
    // Covers a value off the step of 5 (7), one beyond the range (-35) and both at once (31), for
    // either motor. The last pair is wrong twice yet adds a single message, as the box count below
    // requires.
    const std::pair<int, int> cases[] = {{31, 0}, {-35, 0}, {7, 0}, {0, 12}, {0, -31}, {35, 35}};
    for (auto [print, retransfer] : cases) {
        // Set directly, since a slider step always yields a multiple of 5.
        page.m_nPrintAdjust = print;
        page.m_nRetransferAdjust = retransfer;
        EXPECT_EQ(page.OnFineAdjust().result, kErrInvalidParameter) << print << " " << retransfer;
    }
    EXPECT_TRUE(Frames().empty());
    ASSERT_EQ(ui.boxes.size(), std::size(cases));
    EXPECT_EQ(ui.boxes[0].text, L"The adjustment must be a multiple of 5 from -30 to 30.");
    // The refusal comes before the page disables itself, so there is nothing to enable again.
    EXPECT_TRUE(ui.enabled.empty());
    EXPECT_TRUE(IsValidFilmAdjustment(-30));
    EXPECT_TRUE(IsValidFilmAdjustment(25));
    EXPECT_FALSE(IsValidFilmAdjustment(-29));
}

// Every button of this page waits until a busy printer is idle.
TEST_F(RetransferTest, EveryButtonWaitsForABusyPrinter) {
    InstallModel("G250");
    const uint64_t busyMs = 3000;
    // Index 5 is item "#4", which gives "Dad;4;0", and -15 gives "Sgms;l;0;15" in the cases below.
    page.m_nAdcIndex = 5;
    page.m_nPrintAdjust = -15;
    const struct {
        const char* frame;
        std::function<void()> press;
    } cases[] = {
        {"Dg;29", [&] { page.OnSensorButton(6011); }},    {"Msm;f", [&] { page.OnMotorButton(6033); }},
        {"Mzt;z", [&] { page.OnMotorButton(6047); }},     {"Mjtd;2", [&] { page.OnPositionButton(6049); }},
        {"Mztd;5", [&] { page.OnPositionButton(6054); }}, {"Dad;4;0", [&] { page.OnReadAdc(); }},
        {"Dmms;t;1", [&] { page.OnReadValues(); }},       {"Sgms;l;0;15", [&] { page.OnFineAdjust(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        printer->ClearLog();
        // Made busy anew for each button, because the wait of the one before has used up the busy
        // time.
        MakeBusy(busyMs);
        const uint64_t start = clock.Now();
        c.press();
        const FrameList frames = Frames();
        const auto at = std::find(frames.begin(), frames.end(), c.frame);
        ASSERT_NE(at, frames.end());
        // At least two polls must come before the command: one that finds the printer busy and a
        // later one that finds it idle.
        EXPECT_GE(std::count(frames.begin(), at, "Dzt"), 2);
        EXPECT_GE(TimeOf(c.frame) - start, busyMs);
    }
}

// No model is installed here, so each press meets a page without a printer.
TEST_F(RetransferTest, NotConnectedSaysSoAndLeavesThePageAlone) {
    const struct {
        const char* name;
        std::function<PageOutcome()> press;
    } cases[] = {
        {"sensor", [&] { return page.OnSensorButton(6018); }},     {"motor", [&] { return page.OnMotorButton(6040); }},
        {"position", [&] { return page.OnPositionButton(6050); }}, {"adc", [&] { return page.OnReadAdc(); }},
        {"values", [&] { return page.OnReadValues(); }},           {"adjust", [&] { return page.OnFineAdjust(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        EXPECT_FALSE(c.press().connected);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, L"Printer is not connected!");
        EXPECT_EQ(ui.boxes[0].caption, L"Error");
        EXPECT_EQ(ui.boxes[0].icon, MsgIcon::kError);
    }
    // Fields and enable calls are not cleared between the cases, so one check after the loop
    // covers all the presses, including the two that otherwise disable the page.
    EXPECT_TRUE(ui.fields.empty());
    EXPECT_TRUE(ui.enabled.empty());
}

}  // namespace
}  // namespace halvex
