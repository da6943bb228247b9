// halvex-fix other and retransfer against the simulated printer, on a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/cli_fixture.h"

namespace halvex {
namespace {

using json = nlohmann::json;
using test::ArgList;
using test::kExitFailure;
using test::kExitNotConnected;
using test::kExitOk;
using test::kExitUsage;
using test::ProcessResult;

// Each test runs halvex-fix as a process and judges it from outside: by its exit code, by its JSON
// or text output, and by the frames the simulated printer received. Run starts the tool against a
// simulated model, and Sent then gives the frames that matter, in the order they arrived. The
// cases cover accepted commands and the frame each one ends with, values the printer refuses,
// arguments the command line refuses, retransfer commands on the wrong model, and a run with no
// printer at all.
class CliCheckingTest : public test::CliFixture {
protected:
    // halvex-fix with JSON output on the simulated printer of model, with a scenario when given.
    ProcessResult Run(const std::string& model, const ArgList& command, const std::string& scenarioJson = "") {
        // The qualified name is needed: this Run hides the base class's, so a plain call with one
        // argument would not find it.
        return CliFixture::Run(Args(model, WithScenario(scenarioJson, command)));
    }
    // The commands the printer got, without the busy and status polls.
    std::vector<std::string> Sent() const {
        std::vector<std::string> out;
        // Whole frames are compared, so a longer frame that merely begins with a poll's letters is
        // kept. Order is kept too, which lets tests take back() as the last real command.
        for (const std::string& f : box.FramesSent())
            if (f != "Dzt" && f != "Ddm") out.push_back(f);
        return out;
    }
};

TEST_F(CliCheckingTest, OtherSensorReadsAnyNumber) {
    ProcessResult r = Run("Q56", {"other", "sensor", "42"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 0);
    EXPECT_EQ(j.at("value"), 0);
    // The serial, asked for the history, then the sensor.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"Dxl;p", "Dg;42"}));

    // The scenario opens the cover, and sensor 25 must then read 255 instead of 0.
    r = Run("Q56", {"other", "sensor", "25"}, R"({"model": "Q56", "status": {"coverOpen": true}})");
    EXPECT_EQ(Parse(r).at("value"), 255);
}

TEST_F(CliCheckingTest, OtherSensorThePrinterRefusesIsNotAvailable) {
    // 200 passes the command line, whose refusals start at 256, so the refusal comes from the
    // printer and the exit code is a failure, not a usage error.
    ProcessResult r = Run("Q56", {"other", "sensor", "200"});
    EXPECT_EQ(r.exitCode, kExitFailure) << Describe(r);
    json j = Parse(r);
    // The value turns from a number into a string here, so a reader of the JSON must handle both
    // types.
    EXPECT_EQ(j.at("value"), "N/A");
    EXPECT_EQ(j.at("result"), 0x100A2);
}

TEST_F(CliCheckingTest, OtherCommandButtons) {
    const struct {
        ArgList args;
        const char* frame;
    } cases[] = {{{"fan", "on"}, "Ykfs"},      {{"fan", "off"}, "Ygfs"},        {{"roller", "back"}, "Mg;f"},
                 {{"roller", "stop"}, "Mg;t"}, {{"roller", "forward"}, "Mg;z"}, {{"lamp", "on"}, "Ksd;0;k"},
                 {{"lamp", "off"}, "Ksd;0;g"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        ArgList command = {"other"};
        command.insert(command.end(), c.args.begin(), c.args.end());
        ProcessResult r = Run("Q56", command);
        ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
        EXPECT_EQ(Parse(r).at("result"), 0);
        // back() on an empty vector is undefined, so the test stops here if no command went out.
        ASSERT_FALSE(Sent().empty());
        // Only the last frame is compared, because other frames, such as the serial query, may
        // come before it.
        EXPECT_EQ(Sent().back(), c.frame);
    }
}

TEST_F(CliCheckingTest, OtherTemperatureAndEncoder) {
    ProcessResult r = Run("Q56", {"other", "temperature"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_EQ(Parse(r).at("text"), "31.5");

    r = Run("G250", {"other", "encoder", "read", "3"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_EQ(Parse(r).at("text"), "0");
    EXPECT_EQ(Sent().back(), "Dbq;d;3");

    r = Run("G250", {"other", "encoder", "select", "2"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    // Selecting reads nothing back, so the key must be absent, not merely empty.
    EXPECT_FALSE(Parse(r).contains("text"));
    EXPECT_EQ(Sent().back(), "Dbq;s;2");
}

// Bad input is refused before anything opens the printer.
TEST_F(CliCheckingTest, BadInputIsAUsageErrorAndNothingIsSent) {
    // Many cases sit just outside a limit: encoder 0 and 4, sensor 256, heat-cam 3 where 2 is
    // accepted. Others break a different rule: --print 7 lies between the accepted -15 and 10, and
    // #7 lacks the suffix that #7-1 has.
    const ArgList cases[] = {
        {"other", "sensor", "256"},
        {"other", "sensor", "-1"},
        {"other", "sensor", "x"},
        {"other", "fan", "up"},
        {"other", "roller", "left"},
        {"other", "encoder", "read", "4"},
        {"other", "encoder", "read", "0"},
        {"other", "encoder", "reset", "1"},
        {"retransfer", "sensor", "28"},
        {"retransfer", "sensor", "40"},
        {"retransfer", "motor", "ribbon", "stop"},
        {"retransfer", "motor", "feeder", "up"},
        {"retransfer", "position", "heat-cam", "3"},
        {"retransfer", "position", "flat-cam", "0"},
        {"retransfer", "position", "lift", "1"},
        {"retransfer", "adc", "#9"},
        {"retransfer", "adc", "#7"},
        {"retransfer", "film-motor", "adjust", "--print", "7"},
        {"retransfer", "film-motor", "adjust", "--retransfer", "35"},
        {"retransfer", "film-motor", "adjust", "--print", "-31"},
    };
    for (const ArgList& args : cases) {
        // The G250 accepts both command families, so the model cannot be the reason for a refusal.
        ProcessResult r = Run("G250", args);
        EXPECT_EQ(r.exitCode, kExitUsage) << args[1] << " " << args.back() << "\n" << Describe(r);
    }
    // The unfiltered list is checked, so even a status poll would fail this.
    EXPECT_TRUE(box.FramesSent().empty());
}

TEST_F(CliCheckingTest, RetransferCommandsOnARetransferPrinter) {
    // The rows leave out the leading "retransfer", which the loop adds. An adc channel without a
    // suffix sends 0 as its last field: "#4" gives "Dad;4;0", while "#7-1" gives "Dad;7;1".
    const struct {
        ArgList args;
        const char* frame;
    } cases[] = {
        {{"sensor", "36"}, "Dg;36"},
        {{"motor", "film-supply", "back"}, "Msm;f"},
        {{"motor", "film-take", "stop"}, "Mtm;t"},
        {{"motor", "feeder", "forward"}, "Mjb;z"},
        {{"motor", "heater-cam", "back"}, "Mjt;f"},
        {{"motor", "flat-cam", "forward"}, "Mzt;z"},
        {{"position", "heat-cam", "2"}, "Mjtd;2"},
        {{"position", "flat-cam", "5"}, "Mztd;5"},
        {{"adc", "#7-1"}, "Dad;7;1"},
        {{"adc", "#4"}, "Dad;4;0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        ArgList command = {"retransfer"};
        command.insert(command.end(), c.args.begin(), c.args.end());
        ProcessResult r = Run("G250", command);
        ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
        EXPECT_EQ(Parse(r).at("result"), 0);
        EXPECT_EQ(Sent().back(), c.frame);
    }
    ProcessResult r = Run("G250", {"retransfer", "adc", "#7-1"});
    // The sum is 757, the simulated reading for channel 7 with suffix 1.
    EXPECT_EQ(Parse(r).at("value"), 400 + 7 * 50 + 7);
}

TEST_F(CliCheckingTest, RetransferFilmMotorReadAndAdjust) {
    ProcessResult r = Run("G250", {"retransfer", "film-motor", "read"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_EQ(Parse(r).at("text"), "Take : 15.00\r\nSupply : 320, 300, (70), 16.00, 40, (60)");

    r = Run("G250", {"retransfer", "film-motor", "adjust", "--print", "-15"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    // Sent() builds a new vector on each call, so one copy is kept for begin() and end() to belong
    // to the same vector.
    std::vector<std::string> sent = Sent();
    // The -15 goes out without its sign, as 15, and exactly once.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Sgms;l;0;15"), 1);
    // rfind with position 0 is a prefix test. Only --print was given, so no frame starting with
    // "Sgms;g" may appear.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& f) { return f.rfind("Sgms;g", 0) == 0; }),
              0);
    EXPECT_EQ(sent.back(), "Dmms;s;8");
    EXPECT_TRUE(Parse(r).at("text").get<std::string>().rfind("Take : ", 0) == 0);
}

TEST_F(CliCheckingTest, RetransferTextOutputPrintsTheValuesAsTheyAre) {
    // The arguments are spelled out because the Run helper above asks for JSON.
    ProcessResult r = CliFixture::Run({"--simulate=G250", "--log-dir", box.Logs(), "retransfer", "film-motor", "read"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    // The line break must come out as real CR and LF characters, not as escapes.
    EXPECT_NE(r.out.find("text: Take : 15.00\r\nSupply : 320"), std::string::npos) << r.out;
}

// On another model every retransfer command stops after the model is known: nothing is sent.
TEST_F(CliCheckingTest, RetransferCommandsRefuseOtherModels) {
    // These arguments are all well formed, so the exit code is a failure and not a usage error.
    const ArgList cases[] = {{"retransfer", "sensor", "29"},
                             {"retransfer", "motor", "flat-cam", "stop"},
                             {"retransfer", "position", "heat-cam", "1"},
                             {"retransfer", "adc", "#1"},
                             {"retransfer", "film-motor", "read"},
                             {"retransfer", "film-motor", "adjust", "--print", "10"}};
    for (const ArgList& args : cases) {
        SCOPED_TRACE(args[1]);
        ProcessResult r = Run("Q56", args);
        EXPECT_EQ(r.exitCode, kExitFailure) << Describe(r);
        json j = Parse(r);
        EXPECT_EQ(j.at("result"), 50);
        EXPECT_EQ(j.at("result_text"), "The printer is not a retransfer printer.");
    }
    EXPECT_TRUE(box.FramesSent().empty());
    // Without --json the same message goes to the error stream.
    ProcessResult text = CliFixture::Run({"--simulate=Q56", "--log-dir", box.Logs(), "retransfer", "sensor", "30"});
    EXPECT_EQ(text.exitCode, kExitFailure);
    EXPECT_NE(text.err.find("The printer is not a retransfer printer."), std::string::npos) << Describe(text);
}

TEST_F(CliCheckingTest, NoPrinterIsNotConnected) {
    // ArgList is named for each element because the loop cannot deduce a type from bare nested
    // braces.
    for (const ArgList& args :
         {ArgList{"other", "sensor", "1"}, ArgList{"other", "fan", "on"}, ArgList{"other", "temperature"},
          ArgList{"retransfer", "sensor", "29"}, ArgList{"retransfer", "film-motor", "read"}}) {
        // No --simulate is passed, so the tool finds no printer.
        ArgList command = {"--log-dir", box.Logs(), "--json"};
        command.insert(command.end(), args.begin(), args.end());
        ProcessResult r = box.Run(command);
        EXPECT_EQ(r.exitCode, kExitNotConnected) << Describe(r);
        json j = Parse(r);
        // The retransfer commands give this result too, not 50: the missing connection is reported
        // before the model matters.
        EXPECT_EQ(j.at("result"), 1167);
        EXPECT_EQ(j.at("result_text"), "Printer is not connected!");
    }
}

}  // namespace
}  // namespace halvex
