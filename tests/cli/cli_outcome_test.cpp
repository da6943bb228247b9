// Every command group of halvex-fix with --json prints one object with "result",
// "result_text" and "messages", against a printer that is not connected (the messages then
// hold "Printer is not connected!") and against the simulated printer; and a printer's reply
// that is not UTF-8 still prints as JSON.
#include <gtest/gtest.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/console_ui.h"
#include "cli/outcome_report.h"
#include "localization/language_choice.h"
#include "models/models.h"
#include "pages/printer_commands.h"
#include "platform/clock.h"
#include "sim/device.h"
#include "sim/scenario.h"
#include "support/cli_fixture.h"

namespace halvex {
namespace {

using nlohmann::json;
using test::Describe;
using test::ProcessResult;

constexpr char kNotConnected[] = "Printer is not connected!";

// One command of a group; model is the simulated printer it runs on.
struct GroupCase {
    const char* group;
    const char* model;
    std::vector<std::string> command;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.group; }

// list is not here: it reads no printer and prints an array of what discovery finds.
const GroupCase kGroupCases[] = {
    {"info", "Q56", {"info"}},
    {"status", "Q56", {"status"}},
    {"send", "Q56", {"send", "Dwz", "u", "1"}},
    {"chart", "Q56", {"chart"}},
    {"mag", "Q56M", {"mag", "read", "--tracks", "1"}},
    {"calibrate", "Q56", {"calibrate", "contact-offset"}},
    {"module", "Q56", {"module", "sensors", "adf"}},
    {"other", "Q56", {"other", "temperature"}},
    {"retransfer", "G250", {"retransfer", "sensor", "29"}},
};

class CliOutcomeTest : public test::CliFixture, public ::testing::WithParamInterface<GroupCase> {
protected:
    // Runs the case's command with --json; simulate names the model, or is empty for no printer.
    ProcessResult Run(const std::string& simulate) { return CliFixture::Run(Args(simulate, GetParam().command)); }

    // The printed object, which must hold the three keys every outcome has.
    static json OutcomeOf(const ProcessResult& r) {
        json j = json::parse(r.out, nullptr, false);
        EXPECT_TRUE(j.is_object()) << Describe(r);
        if (!j.is_object()) return json::object();
        EXPECT_TRUE(j.contains("result") && j["result"].is_number_unsigned()) << Describe(r);
        EXPECT_TRUE(j.contains("result_text") && j["result_text"].is_string()) << Describe(r);
        EXPECT_TRUE(j.contains("messages") && j["messages"].is_array()) << Describe(r);
        return j;
    }

    static bool SaysNotConnected(const json& j) {
        for (const json& m : j.value("messages", json::array()))
            if (m.value("text", "") == kNotConnected) return true;
        return false;
    }
};

TEST_P(CliOutcomeTest, NotConnectedPrintsTheOutcomeWithItsMessage) {
    ProcessResult r = Run("");
    EXPECT_EQ(r.exitCode, test::kExitNotConnected) << Describe(r);
    json j = OutcomeOf(r);
    EXPECT_EQ(j.value("result_text", ""), kNotConnected) << r.out;
    EXPECT_TRUE(SaysNotConnected(j)) << r.out;
}

TEST_P(CliOutcomeTest, SimulatedPrinterPrintsTheOutcome) {
    ProcessResult r = Run(GetParam().model);
    EXPECT_NE(r.exitCode, test::kExitNotConnected) << Describe(r);
    EXPECT_NE(r.exitCode, test::kExitUsage) << Describe(r);
    json j = OutcomeOf(r);
    EXPECT_FALSE(SaysNotConnected(j)) << r.out;
    for (const json& m : j.value("messages", json::array()))
        EXPECT_TRUE(m.contains("caption") && m.contains("text")) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Groups, CliOutcomeTest, ::testing::ValuesIn(kGroupCases),
                         [](const auto& info) { return std::string(info.param.group); });

// A printer's reply is raw bytes. Bytes that are no UTF-8 (a lone surrogate's encoding, a code
// point above U+10FFFF, a stray byte) are printed replaced, never thrown on.
TEST(CliOutcomeJson, ReplyThatIsNotUtf8StillPrintsAsJson) {
    VirtualClock clock;
    ScopedClock scopedClock(clock);
    SimScenario scenario = SimScenario::ForModel(model::kQ56);
    SimFault reply;
    reply.type = SimFaultType::Reply;
    reply.mnemonic = "Dxh";
    reply.text =
        "A\xED\xA0\x80"
        "B\xF5\x80\x80\x80"
        "C\xFF";
    scenario.faults.push_back(reply);
    SimEnvironment sim;
    sim.Add(scenario);
    ConsoleUi ui;
    ui.SetQuiet(true);
    PrinterCommandsPage page(ui);
    page.LoadPageLanguage(kLanguageEnglish);
    const PageOutcome outcome = page.SendTyped({"Dxh", {}, {}});

    CliOptions options;
    options.json = true;
    int exit = -1;
    std::string thrown;
    ::testing::internal::CaptureStdout();
    try {
        exit = ReportOutcome(options, outcome);
    } catch (const std::exception& e) {  // caught here, so that the capture ends
        thrown = e.what();
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(thrown, "");
    EXPECT_EQ(exit, kExitOk);
    json j = json::parse(printed, nullptr, false);
    ASSERT_TRUE(j.is_object()) << printed;
    EXPECT_EQ(j.at("class"), 1);
    EXPECT_EQ(j.at("hex").get<std::string>().rfind("01 41 ED A0 80 42 F5 80 80 80 43 FF", 0), 0u) << printed;
    const std::string text = j.at("text").get<std::string>();
    EXPECT_EQ(text.rfind("A", 0), 0u) << text;
    EXPECT_NE(text.find("B"), std::string::npos) << text;
    EXPECT_NE(text.find("C"), std::string::npos) << text;
    EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos) << text;  // U+FFFD
}

}  // namespace
}  // namespace halvex
