// The Module Checking page against the simulated printer, on the virtual clock: sensor
// texts, the one command of each motor and position button, the model's button set, and the
// ADF test with its prompts, retries, Stop and count check.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pages/module_page.h"
#include "platform/clock.h"
#include "platform/enumerator.h"
#include "platform/text.h"
#include "protocol/status_codes.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "support/direct_page_fixture.h"
#include "support/fake_page_ui.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::FakePageUi;

// The offset added to the status base is what the alert texts show in hex, so this one comes up as
// "Card out (5F)" and the jam below as "Card jam (10)".
constexpr Result kCardOut = kStatusBase + 0x5F;
constexpr Result kCardJam = kStatusBase + 0x10;

// The fake page interface with a hook on the progress: the technician's Stop while a card
// is under way.
class HookedUi : public FakePageUi {
public:
    // The base class records the step before the hook runs, so a hook that looks at ui.progress
    // already finds the step it was called for.
    void SetProgress(int value, int max) override {
        FakePageUi::SetProgress(value, max);
        if (onProgress) onProgress(value, max);
    }
    // Empty unless a test sets it; the check before the call keeps an unset or cleared hook from
    // throwing.
    std::function<void(int, int)> onProgress;
};

using test::Count;

bool Has(const std::vector<std::string>& frames, const std::string& text) { return Count(frames, text) > 0; }

// The frames with one of the mnemonics, in order.
std::vector<std::string> Only(const std::vector<std::string>& frames, std::initializer_list<const char*> mnemonics) {
    // Frames keep the order they were sent in, whatever the order of the mnemonics, so comparing
    // the result with a list also checks the sequence on the wire.
    std::vector<std::string> out;
    for (const std::string& f : frames) {
        // A frame without arguments has no ';', so find gives npos and substr returns it whole:
        // "Dsd" stays "Dsd", while "Dg;12" becomes "Dg".
        std::string mnemonic = f.substr(0, f.find(';'));
        // Whole mnemonics are compared, not prefixes, so asking for "Mj" does not bring in
        // "Mjd;1"; a caller who wants both must list both.
        for (const char* m : mnemonics)
            if (mnemonic == m) out.push_back(f);
    }
    return out;
}

// Tests start with no printer. One that needs a printer calls Install with a JSON scenario first,
// and the tests of the not-connected messages simply leave that call out.
class ModulePageTest : public test::DirectPageTest<ModuleCheckPage, HookedUi> {
protected:
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> texts;
        for (const auto& box : ui.boxes) texts.push_back(box.text);
        return texts;
    }

    // The result text the page wrote, all lines joined.
    std::wstring ResultText() const {
        // The style stored with each part is dropped, so these checks cover the wording and line
        // breaks but not how a line is displayed.
        std::wstring text;
        for (const auto& [part, style] : ui.results) text += part;
        return text;
    }
};

// The ADF test's rows: each card's result, in order.
std::vector<Result> CardResults(const PageOutcome& test) {
    // An outcome without a "cards" list yields an empty vector, which is what a test cancelled at
    // its prompt is compared with. Rows must be records with an integer "result"; their other keys
    // are skipped.
    std::vector<Result> results;
    const OutcomeValue* cards = test.Find("cards");
    if (!cards || !cards->As<OutcomeValue::List>()) return results;
    for (const OutcomeValue& row : *cards->As<OutcomeValue::List>())
        for (const auto& [key, value] : *row.As<OutcomeValue::Record>())
            if (key == "result") results.push_back(static_cast<Result>(*value.As<int64_t>()));
    return results;
}

// A missing "stopped" key counts as not stopped, so the key may be absent from an outcome that ran
// to its end.
bool Stopped(const PageOutcome& test) { return test.Find("stopped") && *test.Find("stopped") == OutcomeValue(true); }

// --- Sensors ---------------------------------------------------------------------------------

struct SensorCase {
    const char* name;
    int button;
    // Zero or more JSON objects joined by commas, without the brackets; the test puts them inside
    // the scenario's "faults" array, and an empty string leaves that array empty.
    std::string faults;  // replies of the printer's sensors
    // The sensor frames expected, in order, after other traffic has been filtered out.
    std::vector<std::string> wire;
    // The id of the field the page must write the text to; it differs from the button's id.
    int field;
    const wchar_t* text;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const SensorCase& c, std::ostream* os) { *os << c.name; }

// The fixture already brings in the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class ModuleSensorTest : public ModulePageTest, public ::testing::WithParamInterface<SensorCase> {};

TEST_P(ModuleSensorTest, ReadsTheModulesSensorsAndShowsThemInItsFormat) {
    const SensorCase& c = GetParam();
    Install(std::string(R"({"model": "Q56", "faults": [)") + c.faults + "]}");
    PageOutcome reading = page.ReadSensorValues(c.button);
    EXPECT_TRUE(reading.connected);
    // Frames with other mnemonics are left out of the comparison, so a status check around the
    // reads does not disturb it, but an extra, missing or reordered sensor read does.
    EXPECT_EQ(Only(Frames(), {"Dg", "Dda", "Ksd"}), c.wire);
    EXPECT_EQ(ui.fields[c.field], c.text);
    // The same text must reach both the screen and the returned outcome.
    EXPECT_EQ(reading.Text("text"), c.text);
    EXPECT_TRUE(ui.boxes.empty());
}

// Builds one fault entry that fixes the printer's answer to a read. Reply("Dg", "7", 201) gives
// {"type": "reply", "mnemonic": "Dg", "arg": "7", "value": 201, "width": 2}. There is no trailing
// comma, so the caller joins several entries itself.
std::string Reply(const char* mnemonic, const char* arg, int value) {
    return std::string(R"({"type": "reply", "mnemonic": ")") + mnemonic + R"(", "arg": ")" + arg + R"(", "value": )" +
           std::to_string(value) + R"(, "width": 2})";
}

// The ribbon case gives its five reads five different values, so a swapped read would change "201,
// 202, 203, (55, 66)". Its reads must also sit between "Ksd;0;k" and "Ksd;0;g". In the refused
// case "Dg;11" must still be sent after "Dg;10" fails. The last argument turns the case name into
// the test's suffix, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Groups, ModuleSensorTest,
    ::testing::Values(SensorCase{"Adf", 3001, "", {"Dg;12"}, 3036, L"255"},
                      SensorCase{"Cam", 3002, "", {"Dg;10", "Dg;11"}, 3038, L"255, 0"},
                      SensorCase{"Flipper", 3004, "", {"Dg;13", "Dg;14"}, 3042, L"255, 0"},
                      // A refused read shows 0 and the read goes on.
                      SensorCase{"CamFirstRefused",
                                 3002,
                                 R"({"type": "errorWord", "mnemonic": "Dg", "arg": "10", "word": "PARA ERR"})",
                                 {"Dg;10", "Dg;11"},
                                 3038,
                                 L"0, 0"},
                      SensorCase{"Ribbon",
                                 3003,
                                 Reply("Dg", "7", 201) + "," + Reply("Dg", "8", 202) + "," + Reply("Dg", "9", 203) +
                                     "," + Reply("Dda", "5", 55) + "," + Reply("Dda", "6", 66),
                                 {"Ksd;0;k", "Dg;7", "Dg;8", "Dg;9", "Dda;5", "Dda;6", "Ksd;0;g"},
                                 3040,
                                 L"201, 202, 203, (55, 66)"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Motor and position buttons ---------------------------------------------------------------

TEST_F(ModulePageTest, EachMotorAndPositionButtonSendsItsOneCommand) {
    struct Case {
        int button;
        const char* wire;
    };
    // Motors: rows ADF, take, supply, feeder; columns "<<" f, "||" t, ">>" z.
    const Case cases[] = {
        {3005, "Mj;f"},  {3009, "Mj;t"},  {3013, "Mj;z"},  {3006, "Mts;f"}, {3010, "Mts;t"}, {3014, "Mts;z"},
        {3007, "Mss;f"}, {3011, "Mss;t"}, {3015, "Mss;z"}, {3008, "Mff;f"}, {3012, "Mff;t"}, {3016, "Mff;z"},
        {3017, "Mtd;1"}, {3018, "Mtd;2"}, {3021, "Mtd;5"}, {3022, "Mtd;6"}, {3024, "Mtd;8"}, {3025, "Mfd;1"},
        {3026, "Mfd;2"}, {3028, "Mfd;4"}, {3029, "Mfd;5"}, {3030, "Mfd;6"}, {3031, "Mjd;1"},
    };
    // One printer serves the whole table. Some ids in it, such as 3018 and 3021, belong to the
    // button set hidden on this model and still send their command: SendButtonCommand goes by the
    // id, not by what is visible.
    Install(R"({"model": "G250"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Without this the frames of earlier buttons would remain in the log, and the check for a
        // single motor command would fail from the second case on.
        printer->ClearLog();
        page.SendButtonCommand(c.button);
        // Only the busy check goes before the command.
        std::vector<std::string> frames = Frames();
        // An assertion that ends the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back(), c.wire);
        // The filter names the seven mnemonics used in the table, so a button that also moved a
        // second motor would leave two entries here and fail, even with the right frame last.
        EXPECT_EQ(Only(frames, {"Mj", "Mts", "Mss", "Mff", "Mtd", "Mfd", "Mjd"}), std::vector<std::string>{c.wire});
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ModulePageTest, AnIdThatIsNoCommandButtonSendsNothing) {
    Install(R"({"model": "G250"})");
    // 3001 and 3004 are real buttons, but they read sensors; 3032 lies just past the last command
    // id of the table, 3031.
    for (int id : {3001, 3004, 3032, 3033, 0, 2032}) {
        PageOutcome out = page.SendButtonCommand(id);
        EXPECT_EQ(out.result, kErrInvalidParameter);
        EXPECT_TRUE(out.refused);
    }
    // Checked once after the loop with no clearing in between, so it covers the six ids together.
    // The refusal comes before the busy check, since that would have left a frame.
    EXPECT_TRUE(Frames().empty());
}

TEST_F(ModulePageTest, ButtonsAndSensorsWithoutAPrinterSayNotConnected) {
    // No Install has run, so there is no printer behind this valid button id.
    EXPECT_FALSE(page.SendButtonCommand(3013).connected);
    PageOutcome reading = page.ReadSensorValues(3003);
    EXPECT_FALSE(reading.connected);
    EXPECT_TRUE(reading.values.empty());
    // One box per call: the button and the sensor read each report the missing printer themselves.
    ASSERT_EQ(ui.boxes.size(), 2u);
    for (const auto& box : ui.boxes) {
        EXPECT_EQ(box.text, L"Printer is not connected!");
        EXPECT_EQ(box.caption, L"Error");
        EXPECT_EQ(box.icon, MsgIcon::kError);
    }
    EXPECT_TRUE(ui.fields.empty());
}

// --- The model's button set ---------------------------------------------------------------------

std::vector<int> Visible(const std::vector<ButtonVisibility>& set, bool visible) {
    // Ids come out in the order the page lists them. The test compares whole vectors, so the
    // page's order counts as well as its choice.
    std::vector<int> ids;
    for (const ButtonVisibility& b : set)
        if (b.visible == visible) ids.push_back(b.id);
    return ids;
}

TEST_F(ModulePageTest, RetransferModelsShowThePreprintSmAndMagButtonsAndOthersTheEncoderPrintAndEjectOnes) {
    // The two lists share no id. What one kind of model shows the other hides, so each is used
    // once as the visible and once as the hidden set.
    const std::vector<int> retransferSet = {3022, 3023, 3024, 3029, 3030};
    const std::vector<int> otherSet = {3018, 3019, 3020, 3021, 3027, 3028};
    struct Case {
        const char* model;  // nullptr: no printer
        bool retransfer;
    };
    // With no printer the page must still return a set, and it is the one for models without
    // retransfer.
    for (Case c : {Case{"G250", true}, Case{"Q56", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.model ? c.model : "none");
        if (c.model) Install(std::string(R"({"model": ")") + c.model + R"("})");
        else {
            // Removes the device installed by the previous pass; the pointer is cleared too, so
            // that nothing reaches a device that is gone.
            sim.reset();
            printer = nullptr;
        }
        auto set = page.AdaptButtonsToModel();
        ASSERT_TRUE(set.has_value());
        EXPECT_EQ(Visible(*set, true), c.retransfer ? retransferSet : otherSet);
        // Checking the hidden ids as well proves that the page names both groups explicitly and
        // does not just leave out the buttons to hide.
        EXPECT_EQ(Visible(*set, false), c.retransfer ? otherSet : retransferSet);
    }
    EXPECT_TRUE(ui.boxes.empty());  // the page asks the printer without any message
}

// --- The ADF test -------------------------------------------------------------------------------

struct AdfCase {
    const char* name;
    std::string scenario;
    int count;
    // One answer per box, in the order shown: the first goes to the prompt to load cards, a second
    // to the alert of a failed card.
    std::vector<MsgAnswer> answers;
    int reloadCardsAtBox;  // at this box (1-based) cards go into the hopper; 0 never
    // The result of the whole run, read from the worker's outcome; the start itself succeeds even
    // in the cases that end in an error.
    Result result;
    // A retried card has one entry with its final result; the failed attempt shows up in the boxes
    // and the feeds instead.
    std::vector<Result> cards;        // each card's result line, in order
    std::vector<std::wstring> boxes;  // the texts of the boxes shown
    // Counts attempts, so each retry adds one: three cards with one retry make 4.
    size_t feeds;                     // "DKjc" frames sent
    bool recovered;                   // "Kcz;k", "Rjx;c" and the eject were sent
};

void PrintTo(const AdfCase& c, std::ostream* os) { *os << c.name; }

class ModuleAdfTest : public ModulePageTest, public ::testing::WithParamInterface<AdfCase> {};

const wchar_t* const kPutIn3 = L"Put in 3 cards for ADF test.";

TEST_P(ModuleAdfTest, FeedsCardAfterCard) {
    const AdfCase& c = GetParam();
    Install(c.scenario);
    ui.answers.assign(c.answers.begin(), c.answers.end());
    // The box on display is already in ui.boxes when this runs, so the size is its 1-based number.
    // With 2, the cards are loaded while the card-out alert is up, before the retry feeds again.
    // The size is at least 1 here, so 0 never matches.
    ui.onBox = [&](const FakePageUi::Box&) {
        if (static_cast<int>(ui.boxes.size()) == c.reloadCardsAtBox) printer->LoadCards(5);
    };
    // This covers the start only. The checks that follow rely on the worker having finished by the
    // time the call returns in this fixture.
    ASSERT_TRUE(page.StartAdfTest(c.count).Succeeded());

    const PageOutcome& outcome = page.WorkerOutcome();
    EXPECT_EQ(outcome.result, c.result);
    // None of these cases presses Stop. Cancelling a prompt also gives kErrCancelled, and this
    // flag is what tells the two apart.
    EXPECT_FALSE(Stopped(outcome));
    std::vector<Result> cards = CardResults(outcome);
    EXPECT_EQ(cards, c.cards);
    EXPECT_EQ(BoxTexts(), c.boxes);

    // One line per card: "ADF test (n) => O", or X with the alert text.
    std::wstring expectedLines;
    // For a jam on card 2 that is cancelled this builds two lines, O for card 1 and X for card 2,
    // and none for card 3, which was not fed. The X line has a space before its line break, and
    // the comparison is exact.
    for (size_t i = 0; i < c.cards.size(); ++i) {
        expectedLines += L"ADF test (" + std::to_wstring(i + 1) + L") => ";
        expectedLines += c.cards[i] == kOk ? L"O\n" : L"X (" + page.m_FactoryFn.GetAlertText(c.cards[i]) + L") \n";
    }
    EXPECT_EQ(ResultText(), expectedLines);

    std::vector<std::string> frames = Frames();
    // The first argument of the feed depends on the model, 2 on the G250 and 0 on the Q56; adding
    // both counts lets one test body serve both.
    EXPECT_EQ(Count(frames, "DKjc;2;1") + Count(frames, "DKjc;0;1"), c.feeds);
    // The three recovery frames go together: a retried jam needs all of them, and a retried
    // card-out or a cancelled jam must send none.
    EXPECT_EQ(Has(frames, "Kcz;k"), c.recovered);
    EXPECT_EQ(Has(frames, "Rjx;c"), c.recovered);
    EXPECT_EQ(Has(frames, "DKd;1"), c.recovered);

    // Progress: the range first, then one step per passing card.
    ASSERT_FALSE(ui.progress.empty());
    // When card 2 jams and the test is cancelled, the steps are (0, 3) and (1, 3). When the prompt
    // is cancelled only (0, 3) is left, so front and back are the same entry. A failed attempt
    // adds no step.
    EXPECT_EQ(ui.progress.front(), std::make_pair(0, c.count));
    int passed = static_cast<int>(std::count(cards.begin(), cards.end(), kOk));
    EXPECT_EQ(static_cast<int>(ui.progress.size()), 1 + passed);
    EXPECT_EQ(ui.progress.back(), std::make_pair(passed, c.count));
    // Controls off while the test runs, on again at its end; the connection closed.
    ASSERT_FALSE(ui.enabled.empty());
    EXPECT_FALSE(ui.enabled.front());
    // Holds for the cancelled and failed cases too, so each way out of the test has to switch the
    // controls back on.
    EXPECT_TRUE(ui.enabled.back());
    EXPECT_FALSE(page.IsWorkerRunning());
}

const std::string kG250 = R"({"model": "G250"})";

// Takes the scenario's further members without outer braces: "cards": {"hopper": 2} becomes
// {"model": "G250", "cards": {"hopper": 2}}.
std::string G250With(const std::string& extra) { return R"({"model": "G250", )" + extra + "}"; }

// The hopper cases turn on which card finds it empty. With 2 cards for a count of 3, the third
// feed is the last and passes without a box. With 1 card, feed 2 is not the last, so the alert
// comes up; after loading, card 2 is fed again and then card 3, 4 feeds in all. The jam case
// reaches 4 the same way but with the recovery frames. A cancelled alert stops at 2 feeds and
// keeps the card's error as the result of the run.
INSTANTIATE_TEST_SUITE_P(
    Paths, ModuleAdfTest,
    ::testing::Values(
        AdfCase{"AllCardsPass", kG250, 3, {MsgAnswer::kOk}, 0, kOk, {kOk, kOk, kOk}, {kPutIn3}, 3, false},
        // An empty hopper after the last card is what the test expects.
        AdfCase{"HopperEmptyAfterTwoOfThree",
                G250With(R"("cards": {"hopper": 2})"),
                3,
                {MsgAnswer::kOk},
                0,
                kOk,
                {kOk, kOk, kOk},
                {kPutIn3},
                3,
                false},
        // Card out on an earlier card asks; Retry feeds the same card again, with no recovery.
        AdfCase{"CardOutOnCard2RetriedAfterLoading",
                G250With(R"("cards": {"hopper": 1})"),
                3,
                {MsgAnswer::kOk, MsgAnswer::kRetry},
                2,
                kOk,
                {kOk, kOk, kOk},
                {kPutIn3, L"Card out (5F)"},
                4,
                false},
        AdfCase{"CardOutOnCard2Cancelled",
                G250With(R"("cards": {"hopper": 1})"),
                3,
                {MsgAnswer::kOk, MsgAnswer::kCancel},
                0,
                kCardOut,
                {kOk, kCardOut},
                {kPutIn3, L"Card out (5F)"},
                2,
                false},
        // A jam: Retry clears the card error, ejects the card still inside and feeds again.
        AdfCase{"JamOnCard2Retried",
                G250With(R"("faults": [{"type": "cardJam", "card": 2}])"),
                3,
                {MsgAnswer::kOk, MsgAnswer::kRetry},
                0,
                kOk,
                {kOk, kOk, kOk},
                {kPutIn3, L"Card jam (10)"},
                4,
                true},
        AdfCase{"JamOnCard2Cancelled",
                G250With(R"("faults": [{"type": "cardJam", "card": 2}])"),
                3,
                {MsgAnswer::kOk, MsgAnswer::kCancel},
                0,
                kCardJam,
                {kOk, kCardJam},
                {kPutIn3, L"Card jam (10)"},
                2,
                false},
        AdfCase{"CancelledAtThePrompt", kG250, 3, {MsgAnswer::kCancel}, 0, kErrCancelled, {}, {kPutIn3}, 0, false},
        // A direct-print model: the ribbon off, then the feeder's test mode, then the cards.
        AdfCase{"DirectModelWithoutRibbon",
                R"({"model": "Q56", "ribbon": {"installed": false}})",
                1,
                {MsgAnswer::kOk},
                0,
                kOk,
                {kOk},
                {L"Put in 1 cards for ADF test."},
                1,
                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModulePageTest, AdfTestOnADirectModelSetsTheFeedModeBeforeTheFirstCard) {
    // Both calibration words start at 0, so the values written, 2 and 1, cannot be left over from
    // the scenario.
    Install(R"({"model": "Q56", "ribbon": {"installed": false}, "calibration": {"modeWord": 0, "optionWord": 0}})");
    ui.answers = {MsgAnswer::kOk};
    ASSERT_TRUE(page.StartAdfTest(2).Succeeded());
    EXPECT_EQ(page.WorkerOutcome().result, kOk);
    // The two reads come before the two writes, and the setup is sent once for the run: the second
    // card adds just another "DKjc;0;1".
    EXPECT_EQ(Only(Frames(), {"Dsd", "Dwk", "Swk", "Ssd", "DKjc"}),
              (std::vector<std::string>{"Dsd", "Dwk", "Swk;2", "Ssd;1", "DKjc;0;1", "DKjc;0;1"}));
}

TEST_F(ModulePageTest, AdfTestOnARetransferModelNeitherAsksForTheRibbonNorSetsTheFeedMode) {
    Install(kG250);
    ui.answers = {MsgAnswer::kOk};
    ASSERT_TRUE(page.StartAdfTest(1).Succeeded());
    EXPECT_EQ(Count(Frames(), "DKjc;2;1"), 1u);
    // The reads are ruled out along with the writes, so the page must not even look at the feed
    // settings on this model.
    EXPECT_TRUE(Only(Frames(), {"Dsd", "Dwk", "Swk", "Ssd"}).empty());
    EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(ModulePageTest, AdfTestCancelledAtTheRibbonPromptSendsNoFeed) {
    // With a ribbon installed there is a second prompt after the one for the cards, and it is the
    // one cancelled here.
    Install(R"({"model": "Q56", "ribbon": {"type": "YMCKO", "remaining": 100}})");
    ui.answers = {MsgAnswer::kOk, MsgAnswer::kCancel};
    ASSERT_TRUE(page.StartAdfTest(2).Succeeded());
    EXPECT_EQ(page.WorkerOutcome().result, kErrCancelled);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, L"Please take off ribbon!");
    // The filter names the two writes and the feed but not the reads "Dsd" and "Dwk", so the test
    // makes no demand about those.
    EXPECT_TRUE(Only(Frames(), {"Swk", "Ssd", "DKjc"}).empty());
    EXPECT_TRUE(ui.results.empty());
    EXPECT_TRUE(ui.enabled.back());
}

TEST_F(ModulePageTest, NothingIsSentAfterTheFirstPromptIsCancelled) {
    Install(kG250);
    // A value no frame count will reach, so the comparison below fails if the prompt is never
    // shown.
    size_t framesAtPrompt = SIZE_MAX;
    // Frames sent before the prompt are allowed; the count taken here is the mark that must not
    // grow after Cancel.
    ui.onBox = [&](const FakePageUi::Box&) { framesAtPrompt = Frames().size(); };
    ui.answers = {MsgAnswer::kCancel};
    ASSERT_TRUE(page.StartAdfTest(3).Succeeded());
    EXPECT_EQ(Frames().size(), framesAtPrompt);
    // Exactly one switch off and one on, even though the run ended at its first prompt.
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
}

TEST_F(ModulePageTest, StopBetweenCardsEndsTheTestAfterTheCurrentCardWithItsOwnLine) {
    Install(kG250);
    ui.answers = {MsgAnswer::kOk};
    // The technician presses Stop while card 2 is on its way.
    ui.onProgress = [&](int value, int) {
        // The hook gets 0 when the range is set and 1 once card 1 has passed. The stop is
        // requested at that point, before the next feed goes out, which is why a single "DKjc;2;1"
        // is expected below.
        if (value == 1) page.RequestStop();
    };
    ASSERT_TRUE(page.StartAdfTest(5).Succeeded());
    const PageOutcome& outcome = page.WorkerOutcome();
    EXPECT_TRUE(Stopped(outcome));
    // Stop shares its result code with a cancelled prompt, so callers must look at "stopped" to
    // tell them apart.
    EXPECT_EQ(outcome.result, kErrCancelled);
    EXPECT_EQ(outcome.Number("passed"), 1);
    EXPECT_EQ(Count(Frames(), "DKjc;2;1"), 1u);
    // The stop adds a summary line but no result line for card 2, which never became a card of
    // this run.
    EXPECT_EQ(ResultText(), L"ADF test (1) => O\nADF test stopped after 1 of 5 cards.\n");
    EXPECT_TRUE(ui.enabled.back());
    // A new test starts afresh: the stop belonged to the one before.
    ui.onProgress = nullptr;
    ui.results.clear();
    ui.answers = {MsgAnswer::kOk};
    // The hook had to be cleared first, or it would stop this run after card 1 as well. A stop
    // request left over from the first run would make the two checks below fail.
    ASSERT_TRUE(page.StartAdfTest(2).Succeeded());
    EXPECT_EQ(page.WorkerOutcome().result, kOk);
    EXPECT_FALSE(Stopped(page.WorkerOutcome()));
}

TEST_F(ModulePageTest, WhileTheTestRunsThePageLeavesThePrinterAndItsButtonSetAlone) {
    Install(kG250);
    std::optional<std::vector<ButtonVisibility>> during;
    size_t framesBefore = 0, framesAfter = 0;
    ui.onBox = [&](const FakePageUi::Box&) {
        framesBefore = Frames().size();
        // Called from inside the prompt, while the worker is still in its test. The frame counts
        // on either side show that the page does not ask the printer for its model at that moment.
        during = page.AdaptButtonsToModel();
        framesAfter = Frames().size();
    };
    ui.answers = {MsgAnswer::kCancel};
    ASSERT_TRUE(page.StartAdfTest(1).Succeeded());
    // An empty optional means that no set was determined, which is different from a set with no
    // buttons.
    EXPECT_FALSE(during.has_value());
    EXPECT_EQ(framesAfter, framesBefore);
    EXPECT_TRUE(page.AdaptButtonsToModel().has_value());  // and once it has ended, again
}

TEST_F(ModulePageTest, ACardCountOutsideOneToAThousandIsRefusedAndNothingIsSent) {
    Install(kG250);
    // 0 and 1001 are the nearest values outside the range; the other two lie further out on either
    // side.
    for (int count : {0, -1, 1001, 1000000}) {
        SCOPED_TRACE(count);
        // Earlier passes leave their box behind, so without this the count of one would fail from
        // the second value on.
        ui.boxes.clear();
        PageOutcome start = page.StartAdfTest(count);
        EXPECT_TRUE(start.refused);
        EXPECT_EQ(start.result, kErrInvalidParameter);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, L"Please enter an integer between 1 and 1000.");
        EXPECT_EQ(start.messages.size(), 1u);
    }
    EXPECT_TRUE(Frames().empty());
    // The count is checked before the run touches the page: neither the controls nor the progress
    // have changed.
    EXPECT_TRUE(ui.enabled.empty());
    EXPECT_TRUE(ui.progress.empty());
    // The ends of the range are accepted.
    for (int count : {1, 1000}) {
        ui.boxes.clear();
        // Cancelling at the prompt shows that the count was accepted without feeding 1000 cards.
        ui.answers = {MsgAnswer::kCancel};
        EXPECT_TRUE(page.StartAdfTest(count).Succeeded());
        EXPECT_EQ(ui.boxes.at(0).text, L"Put in " + std::to_wstring(count) + L" cards for ADF test.");
    }
}

TEST_F(ModulePageTest, AdfTestWithoutAPrinterSaysNotConnectedAndStartsNoWorker) {
    PageOutcome start = page.StartAdfTest(5);
    EXPECT_FALSE(start.connected);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, L"Printer is not connected!");
    // The controls were never switched off, so there is nothing to switch on again.
    EXPECT_TRUE(ui.enabled.empty());
}

// A translation is text, never a format: the page fills its "%d" in turn, and a translator's
// "%n", "%x" or "%s" past the numbers prints as written.
TEST_F(ModulePageTest, TranslatedTextsGetTheirNumbersAndNothingElseIsInterpreted) {
    // The English text is the key and the part after "=" its translation. The values hold more
    // specifiers than the page has numbers for, to show what happens to the surplus.
    const std::string table =
        "[FACTORY_TOOL]\r\n"
        "Put in %d cards for ADF test.=Load %d cards (%n %x 100%%) %s\r\n"
        "ADF test stopped after %d of %d cards.=%n stopped: %d/%d %d %s\r\n"
        "Please enter an integer between %d and %d.=%d..%d %n\r\n";
    ASSERT_TRUE(page.m_LangTable.LoadFromBytes({reinterpret_cast<const uint8_t*>(table.data()), table.size()}));
    // The lookups work within a section, so it is selected after loading and before the page shows
    // its first text.
    ASSERT_TRUE(page.m_LangTable.SetSection(L"FACTORY_TOOL"));
    Install(kG250);
    ui.answers = {MsgAnswer::kOk};
    ui.onProgress = [&](int value, int) {
        if (value == 1) page.RequestStop();
    };
    // Refused for its count, so this call produces the range message as the first box; the
    // accepted start after it produces the prompt as the second.
    EXPECT_FALSE(page.StartAdfTest(0).Succeeded());
    ASSERT_TRUE(page.StartAdfTest(3).Succeeded());
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, L"1..1000 %n");
    // The single "%d" takes the 3 and "%%" becomes one percent sign, while "%n", "%x" and "%s"
    // stay as they are.
    EXPECT_EQ(ui.boxes[1].text, L"Load 3 cards (%n %x 100%) %s");
    // The numbers 1 and 3 fill the first two "%d" and the third stays as written. The search is
    // for a part of the text because the result line of card 1 comes first.
    EXPECT_NE(ResultText().find(L"%n stopped: 1/3 %d %s\n"), std::wstring::npos) << ResultText();
}

}  // namespace
}  // namespace halvex
