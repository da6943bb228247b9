// halvex-fix run as a process: information rows, status, send, list and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "models/models.h"
#include "platform/text.h"
#include "pages/printer_info.h"
#include "support/cli_fixture.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::CliSandbox;
using test::kExitFailure;
using test::kExitNotConnected;
using test::kExitOk;
using test::kExitUsage;
using test::ProcessResult;

// Compares whole elements: "Ddm" matches the frame "Ddm" but not "Ddm;1". Use AnyStartsWith where
// the arguments may vary.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// rfind with position 0 can match at the start of the string and nowhere else, so this is a prefix
// test: "Ds;" matches "Ds;r" but not "Dds;r". An empty list gives false.
bool AnyStartsWith(const std::vector<std::string>& list, const std::string& prefix) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

// Base of the parameterised fixtures below too. The sandbox box lives for one test, and its link
// log grows over the runs made in that test, so a test that checks FramesSent() must either read
// it before the next run or expect the frames of both runs.
class CliTest : public test::CliFixture {
protected:
    // Runs halvex-fix against the simulated printer of model (--simulate=MODEL) on the real
    // clock, with a scenario file made of scenarioJson when that is not empty.
    ProcessResult Simulated(const std::string& model, const std::string& scenarioJson,
                            const std::vector<std::string>& command) {
        return box.Run(Args(model, WithScenario(scenarioJson, command), false));
    }

    // The value column of `info --json`.
    std::vector<std::string> InfoValues(const std::string& model, const std::string& scenarioJson) {
        // The checks in this method are EXPECT, not ASSERT: a fatal googletest assertion returns
        // without a value and would not compile in a method that returns a vector.
        ProcessResult r = Simulated(model, scenarioJson, {"--json", "info"});
        EXPECT_EQ(r.exitCode, kExitOk) << Describe(r);
        json j = Parse(r);
        std::vector<std::string> values;
        // A missing "rows" counts as an empty array, so it ends in the failed size check below and
        // not in an exception.
        for (const json& row : j.value("rows", json::array())) values.push_back(row.at("value").get<std::string>());
        EXPECT_EQ(values.size(), 21u) << r.out;
        // Callers index the result by row number. Padding to 21 keeps values[row] within bounds
        // after a short answer, whose failure is already recorded by the line above.
        values.resize(21);
        return values;
    }
};

// One printer and scenario with the rows expected of it. Rows that are not listed are not checked,
// so a case names just the ones its scenario is about.
struct InfoCase {
    const char* name;
    const char* model;
    const char* scenario;
    // Pairs of row index (a kRow constant) and the expected text of its value column.
    std::vector<std::pair<int, std::string>> rows;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// InfoCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface as a second base, not TestWithParam, because CliTest already brings in
// the googletest fixture base.
class CliInfoTest : public CliTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(CliInfoTest, InfoRowsFromTheSimulatedPrinter) {
    const InfoCase& c = GetParam();
    std::vector<std::string> values = InfoValues(c.model, c.scenario);
    for (const auto& [row, value] : c.rows) EXPECT_EQ(values[row], value) << "row " << row;
}

// DAC 0 gives 23.846v on the Q56 but 16.950v on the G250, so the voltage depends on the model. In
// PositionsAndCounters the offsets are shown as signed bytes: 254 becomes 254 - 256 = -2 and 255
// becomes -1. The expected text is the first three factory offsets (-2, 5, 0), then the first
// three user offsets (0, 0, -1), with a separator after the last as well. That case also picks its
// model by product ID, 0x0302.
INSTANTIATE_TEST_SUITE_P(
    Printers, CliInfoTest,
    ::testing::Values(
        InfoCase{"DirectToCard",
                 "Q56",
                 R"({"calibration": {"dac": 0}})",
                 {{kRowModel, "Q56"},
                  {kRowStatus, "Ready"},
                  {kRowRibbonType, "YMCKO"},
                  {kRowRibbonCount, "850"},
                  {kRowHeadVoltage, "23.846v"},
                  {kRowFilmCount, ""},
                  {kRowFilmUid, ""}}},
        InfoCase{"Retransfer600",
                 "G250",
                 R"({"calibration": {"dac": 0}, "film": {"remaining": 77, "uid": "F-UID"}})",
                 {{kRowModel, "G250"}, {kRowHeadVoltage, "16.950v"}, {kRowFilmCount, "77"}, {kRowFilmUid, "F-UID"}}},
        InfoCase{"BlackRibbon200m",
                 "Q56",
                 R"({"ribbon": {"type": "K", "remaining": 150000, "initial": 210000}})",
                 {{kRowRibbonType, "K  (200m)"}, {kRowRibbonCount, "150000"}}},
        InfoCase{"RibbonLevelMedium",
                 "Q56",
                 R"({"ribbon": {"level": "M"}})",
                 {{kRowRibbonType, "YMCKO"}, {kRowRibbonCount, "M"}}},
        InfoCase{"PositionsAndCounters",
                 "0x0302",
                 R"({"counters": {"prints": 4711},
                     "calibration": {"factoryOffsets": [254, 5, 0, 0, 0], "userOffsets": [0, 0, 255, 0, 0]}})",
                 {{kRowModel, "G250"}, {kRowPrintCount, "4711"}, {kRowPositions, "-2, 5, 0, 0, 0, -1, "}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Scripts find rows by position and label, so the row count, the order and the labels are all part
// of what is checked here.
TEST_F(CliTest, InfoJsonNamesTheModelAndLabelsTheRows) {
    ProcessResult r = Simulated("G250", "", {"info", "--json"});  // global options may follow the command
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 0);
    EXPECT_EQ(j.at("model"), 17);
    EXPECT_EQ(j.at("name"), "Halvex G250");
    ASSERT_EQ(j.at("rows").size(), 21u);
    EXPECT_EQ(j["rows"][0]["label"], "Model");
    EXPECT_EQ(j["rows"][12]["label"], "Print Position Calibration Values");
    EXPECT_EQ(j["rows"][20]["label"], "Film UID");

    // Written out in full because Simulated takes no language. The row positions stay the same;
    // the labels and the status text change with the language.
    r = box.Run({"--simulate=G250", "--lang", "zh-TW", "--log-dir", box.Logs(), "--json", "info"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    j = Parse(r);
    EXPECT_EQ(j["rows"][0]["label"], "機型");
    EXPECT_EQ(j["rows"][3]["value"], "就緒");
}

TEST_F(CliTest, WithoutLangTheLanguageIsTheOneTheDesktopProgramStored) {
    std::filesystem::create_directories(box.Config() + "/Halvex");
    // Must be written before the program runs. Language=3 gives the same "Model" label as --lang
    // zh-TW does in the test above.
    test::WriteFile(box.Config() + "/Halvex/HalvexFixTool.conf", "[General]\nLanguage=3\n");
    ProcessResult r = box.Run({"--simulate=G250", "--log-dir", box.Logs(), "--json", "info"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_EQ(Parse(r)["rows"][0]["label"], "機型");

    // The stored setting is still in place here, so this shows that --lang wins over it.
    r = box.Run({"--simulate=G250", "--lang", "en", "--log-dir", box.Logs(), "--json", "info"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_EQ(Parse(r)["rows"][0]["label"], "Model");
}

// A product ID that is not in the model table is still served: the model number is -1, and the
// name is the model code the printer reports. Compare the usage case 0x12345, which does not fit
// in 16 bits and is refused.
TEST_F(CliTest, UnlistedProductIsNamedByItsModelCode) {
    ProcessResult r = Simulated("0x7777", R"({"identity": {"modelCode": "Q99"}})", {"--json", "info"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    json j = Parse(r);
    EXPECT_EQ(j.at("model"), -1);
    EXPECT_EQ(j.at("name"), "Q99");
    EXPECT_EQ(j["rows"][kRowModel]["value"], "Q99");
    EXPECT_EQ(j["rows"][kRowFilmCount]["value"], "");
}

// A read that failed is no success: the rows show what could be read, the result says which
// read failed, and the exit status is 1. The head voltage of a DAC never read is not shown.
TEST_F(CliTest, InfoWithAFailedReadFailsAndShowsNoVoltageOfAnUnreadDac) {
    // Shared by the JSON and the text run below, so both must report the same failed read.
    const char* scenario = R"({"faults": [{"type": "errorWord", "mnemonic": "Dda", "word": "PARA ERR", "count": -1}]})";
    ProcessResult r = Simulated("Q56", scenario, {"--json", "info"});
    EXPECT_EQ(r.exitCode, kExitFailure) << Describe(r);
    json j = Parse(r);
    // 0x100A2 is 65536 + 162 = 65698, the decimal number the text output is searched for below. A
    // missing "result" reads as 0 and fails here too.
    EXPECT_EQ(j.value("result", 0u), 0x100A2u) << r.out;
    EXPECT_FALSE(j.value("result_text", std::string()).empty()) << r.out;
    // Rows are picked by label: the model, which could be read, must still be there, while the
    // voltage must be empty and not a figure worked out from a default DAC value.
    for (const json& row : j.value("rows", json::array())) {
        if (row.at("label") == "Model") {
            EXPECT_EQ(row.at("value"), "Q56");
        }
        if (row.at("label") == "Print head voltage") {
            EXPECT_EQ(row.at("value"), "") << r.out;
        }
    }
    r = Simulated("Q56", scenario, {"info"});
    EXPECT_EQ(r.exitCode, kExitFailure) << Describe(r);
    // The space after the number makes sure it is complete and that a text follows it.
    EXPECT_NE(r.out.find("Result: 65698 "), std::string::npos) << r.out;

    // A sensor whose reading is no value: 0 as the page shows it, and the failure.
    r = Simulated("Q56", R"({"faults": [{"type": "garbage", "mnemonic": "Dg", "count": -1}]})",
                  {"--json", "module", "sensors", "adf"});
    EXPECT_EQ(r.exitCode, kExitFailure) << Describe(r);
    EXPECT_EQ(Parse(r).value("result", 0u), 13u) << r.out;
}

TEST_F(CliTest, InfoPrintsOneLabelledLinePerRow) {
    ProcessResult r =
        Simulated("Q56", R"({"calibration": {"dac": 0}, "ribbon": {"type": "K", "initial": 210000}})", {"info"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    // Exactly one line end per row: a result line on success, or a value that broke its line,
    // would change the count.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 21) << r.out;
    EXPECT_NE(r.out.find("Model: Q56\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Ribbon type: K  (200m)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Print head voltage: 23.846v\n"), std::string::npos) << r.out;
    // A row without a value keeps its line, with the space after the colon.
    EXPECT_NE(r.out.find("Film count: \n"), std::string::npos) << r.out;
}

TEST_F(CliTest, RibbonMissingLeavesTheRibbonRowsEmptyWithoutARibbonQuery) {
    const char* scenario = R"({"ribbon": {"installed": false}})";
    std::vector<std::string> values = InfoValues("Q56", scenario);
    for (int row : {kRowRibbonType, kRowRibbonCount, kRowRibbonRegion, kRowRibbonUid, kRowRibbonExt})
        EXPECT_EQ(values[row], "") << "row " << row;
    // Read before the status run below, which would add its own frames to the same link log.
    std::vector<std::string> frames = box.FramesSent();
    // Fatal, and ahead of the two absence checks: with an empty or unreadable log those would pass
    // without proving anything.
    ASSERT_TRUE(Contains(frames, "Ddm")) << box.LinkLog();
    EXPECT_FALSE(AnyStartsWith(frames, "Ds;"));
    EXPECT_FALSE(Contains(frames, "Dzhk;r;id"));

    // The status row is the text the status command gives for the same printer.
    ProcessResult r = Simulated("Q56", scenario, {"--json", "status"});
    EXPECT_EQ(r.exitCode, kExitOk) << Describe(r);
    json status = Parse(r);
    // The status query itself worked, so the exit status is 0 although the printer reports a
    // missing ribbon.
    EXPECT_EQ(status.at("status"), 0x10043);
    EXPECT_EQ(values[kRowStatus], status.at("text").get<std::string>());
    // Guards the comparison above, which would also hold if both commands wrongly said "Ready".
    EXPECT_NE(values[kRowStatus], "Ready");
}

TEST_F(CliTest, LinkLogGoesToTheStateFolderWithoutLogDir) {
    ProcessResult r = box.Run({"--simulate", "--lang", "en", "status"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_NE(r.out.find("Status: 0x00000000 Ready"), std::string::npos) << r.out;
    std::string log = CliSandbox::LinkLogIn(box.State() + "/Halvex");
    // The log writes control bytes as hex in angle brackets: the frame on the wire is ESC, the
    // mnemonic, then a carriage return. FramesSent() gives frames without these two.
    EXPECT_NE(log.find(">> <1B>Ddm<0D>"), std::string::npos) << log;
    // The sandbox's own log folder was not named on the command line, so nothing may appear there.
    EXPECT_TRUE(test::FilesIn(box.Logs()).empty());
}

TEST_F(CliTest, SendPutsTheFrameOnTheWireAndShowsTheReply) {
    ProcessResult r = Simulated("Q56", R"({"calibration": {"factoryOffsets": [254, 0, 0, 0, 0]}})",
                                {"--json", "send", "Dwz", "f", "1"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 0);
    EXPECT_EQ(j.at("class"), 2);
    EXPECT_EQ(j.at("hex"), "02 01 00 00 00 FE");
    // 254 is the 0xFE at the end of the data. send shows it unsigned, whereas the positions row of
    // info shows the same offset as -2.
    EXPECT_EQ(j.at("value"), 254);
    // Mnemonic and arguments are joined with semicolons. Comparing the whole list also proves that
    // send puts no status query or other frame of its own on the wire.
    EXPECT_EQ(box.FramesSent(), std::vector<std::string>{"Dwz;f;1"});
}

// "-2" must not be parsed as an option, and "" must keep its place: dropping it would turn
// "Dwz;;1" into "Dwz;1", a different request.
TEST_F(CliTest, SendKeepsNegativeAndEmptyArguments) {
    ProcessResult r = Simulated("Q56", "", {"send", "Swz", "u", "1", "-2"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_NE(r.out.find("Text: OK\n"), std::string::npos) << r.out;
    r = Simulated("Q56", "", {"send", "Dwz", "", "1"});
    EXPECT_EQ(r.exitCode, kExitFailure) << Describe(r);  // the printer refuses an empty copy letter
    // The log covers both runs, hence two frames in the order of the runs.
    EXPECT_EQ(box.FramesSent(), (std::vector<std::string>{"Swz;u;1;-2", "Dwz;;1"}));
}

TEST_F(CliTest, RefusedUploadSendsNoData) {
    std::string data = box.File("table.bin");
    // The size matches the 3654 given to Xcb below. A single repeated byte makes the content easy
    // to find in the link log.
    test::WriteFile(data, std::string(3654, '\x5A'));
    // No task is open, so the printer refuses the heating table before its data phase.
    ProcessResult r = Simulated("Q56", "", {"--json", "send", "Xcb", "3654", "a", "y", "--data", data});
    EXPECT_EQ(r.exitCode, kExitFailure) << Describe(r);
    json j = Parse(r);
    // The printer's own words stay in "text"; the program's explanation comes separately in
    // "result_text".
    EXPECT_EQ(j.at("text"), "TASK NOT CREATED");
    EXPECT_NE(j.at("result"), 0);
    EXPECT_FALSE(j.at("result_text").get<std::string>().empty());
    EXPECT_EQ(box.FramesSent(), std::vector<std::string>{"Xcb;3654;a;y"});
    // The frame list shows the request alone; this looks for the file's content itself, of which
    // three bytes in a row are enough.
    EXPECT_EQ(box.LinkLog().find("5A 5A 5A"), std::string::npos) << box.LinkLog();
}

TEST_F(CliTest, CommandErrorIsAFailure) {
    ProcessResult r = Simulated("Q56", "", {"send", "Zzq"});
    EXPECT_EQ(r.exitCode, kExitFailure) << Describe(r);
    EXPECT_NE(r.out.find("Text: CMD ERR\n"), std::string::npos) << r.out;
    // Checked before the JSON run, which sends the same frame again into the same log.
    EXPECT_EQ(box.FramesSent(), std::vector<std::string>{"Zzq"});

    r = Simulated("Q56", "", {"--json", "send", "Zzq"});
    EXPECT_EQ(r.exitCode, kExitFailure) << Describe(r);
    json j = Parse(r);
    // A reply in words has class 1; the data reply of Dwz above has class 2.
    EXPECT_EQ(j.at("class"), 1);
    EXPECT_EQ(j.at("text"), "CMD ERR");
}

// Unlike InfoCase this fixes the whole output, so a line added to one of these commands must be
// added to its cases as well.
struct TextCase {
    const char* name;
    const char* model;
    const char* scenario;
    std::vector<std::string> command;
    int exitCode;
    const char* out;  // the whole standard output
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class CliTextTest : public CliTest, public ::testing::WithParamInterface<TextCase> {};

// The text lines of status, send and chart: values as they are, never quoted; status prints
// no result line, send and chart always one first.
TEST_P(CliTextTest, PrintsTheLinesOfTheCommand) {
    const TextCase& c = GetParam();
    ProcessResult r = Simulated(c.model, c.scenario, c.command);
    EXPECT_EQ(r.exitCode, c.exitCode) << Describe(r);
    EXPECT_EQ(r.out, c.out);
}

// Status is printed as eight hex digits and Result in decimal. 0x00010043 is the missing ribbon,
// and its text repeats the low part, 43, in hex. 65697 is 0x100A1 and 65569 is 0x10021. With the
// cover open, chart stops after its result line.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliTextTest,
    ::testing::Values(TextCase{"StatusReady", "Q56", "", {"status"}, kExitOk, "Status: 0x00000000 Ready\nBusy: no\n"},
                      TextCase{"StatusRibbonMissing",
                               "Q56",
                               R"({"ribbon": {"installed": false}})",
                               {"status"},
                               kExitOk,
                               "Status: 0x00010043 Ribbon missing (43)\nBusy: no\n"},
                      TextCase{"SendDataReply",
                               "Q56",
                               R"({"calibration": {"factoryOffsets": [254, 0, 0, 0, 0]}})",
                               {"send", "Dwz", "f", "1"},
                               kExitOk,
                               "Result: 0\nClass: 2\nData: 02 01 00 00 00 FE\nValue: 254\n"},
                      TextCase{
                          "SendTextReply",
                          "Q56",
                          "",
                          {"send", "Zzq"},
                          kExitFailure,
                          "Result: 65697 The firmware command is not supported.\nClass: 1\nText: CMD ERR\nValue: 0\n"},
                      TextCase{"ChartCoverOpen",
                               "Q56",
                               R"({"status": {"coverOpen": true}})",
                               {"chart"},
                               kExitFailure,
                               "Result: 65569 Cover open\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Arguments that must be refused, without the language and log folder, which the test puts in
// front.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // "@DIR" becomes a folder of the sandbox
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliUsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

// Bad input is refused before anything reaches a printer: not even the link log is opened.
TEST_P(CliUsageTest, BadInputExitsWithTwo) {
    std::vector<std::string> args = {"--lang", "en", "--log-dir", box.Logs()};
    // The sandbox does not exist yet when the parameter list is built, so its folder can be filled
    // in no earlier than here.
    for (std::string a : GetParam().args) args.push_back(a == "@DIR" ? box.State() : a);
    ProcessResult r = box.Run(args);
    EXPECT_EQ(r.exitCode, kExitUsage) << Describe(r);
    EXPECT_FALSE(r.err.empty());
    // The log folder is named on the command line, so a link log opened too early would show up in
    // it.
    EXPECT_TRUE(test::FilesIn(box.Logs()).empty()) << box.LinkLog();
}

// 0x12345 and 0x10302 are valid hex but exceed 16 bits (0x10302 is 66306, above 65535). A
// semicolon separates arguments and a carriage return ends a frame, so either one inside a
// mnemonic or argument would change what the printer reads. UnknownLanguage comes after a valid
// --lang en and is refused all the same.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CliUsageTest,
    ::testing::Values(UsageCase{"UnknownModel", {"--simulate=G999", "info"}},
                      UsageCase{"UnknownProductId", {"--simulate=0x12345", "info"}},
                      UsageCase{"PidNotHexadecimal", {"--device", "/dev/usb/lp0", "--pid", "12G4", "info"}},
                      UsageCase{"PidTooLong", {"--device", "/dev/usb/lp0", "--pid", "0x10302", "info"}},
                      UsageCase{"FiveArguments", {"--simulate", "send", "Dwz", "1", "2", "3", "4", "5"}},
                      UsageCase{"MissingDataFile",
                                {"--simulate", "send", "Xcb", "3654", "a", "y", "--data", "/nonexistent/t.bin"}},
                      UsageCase{"FolderAsDataFile", {"--simulate", "send", "Xcb", "3654", "a", "y", "--data", "@DIR"}},
                      UsageCase{"MnemonicWithSemicolon", {"--simulate", "send", "Dd;m"}},
                      UsageCase{"MnemonicWithControlCharacter", {"--simulate", "send", "D\x01m"}},
                      UsageCase{"MnemonicWithCarriageReturn", {"--simulate", "send", "Ddm\r"}},
                      UsageCase{"EmptyMnemonic", {"--simulate", "send", ""}},
                      UsageCase{"ArgumentWithSemicolon", {"--simulate", "send", "Dwz", "u;1"}},
                      UsageCase{"ArgumentWithEscape",
                                {"--simulate", "send", "Dwz",
                                 "\x1b"
                                 "u",
                                 "1"}},
                      UsageCase{"UnknownLanguage", {"--simulate", "--lang", "fr", "info"}},
                      UsageCase{"UnknownOption", {"--simulate", "--colour", "info"}},
                      UsageCase{"NoCommand", {"--simulate"}},
                      UsageCase{"ScenarioWithoutSimulate", {"--scenario", "/nonexistent.json", "info"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the exit status alone; the wording of the reader's messages is covered by the start
// checks test.
TEST_F(CliTest, BadScenarioFileIsUsageError) {
    std::string file = box.File("bad.json");
    test::WriteFile(file, R"({"ribbon": {"remaining": "many"}})");
    ProcessResult r = box.Run({"--simulate", "--scenario", file, "info"});
    EXPECT_EQ(r.exitCode, kExitUsage) << Describe(r);
}

// The parameter is the command line itself. googletest can print a vector of strings, so no
// PrintTo is needed.
class CliNotConnectedTest : public CliTest, public ::testing::WithParamInterface<std::vector<std::string>> {};

// No printer in an empty fake sysfs tree.
TEST_P(CliNotConnectedTest, ExitsWithThree) {
    std::vector<std::string> args = {"--lang", "en", "--log-dir", box.Logs()};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    ProcessResult r = box.Run(args);
    EXPECT_EQ(r.exitCode, kExitNotConnected) << Describe(r);
    // The message is accepted on either stream, since what is checked is that the user gets to see
    // it.
    EXPECT_NE((r.out + r.err).find("Printer is not connected!"), std::string::npos) << Describe(r);
}

// Without a naming function the cases are numbered 0 to 3 in this order. A serial that matches no
// printer ends the same way as having no printer at all.
INSTANTIATE_TEST_SUITE_P(Commands, CliNotConnectedTest,
                         ::testing::Values(std::vector<std::string>{"info"}, std::vector<std::string>{"status"},
                                           std::vector<std::string>{"send", "Ddm"},
                                           std::vector<std::string>{"--serial", "NOSUCH", "info"}));

// A script that asked for JSON still gets an object to parse when there is no printer, not just
// the exit status.
TEST_F(CliTest, NotConnectedJson) {
    ProcessResult r = box.Run({"--lang", "en", "--json", "status"});
    EXPECT_EQ(r.exitCode, kExitNotConnected) << Describe(r);
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 1167);
    EXPECT_EQ(j.at("result_text"), "Printer is not connected!");
}

// Finding no printer is a valid answer for list, so it exits with 0 where info, status and send
// exit with 3. In JSON it is an empty array, so callers can loop over it unchanged.
TEST_F(CliTest, ListOnAnEmptyTreeFindsNothing) {
    ProcessResult r = box.Run({"list"});
    EXPECT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_EQ(r.out, "No printer found.\n");
    r = box.Run({"--json", "list"});
    EXPECT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_EQ(Parse(r), json::array());
}

// A sysfs look-alike with usblp interfaces: <root>/sys/class/usbmisc/lpN/device points at
// the interface, whose parent folder is the USB device with its attributes.
void AddFakePrinter(const fs::path& root, int lp, uint16_t vid, uint16_t pid, const std::string& serial, bool node) {
    // lp0 becomes device 1-1 with interface 1-1:1.0, so each lp number gets a folder of its own.
    // Use a number once per tree: create_symlink throws if the link is already there.
    std::string bus = "1-" + std::to_string(lp + 1);
    fs::path device = root / "sys/devices/pci0000:00/usb1" / bus;
    fs::path iface = device / (bus + ":1.0");
    fs::create_directories(iface);
    // Four lower-case hex digits and a line end, the form in which Linux sysfs gives these
    // attributes.
    test::WriteFile((device / "idVendor").string(), Format("%04x\n", vid));
    test::WriteFile((device / "idProduct").string(), Format("%04x\n", pid));
    test::WriteFile((device / "serial").string(), serial + "\n");
    // 07 is the USB interface class for printers.
    test::WriteFile((iface / "bInterfaceClass").string(), "07\n");
    fs::path cls = root / "sys/class/usbmisc" / ("lp" + std::to_string(lp));
    fs::create_directories(cls);
    fs::create_symlink(iface, cls / "device");
    fs::create_directories(root / "dev/usb");
    // Without the node the printer can still be found through sysfs but not opened; list then
    // shows it as not active.
    if (node) test::WriteFile((root / "dev/usb" / ("lp" + std::to_string(lp))).string(), "");
}

TEST_F(CliTest, ListShowsTheVendorsPrintersOfAFakeTree) {
    fs::path root = box.File("tree");
    // The low 16 bits of usbId are the product ID.
    uint16_t g250 = static_cast<uint16_t>(GetModelRecord(model::kG250).usbId & 0xFFFF);
    AddFakePrinter(root, 0, 0xE4A7, g250, "A1", true);
    AddFakePrinter(root, 1, 0x1234, 0x0001, "OTHER", true);    // another maker's printer
    AddFakePrinter(root, 2, 0xE4A7, 0x7777, "B2", false);      // unlisted product, no device node
    AddFakePrinter(root, 3, 0xE4A7, g250, "C3\x1b[2J", true);  // a serial with an escape in it
    // The two roots point at the sys and dev folders inside the tree, not at the tree itself.
    test::EnvOverrides env = {{"HALVEX_SYSFS_ROOT", (root / "sys").string()},
                              {"HALVEX_DEV_ROOT", (root / "dev").string()}};

    ProcessResult r = box.Run({"--json", "list"}, env);
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    json j = Parse(r);
    // lp1 is dropped for its vendor ID, so j[0], j[1] and j[2] are lp0, lp2 and lp3.
    ASSERT_EQ(j.size(), 3u) << r.out;
    EXPECT_EQ(j[0]["instance"], 1);
    EXPECT_EQ(j[0]["path"], (root / "dev/usb/lp0").string());
    EXPECT_EQ(j[0]["vid"], "E4A7");
    // Upper case here, although the attribute file holds lower-case digits.
    EXPECT_EQ(j[0]["pid"], Format("%04X", g250));
    EXPECT_EQ(j[0]["model"], model::kG250);
    EXPECT_EQ(j[0]["name"], "Halvex G250");
    EXPECT_EQ(j[0]["serial"], "A1");
    EXPECT_EQ(j[0]["active"], true);
    EXPECT_EQ(j[1]["serial"], "B2");
    // JSON gives the serial unchanged once parsed; the text output further down shows the escape
    // as <1B>.
    EXPECT_EQ(j[2]["serial"], "C3\x1b[2J");
    EXPECT_EQ(j[1]["pid"], "7777");
    EXPECT_EQ(j[1]["model"], -1);
    EXPECT_EQ(j[1]["name"], "(unlisted)");
    EXPECT_EQ(j[1]["active"], false);

    r = box.Run({"list"}, env);
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    EXPECT_NE(r.out.find(Format("1  %s  E4A7:%04X  model 17 Halvex G250  serial A1  active\n",
                                (root / "dev/usb/lp0").c_str(), g250)),
              std::string::npos)
        << r.out;
    // A serial from the device never sends the terminal anything.
    EXPECT_NE(r.out.find(Format("model 17 Halvex G250  serial C3<1B>[2J  active\n")), std::string::npos) << r.out;
    // Covers the whole output, not just the serial column.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// A device named on the command line: list has no serial for it (its instance ID is made from
// the path), and the not-connected message names the path, in text and JSON.
TEST_F(CliTest, DevicePathIsNamedWhenNoPrinterAnswersThere) {
    // Never created, so nothing can answer at this path. list still gives one entry and succeeds.
    const std::string device = box.File("lp9");
    ProcessResult r = box.Run({"--lang", "en", "--device", device, "--json", "list"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    json j = Parse(r);
    ASSERT_EQ(j.size(), 1u);
    EXPECT_TRUE(j[0]["serial"].is_null());

    r = box.Run({"--lang", "en", "--log-dir", box.Logs(), "--device", device, "info"});
    EXPECT_EQ(r.exitCode, kExitNotConnected) << Describe(r);
    // Compared whole: info puts "Error: " in front, status below does not.
    EXPECT_EQ(r.err, "Error: Printer is not connected! (" + device + ")\n");
    r = box.Run({"--lang", "en", "--log-dir", box.Logs(), "--device", device, "status"});  // no box: the report's line
    EXPECT_EQ(r.exitCode, kExitNotConnected) << Describe(r);
    EXPECT_EQ(r.err, "Printer is not connected! (" + device + ")\n");
    r = box.Run({"--lang", "en", "--log-dir", box.Logs(), "--device", device, "--json", "status"});
    j = Parse(r);
    // In JSON the path has its own field and result_text stays free of it, so scripts can compare
    // the text.
    EXPECT_EQ(j.at("device"), device);
    EXPECT_EQ(j.at("result_text"), "Printer is not connected!");
    // Without --device nothing is added.
    r = box.Run({"--lang", "en", "--log-dir", box.Logs(), "status"});
    EXPECT_EQ(r.err, "Printer is not connected!\n");
}

// A printer's text can hold line ends: in text output they are written as the logs write
// them, so no printer text starts a line of its own; JSON keeps the text as it came.
TEST_F(CliTest, PrinterTextsCannotForgeALine) {
    // In a raw string these are JSON escapes. The scenario reader turns them into a real carriage
    // return, line feed and escape, which the simulated printer then reports as its firmware
    // version.
    const std::string forged = R"({"identity": {"firmware": "V1\r\nResult: 0 forged\u001b[2J"}})";
    ProcessResult r = Simulated("Q56", forged, {"info"});
    ASSERT_EQ(r.exitCode, kExitOk) << Describe(r);
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("Result: 0 forged", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Firmware version: V1<0D><0A>Result: 0 forged<1B>[2J\n"), std::string::npos) << r.out;
    // getline splits at line feeds only, so a bare carriage return would slip past the loop above.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    r = Simulated("Q56", forged, {"--json", "info"});
    const json info = Parse(r);
    bool found = false;
    // Here the compiler makes the control bytes, so the parsed value is compared with the real
    // characters.
    for (const json& row : info.at("rows")) found = found || row.at("value") == "V1\r\nResult: 0 forged\x1b[2J";
    EXPECT_TRUE(found) << r.out;
    // A reply's text the same way.
    r = Simulated("Q56", R"({"faults": [{"type": "reply", "mnemonic": "Dwz", "text": "7\nResult: 0 forged"}]})",
                  {"send", "Dwz", "u", "1"});
    // The same rule on the path of send: the line feed in the reply is shown as <0A>, and the
    // forged result stays inside the Text line.
    EXPECT_NE(r.out.find("Text: 7<0A>Result: 0 forged\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace halvex
