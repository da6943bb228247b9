// The one way every page operation ends: its outcome with the boxes it showed and its result
// text, handed to the listener once; the printer scope that closes the printer on every way out.
#include <gtest/gtest.h>

#include <stdexcept>

#include "pages/page_base.h"
#include "pages/printer_scope.h"
#include "protocol/commands.h"
#include "protocol/hlx_cmd.h"
#include "support/direct_page_fixture.h"

namespace halvex {
namespace {

// The listener is registered before a test body runs and copies every outcome it receives into
// heard, so the size of heard is the number of notifications. The tests check that size with
// ASSERT_EQ before indexing, because a missing notification would make heard[0] invalid.
class PageOutcomeTest : public test::DirectPageTest<PageBase> {
protected:
    PageOutcomeTest() {
        page.SetOutcomeListener([this](const PageOutcome& out) { heard.push_back(out); });
    }
    std::vector<PageOutcome> heard;
};

TEST_F(PageOutcomeTest, DirectCommandWaitsSendsClosesAndIsHeardOnce) {
    InstallModel("Q56");
    MakeBusy(1500);
    PageOutcome out = page.SendDirect(cmd::HeadFan(true));
    EXPECT_TRUE(out.Succeeded());
    EXPECT_EQ(Sent(), test::FrameList{"Ykfs"});
    EXPECT_GE(TimeOf("Ykfs"), 1000000u + 1500u);  // sent once the printer was no longer busy
    EXPECT_FALSE(page.m_FactoryFn.Link()->IsOpen());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].messages.empty());
    EXPECT_TRUE(heard[0].resultText.empty());
}

// No printer is installed here, so the send ends without a connection. An OutcomeMessage lists the
// caption first and the text second, the reverse of the arguments of ShowMessage.
TEST_F(PageOutcomeTest, NotConnectedKeepsTheBoxItShowed) {
    PageOutcome out = page.SendDirect(cmd::HeadFan(true));
    EXPECT_FALSE(out.connected);
    EXPECT_EQ(out.resultText, L"Printer is not connected!");
    EXPECT_EQ(out.messages, (std::vector<OutcomeMessage>{{L"Error", L"Printer is not connected!"}}));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].messages, out.messages);
}

TEST_F(PageOutcomeTest, AFailureGetsItsAlertTextAndOnlyItsOwnBoxes) {
    Install(R"({"model": "Q56", "faults": [{"type": "errorWord", "mnemonic": "Ykfs", "word": "CMD ERR"}]})");
    // This box must not turn up in the outcome below: only boxes shown during the operation belong
    // to it, and a command answered with an error word shows none.
    page.ShowMessage(L"Unknown encoder.", L"Error", MsgButtons::kOk, MsgIcon::kError);  // before the operation
    PageOutcome out = page.SendDirect(cmd::HeadFan(true));
    EXPECT_EQ(out.result, kErrCmdErr);
    EXPECT_EQ(out.resultText, page.m_FactoryFn.GetAlertText(kErrCmdErr));
    EXPECT_FALSE(out.resultText.empty());
    EXPECT_TRUE(out.messages.empty());
}

TEST_F(PageOutcomeTest, AWorkerJobKeepsItsButtonsBoxesAndIsHeardOnceWhenItEnds) {
    page.ShowMessage(L"Before", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    // Collection starts here, so Before is left out while Button, shown ahead of the worker job,
    // is kept together with Job. The outcome is then moved away, so only the returned one may be
    // read.
    PageOutcome out = page.BeginOutcome();
    page.ShowMessage(L"Button", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
    out.Set("step", 1);
    PageOutcome ended = page.RunOnWorker(std::move(out), [&](PageOutcome& job) {
        page.ShowMessage(L"Job", L"Notice", MsgButtons::kOk, MsgIcon::kInformation);
        job.Set("step", 2);
    });
    EXPECT_EQ(ended.messages, (std::vector<OutcomeMessage>{{L"Notice", L"Button"}, {L"Notice", L"Job"}}));
    EXPECT_EQ(ended.Number("step"), 2);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].messages, ended.messages);
    EXPECT_EQ(page.WorkerOutcome().messages, ended.messages);
}

TEST_F(PageOutcomeTest, ScopeClosesThePrinterOnAnExceptionAndOnAnEarlyClose) {
    InstallModel("Q56");
    // The check after the catch runs once unwinding has destroyed the first scope. The second
    // scope is closed by hand and still goes through its destructor at the end of the test.
    try {
        PrinterScope printer(page);
        ASSERT_TRUE(printer.Opened());
        EXPECT_TRUE(page.m_FactoryFn.Link()->IsOpen());
        throw std::runtime_error("a step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(page.m_FactoryFn.Link()->IsOpen());
    PrinterScope printer(page);
    printer.Close();
    EXPECT_FALSE(page.m_FactoryFn.Link()->IsOpen());
}

TEST(PageOutcomeValues, SetReplacesInPlaceAndReadsBackByKind) {
    PageOutcome out;
    // The second Set of value replaces both the number and the show mode but keeps position 0, so
    // three calls leave two entries.
    out.Set("value", 5).Set("text", L"N/A").Set("value", 7, ValueShow::kJsonOnly);
    ASSERT_EQ(out.values.size(), 2u);
    EXPECT_EQ(out.values[0].key, "value");
    EXPECT_EQ(out.values[0].show, ValueShow::kJsonOnly);
    EXPECT_EQ(out.Number("value"), 7);
    EXPECT_EQ(out.Text("text"), L"N/A");
    EXPECT_EQ(out.Number("text", -1), -1);  // a text is no number
    EXPECT_EQ(out.Find("missing"), nullptr);
    // The three bytes carry the bits 0100, 111000 and 101101, which join to 0x4E2D.
    EXPECT_EQ(OutcomeValue::Utf8("\xE4\xB8\xAD"), OutcomeValue(L"\u4E2D"));
}

}  // namespace
}  // namespace halvex
