// The page base against the simulated printer on the virtual clock: the print head barcode,
// the ribbon, door and card prompts, the card move with a retry and the worker pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "models/models.h"
#include "pages/page_base.h"
#include "pages/tph_barcode.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "support/direct_page_fixture.h"
#include "support/fake_page_ui.h"
#include "support/test_support.h"

namespace halvex {
namespace {

using test::FakePageUi;

// One barcode and its expected outcome. For a refused barcode the code and resistance are not
// compared, so those rows hold nullptr and 0.
struct BarcodeCase {
    const wchar_t* input;
    const wchar_t* message;  // nullptr: accepted
    const wchar_t* code;
    int resistance;
};

class TphBarcodeTest : public ::testing::TestWithParam<BarcodeCase> {};

TEST_P(TphBarcodeTest, AcceptsTheThreeFormsWithinTheirMakersWindow) {
    const BarcodeCase& c = GetParam();
    FakePageUi ui;
    PageBase page(ui);
    // The English texts are loaded first because the messages are compared word for word.
    page.LoadPageLanguage(kLanguageEnglish);
    constexpr int kBox = 2006;
    bool ok = page.CheckPrintHeadBarcode(c.input, kBox);
    EXPECT_EQ(ok, c.message == nullptr);
    if (c.message) {
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, c.message);
        EXPECT_EQ(ui.boxes[0].caption, L"Error");
        ASSERT_EQ(ui.focus.size(), 1u);
        // After a refusal the focus goes back to the box whose id the caller passed in, so the
        // user can correct the entry.
        EXPECT_EQ(ui.focus[0].first, kBox);
    } else {
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(page.m_szTphCode, c.code);
        EXPECT_EQ(page.m_nTphResistance, c.resistance);
    }
}

constexpr const wchar_t* kIncorrect = kTphBarcodeIncorrectText;
constexpr const wchar_t* kResistanceOutOfRange = kTphResistanceOutOfRangeText;

// An accepted barcode is stored as number, dash and resistance: "12-34567/3000/5" becomes
// "12-34567-3000", with the third part dropped, and a leading maker word is dropped too. The
// window depends on the maker: 3100 is refused in one row although it lies inside the 2400 to 3600
// of the slash form. A missing R value counts as out of range, not as a malformed code, and so
// does a number too long for an int. Malformed part numbers get the incorrect text, and an empty
// input has its own message.
INSTANTIATE_TEST_SUITE_P(
    Forms, TphBarcodeTest,
    ::testing::Values(BarcodeCase{L"12-34567/3000", nullptr, L"12-34567-3000", 3000},
                      BarcodeCase{L"12-34567/3000/5", nullptr, L"12-34567-3000", 3000},
                      BarcodeCase{L"12-34567/1000", kResistanceOutOfRange, nullptr, 0},
                      BarcodeCase{L"12-34567/2400", nullptr, L"12-34567-2400", 2400},  // window ends included
                      BarcodeCase{L"12-34567/3601", kResistanceOutOfRange, nullptr, 0},
                      BarcodeCase{L"12-34567/30a0", kIncorrect, nullptr, 0},
                      BarcodeCase{L"NCK 1X-23456-7890 R3200", nullptr, L"1X-23456-7890-3200", 3200},
                      BarcodeCase{L"NCK 1X-23456-7890 R3100", kResistanceOutOfRange, nullptr, 0},
                      BarcodeCase{L"SED 12-34567 R3400", kResistanceOutOfRange, nullptr, 0},
                      BarcodeCase{L"ABC 12-34567 R2900", nullptr, L"12-34567-2900", 2900},
                      BarcodeCase{L"KCL 12-34567", kResistanceOutOfRange, nullptr, 0},
                      BarcodeCase{L"KCL 12-34567 3000", kResistanceOutOfRange, nullptr,
                                  0},  // digits count only after an R
                      BarcodeCase{L"12-34567", kIncorrect, nullptr, 0},
                      BarcodeCase{L"SED 1A-34567 R3000", kIncorrect, nullptr, 0},
                      BarcodeCase{L"SED 12-3456 R3000", kIncorrect, nullptr, 0},
                      BarcodeCase{L"SED 12-345678901 R3000", kIncorrect, nullptr, 0},
                      BarcodeCase{L"SED 12-34567 R99999999999999999999", kResistanceOutOfRange, nullptr, 0},
                      BarcodeCase{L"", L"Please input TPH serial number.", nullptr, 0}));

// The page base on one simulated printer.
class PromptTest : public test::DirectPageTest<PageBase> {
protected:
    // The technician changes the printer when the box with this text shows.
    void OnBox(const wchar_t* text, std::function<void(SimState&)> change) {
        // The handler runs while the box is showing, so the change is in place when the page
        // checks again after Retry. It outlives this call, hence the copies of text and change.
        // Boxes with another text leave the printer alone, and a second call replaces the first
        // handler.
        ui.onBox = [this, text, change](const FakePageUi::Box& box) {
            if (box.text == text) printer->Edit(change);
        };
    }
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> texts;
        for (const auto& b : ui.boxes) texts.push_back(b.text);
        return texts;
    }
    long Count(const std::string& frame) const {
        auto frames = Frames();
        // The whole frame must match, so counting "Ds;2" does not pick up a "Ds" frame with
        // another parameter.
        return std::count(frames.begin(), frames.end(), frame);
    }
};

TEST_F(PromptTest, RibbonTakeOffPromptsUntilTheRibbonIsOut) {
    Install(R"({"model": "G250"})");
    OnBox(L"Please take off ribbon!", [](SimState& s) { s.ribbon.installed = false; });
    // One answer is enough: the ribbon is gone by the second check, so no second box appears.
    ui.answers = {MsgAnswer::kRetry};
    EXPECT_TRUE(page.CheckRibbon(false, kRibbonNone));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Please take off ribbon!"});
    EXPECT_EQ(ui.boxes[0].buttons, MsgButtons::kRetryCancel);
    // One status read for the first check and one after Retry.
    EXPECT_EQ(Count("Ddm"), 2);
    // The virtual clock adds up the sleeps, so exactly 500 ms also shows that the successful
    // second check does not pause again.
    EXPECT_EQ(clock.Slept(), 500u);  // the pause before the box
}

TEST_F(PromptTest, RibbonPutInWantsTheRequestedTypeAndCancelGivesFalse) {
    Install(R"({"model": "G250", "ribbon": {"type": "YMCKO"}})");
    // Nothing changes the ribbon between the boxes, so Retry leads to the same prompt again and
    // Cancel ends the loop.
    ui.answers = {MsgAnswer::kRetry, MsgAnswer::kCancel};
    EXPECT_FALSE(page.CheckRibbon(true, kRibbonK));
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"Please put in K ribbon!", L"Please put in K ribbon!"}));
    EXPECT_EQ(Count("Ds;2"), 2);  // the type was asked at the first check and at the retry

    ui.boxes.clear();
    // The same printer passes without a box once the type asked for is the one installed, so the
    // refusals above came from the type and not from a missing ribbon.
    EXPECT_TRUE(page.CheckRibbon(true, kRibbonYmcko));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PromptTest, RewritePrinterTakingOffForgivesAnOpenCoverOnlyAtTheFirstCheck) {
    Install(R"({"model": "Q51R"})");
    // On this model an open cover at the first check is accepted as "ribbon off", so no box shows
    // and no answer is queued.
    printer->Edit([](SimState& s) { s.coverOpen = true; });
    EXPECT_TRUE(page.CheckRibbon(false, kRibbonNone));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PromptTest, RewritePrinterKeepsPromptingWhileTheCoverIsOpenAtARecheck) {
    Install(R"({"model": "Q51R"})");
    // The first check finds a ribbon reported; the technician opens the cover.
    printer->Edit([](SimState& s) { s.latchedStatus = 0x42; });
    // The first box clears the latched status and opens the cover, so the check after Retry sees
    // an open cover and no latched ribbon. It runs again at the second box with the same values,
    // which changes nothing.
    ui.onBox = [this](const FakePageUi::Box&) {
        printer->Edit([](SimState& s) {
            s.latchedStatus = 0;
            s.coverOpen = true;
        });
    };
    ui.answers = {MsgAnswer::kRetry, MsgAnswer::kCancel};
    EXPECT_FALSE(page.CheckRibbon(false, kRibbonNone));
    // The second box is the point: the open cover that passes at a first check is not accepted
    // after Retry.
    EXPECT_EQ(ui.boxes.size(), 2u);
}

TEST_F(PromptTest, DoorPromptWaitsForTheDoorAndAFailedOpenGivesFalse) {
    Install(R"({"model": "G250"})");
    printer->Edit([](SimState& s) { s.coverOpen = true; });
    // Closing the cover while the box shows lets the check after Retry succeed.
    OnBox(L"Please close door!", [](SimState& s) { s.coverOpen = false; });
    ui.answers = {MsgAnswer::kRetry};
    EXPECT_TRUE(page.CheckDoor(true));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Please close door!"});

    ui.boxes.clear();
    ui.answers = {MsgAnswer::kCancel};
    // The argument is the wanted state, so false asks for an open door. The handler above is still
    // installed but waits for the other text, so the door stays closed until Cancel ends the
    // prompt.
    EXPECT_FALSE(page.CheckDoor(false));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Please open door!"});

    sim.reset();  // no printer: the door never reads open, so "closed" is satisfied, but false
    ui.boxes.clear();
    // False without a box means that the check itself failed, which a caller cannot tell from a
    // cancelled prompt by the return value.
    EXPECT_FALSE(page.CheckDoor(true));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PromptTest, PromptsAskThePagesPrinterByItsSerial) {
    // The first printer attached has its door open; the page works on the second.
    Install(R"({"model": "G250", "serial": "FIRST"})");
    printer->Edit([](SimState& s) { s.coverOpen = true; });
    SimScenario second;
    ASSERT_TRUE(ParseSimScenario(R"({"model": "G250", "serial": "SECOND"})", &second, nullptr));
    SimPrinter& other = sim->Add(second);
    page.m_strSerial = L"SECOND";
    // If the first printer were asked, its open door would bring up a box, and this Cancel would
    // end the prompt with false instead of leaving it to repeat.
    ui.answers = {MsgAnswer::kCancel};
    EXPECT_TRUE(page.CheckDoor(true));
    EXPECT_TRUE(ui.boxes.empty());
    // Shows that the answer came from talking to the second printer and not from skipping the
    // check.
    EXPECT_FALSE(other.FrameTexts().empty());

    // Now the second door is open as well, so the prompt must follow the state of the page's own
    // printer.
    other.Edit([](SimState& s) { s.coverOpen = true; });
    EXPECT_FALSE(page.CheckDoor(true));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Please close door!"});
}

TEST_F(PromptTest, CardPromptAsksOnlyAPrinterFedFromItsFeeder) {
    Install(R"({"model": "G250"})");
    // The hopper is empty, yet with card input "m1" the check passes without a box or a "Ddm"
    // status read: the hopper matters only when cards come from the feeder.
    printer->Edit([](SimState& s) {
        s.hopper.clear();
        s.cardInput = "m1";
    });
    EXPECT_TRUE(page.CheckCard(true, kCardWhite));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(Count("Ddm"), 0);

    // The same empty hopper now leads to a prompt, because "f1" feeds cards from it.
    printer->Edit([](SimState& s) { s.cardInput = "f1"; });
    OnBox(L"Please put in one smart card!", [](SimState& s) { s.hopper.push_back(SimCard{}); });
    ui.answers = {MsgAnswer::kRetry};
    // The card kind selects the wording, here "one smart card".
    EXPECT_TRUE(page.CheckCard(true, kCardSmart));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Please put in one smart card!"});

    ui.boxes.clear();
    ui.answers = {MsgAnswer::kCancel};
    // The handler put one card into the hopper and ignores the take-out text, so the hopper stays
    // filled and Cancel gives false.
    EXPECT_FALSE(page.CheckCard(false, kCardWhite));  // a card is still in the hopper
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"Please take out card!"});
}

TEST_F(PromptTest, MoveToThePrintersStationOffersRetryAndClearsTheCardErrorFirst) {
    Install(R"({"model": "G250"})");
    // Without a card to feed, the first move fails and brings up the retry box.
    printer->Edit([](SimState& s) { s.hopper.clear(); });
    // Loading a card while the box shows gives the move after Retry something to feed.
    ui.onBox = [this](const FakePageUi::Box&) { printer->LoadCards(1); };
    ui.answers = {MsgAnswer::kRetry};
    EXPECT_TRUE(page.MoveCardWithRetry(3));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, L"Error");
    EXPECT_EQ(ui.boxes[0].buttons, MsgButtons::kRetryCancel);
    // One failed move and one Retry send the error clear once.
    EXPECT_EQ(Count("Rjx;c"), 1);
}

TEST_F(PromptTest, MoveToTheRejectBoxFallsBackToEjectAndOtherFailuresAskNothing) {
    Install(R"({"model": "G250"})");
    // Without a reject box the printer cannot carry out the first move, which forces the fallback.
    printer->Edit([](SimState& s) { s.hasRejectBox = false; });
    EXPECT_TRUE(page.MoveCardWithRetry(kCardPositionFallback));
    // "DKd;7" is tried once and then "DKd;1" once, with no repeat of the first move. Both counts
    // are taken before the simulator is reset, since they read the printer's log.
    EXPECT_EQ(Count("DKd;7"), 1);
    EXPECT_EQ(Count("DKd;1"), 1);

    sim.reset();  // a move that fails anywhere but into a station asks nothing
    EXPECT_FALSE(page.MoveCardWithRetry(kCardPositionEject));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PromptTest, PromptsTraceTheirSteps) {
    Install(R"({"model": "G250"})");
    // Turns the trace on for this scope, so it has to be set before the two checks run.
    test::ScopedEnv debug("HALVEX_DEBUG", "1");
    // Capturing must start before the calls and end with GetCapturedStderr; GoogleTest allows one
    // stderr capture at a time.
    testing::internal::CaptureStderr();
    page.CheckRibbon(true, kRibbonYmcko);
    page.CheckCard(true, kCardWhite);
    std::string trace = testing::internal::GetCapturedStderr();
    // Lines are searched one by one, so their order and extra lines between them do not matter.
    // The closing newline keeps a text from matching the start of a longer line.
    for (const char* line :
         {"CDlgCommon::CheckRibbon(0)\n", "CDlgCommon::CheckRibbon(2a)\n", "CDlgCommon::CheckRibbon(2) bResult = 1\n",
          "CDlgCommon::CheckRibbon(3) bResult = 1\n", "CDlgCommon::CheckRibbon(5)\n", "CDlgCommon::CheckCard(0)\n",
          "CDlgCommon::CheckCard(1.5), CheckIfInsertCardFromFeeder() return 1\n", "CDlgCommon::CheckCard(5)\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
}

TEST_F(PromptTest, WorkerDisablesTheControlsAndItsEndClosesTheConnectionAndEnablesThem) {
    Install(R"({"model": "G250"})");
    bool ranWhileRunning = false;
    // The local flag is captured by reference and read right after this call, so the test relies
    // on the worker having run to its end when StartWorker returns.
    page.StartWorker([&] {
        ranWhileRunning = page.IsWorkerRunning();
        // The worker leaves its connection open on purpose, so the zero m_nModelSN checked below
        // must come from the closing done at the worker's end.
        EXPECT_EQ(page.m_FactoryFn.OpenUsbConnection(), kOk);
        EXPECT_TRUE(page.RefuseWhileWorkerRuns());
    });
    EXPECT_TRUE(ranWhileRunning);
    EXPECT_FALSE(page.IsWorkerRunning());
    // The order matters: disabled once at the start, then enabled once at the end.
    EXPECT_EQ(ui.enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(page.m_FactoryFn.m_nModelSN, 0) << "the connection stays open after the worker";
    EXPECT_FALSE(page.RefuseWhileWorkerRuns());
    // Asked again after the end, RefuseWhileWorkerRuns returns false and adds no box, so the count
    // stays at one.
    EXPECT_EQ(ui.boxes.size(), 1u);  // the refusal while it ran
}

}  // namespace
}  // namespace halvex
