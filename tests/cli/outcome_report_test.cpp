// How the one reporter writes values and which exit status an outcome gives.
#include <gtest/gtest.h>

#include "cli/outcome_report.h"
#include "protocol/hlx_cmd.h"

namespace halvex {
namespace {

TEST(OutcomeReport, TextOutputNeverQuotesAndListsRead) {
    const OutcomeValue::Record card = {{"card", 1}, {"result", 0}, {"text", L""}};
    const struct {
        OutcomeValue value;
        const char* text;
        const char* json;
    } cases[] = {
        {L"0, 0", "0, 0", "\"0, 0\""},
        {L"N/A", "N/A", "\"N/A\""},
        {OutcomeValue::ListOf(std::vector<int>{176, 224}), "176, 224", "[176,224]"},
        {-35, "-35", "-35"},
        {true, "true", "true"},
        {OutcomeValue(), "", "null"},
        {OutcomeValue::List{card, card}, "\n  card=1, result=0, text=\n  card=1, result=0, text=",
         R"([{"card":1,"result":0,"text":""},{"card":1,"result":0,"text":""}])"},
        {L"\u4E2D", "\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
        // A printer's text never breaks a line nor sends the terminal an escape; JSON escapes it itself.
        {L"V1\r\nResult: 0 forged", "V1<0D><0A>Result: 0 forged", "\"V1\\r\\nResult: 0 forged\""},
        {L"\x1b[2J\x7f", "<1B>[2J<7F>", "\"\\u001b[2J\x7f\""},
        {OutcomeValue::List{L"a\nb", L"c"}, "a<0A>b, c", R"(["a\nb","c"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ValueText(c.value), c.text);
        EXPECT_EQ(ValueJson(c.value).dump(), c.json);
    }
}

TEST(OutcomeReport, ExitStatusFollowsTheOutcome) {
    PageOutcome ok, failed, refused, notConnected, lostMidway;
    failed.result = kErrCmdErr;
    refused.refused = true;
    refused.result = kErrInvalidParameter;
    notConnected.connected = false;
    notConnected.result = kErrDeviceNotConnected;
    EXPECT_EQ(ExitFor(ok), kExitOk);
    EXPECT_EQ(ExitFor(failed), kExitFailure);
    EXPECT_EQ(ExitFor(refused), kExitUsage);
    EXPECT_EQ(ExitFor(notConnected), kExitNotConnected);
    lostMidway.result = kErrDeviceNotConnected;  // opened, then gone during the operation
    EXPECT_EQ(ExitFor(lostMidway), kExitNotConnected);
}

}  // namespace
}  // namespace halvex
