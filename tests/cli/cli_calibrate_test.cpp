// halvex-fix calibrate against the simulated printer (and its simulated smart-card reader),
// on a virtual clock; what the printer received is read from the link log.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "pages/page_base.h"
#include "pages/tph_barcode.h"
#include "platform/text.h"
#include "support/cli_fixture.h"

namespace halvex {
namespace {

using json = nlohmann::json;
using test::ArgList;
using test::ProcessResult;

class CliCalibrateTest : public test::CliFixture {
protected:
    // halvex-fix calibrate COMMAND on a simulated printer described by scenario, with the answers
    // to its prompts on standard input when some are given.
    ProcessResult Run(const std::string& scenario, ArgList command, bool asJson = true,
                      const std::string& answers = "") {
        // The command is taken by value, so this insertion leaves the caller's list, often a test
        // parameter, as it was.
        command.insert(command.begin(), "calibrate");
        const ArgList args = ScenarioArgs(scenario, command, asJson);
        // The base class name is needed because this Run hides the inherited one. Without answers
        // a prompt finds the end of input and counts as cancelled.
        return answers.empty() ? CliFixture::Run(args) : RunWithAnswers(args, answers);
    }
    // The frames sent whose mnemonic is one of these, in order.
    std::vector<std::string> Frames(const std::vector<std::string>& mnemonics) const {
        std::vector<std::string> out;
        // The mnemonic is the text before the first semicolon, "Swz" in "Swz;u;1;3". A frame
        // without a semicolon is compared whole, as find then gives npos and substr takes
        // everything.
        for (const std::string& f : box.FramesSent())
            if (std::find(mnemonics.begin(), mnemonics.end(), f.substr(0, f.find(';'))) != mnemonics.end())
                out.push_back(f);
        return out;
    }
};

TEST_F(CliCalibrateTest, PositionApplyAddsTheChangesAndSaysApplyOk) {
    ProcessResult r = Run(R"({"model": "Q56", "calibration": {"userOffsets": [1, 2, 3, 0, 0]}})",
                          {"position", "apply", "--l", "2", "--t", "-3", "--s", "4"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 0);
    EXPECT_EQ(j.at("result_text"), "");
    EXPECT_EQ(j.at("messages"), json::parse(R"([{"caption": "Notice", "text": "Apply OK."}])"));
    // L moves offsets 1 and 2, T moves offset 2 and S moves offset 3: 1 + 2 = 3, 2 + 2 - 3 = 1 and
    // 3 + 4 = 7.
    EXPECT_EQ(Frames({"Swz"}), (std::vector<std::string>{"Swz;u;1;3", "Swz;u;2;1", "Swz;u;3;7"}));
    // The box also goes to standard error in JSON mode, which leaves standard output as pure JSON
    // for Parse.
    EXPECT_EQ(r.err, "Notice: Apply OK.\n");
}

// "apply" adds to the printer's offsets; a sum the stored byte cannot hold is refused before
// anything is written (exit 2, the range named), and all 0 sends nothing.
struct PositionCase {
    const char* name;
    const char* offsets;  // user offsets 1 to 5 of the scenario
    // Arguments that follow "position apply"; an amount not given counts as 0.
    std::vector<std::string> change;
    int exitCode;
    // Expected "Swz" frames in order; empty when the change is refused or there is nothing to
    // apply.
    std::vector<std::string> writes;
    const char* message;  // the one box
    const char* after;    // "offsets" in the JSON, "" when none
};

// GoogleTest finds this by argument lookup and names the case in its failure messages instead of
// dumping the bytes of the struct.
void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class CliPositionTest : public CliCalibrateTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(CliPositionTest, ApplyKeepsEveryOffsetInItsStoredRange) {
    const PositionCase& c = GetParam();
    std::vector<std::string> command = {"position", "apply"};
    command.insert(command.end(), c.change.begin(), c.change.end());
    // The offsets are spliced in as JSON text, so they have to be a complete array.
    ProcessResult r =
        Run(std::string(R"({"model": "Q56", "calibration": {"userOffsets": )") + c.offsets + "}}", command);
    EXPECT_EQ(r.exitCode, c.exitCode) << Describe(r);
    json j = Parse(r);
    EXPECT_EQ(Frames({"Swz"}), c.writes);
    ASSERT_EQ(j.at("messages").size(), 1u) << r.out;
    EXPECT_EQ(j.at("messages")[0].at("text"), c.message);
    // A refused change still reports offsets, namely the unchanged ones of the printer. The key is
    // missing when there was nothing to apply.
    if (*c.after) EXPECT_EQ(j.at("offsets"), json::parse(c.after));
    else EXPECT_FALSE(j.contains("offsets"));
}

// Offsets are stored as one byte and read as signed, so the scenario's 137 means -119 and 138
// means -118. That gives -119 - 10 = -129, just past the bottom, and -118 - 10 = -128, just
// inside. At the other edge 112 + 15 = 127 still fits. In the same case L 15 and T -15 cancel out
// on offset 2, which is written all the same, as 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliPositionTest,
    ::testing::Values(
        // The ninth --l 15 from 0: 120 + 15 would be kept as -121.
        PositionCase{"LPastTheTop",
                     "[120, 120, 0, 0, 0]",
                     {"--l", "15"},
                     2,
                     {},
                     "Offset 1 would become 135, outside its range -128 to 127. Nothing was written.",
                     "[120, 120, 0]"},
        // T and L both move offset 2.
        PositionCase{"TAndLTogether",
                     "[0, 120, 0, 0, 0]",
                     {"--l", "5", "--t", "5"},
                     2,
                     {},
                     "Offset 2 would become 130, outside its range -128 to 127. Nothing was written.",
                     "[0, 120, 0]"},
        PositionCase{"SPastTheBottom",
                     "[0, 0, 137, 0, 0]",
                     {"--s", "-10"},
                     2,
                     {},
                     "Offset 3 would become -129, outside its range -128 to 127. Nothing was written.",
                     "[0, 0, -119]"},
        PositionCase{"UpToTheEdges",
                     "[112, 0, 138, 0, 0]",
                     {"--l", "15", "--t", "-15", "--s", "-10"},
                     0,
                     {"Swz;u;1;127", "Swz;u;2;0", "Swz;u;3;-128"},
                     "Apply OK.",
                     "[127, 0, -128]"},
        PositionCase{
            "AllZeroSendsNothing", "[5, 6, 7, 0, 0]", {}, 0, {}, "L, T and S are all 0: nothing to apply.", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliCalibrateTest, PositionShowReadsTheOffsets) {
    ProcessResult r =
        Run(R"({"model": "Q56", "calibration": {"userOffsets": [5, 250, 3, 9, 9]}})", {"position", "show"}, false);
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // The stored 250 is read as a signed byte: 250 - 256 = -6.
    EXPECT_EQ(r.out, "Result: 0\noffsets: 5, -6, 3\n");
    // "Swz" is in the filter to prove that showing writes nothing. Offsets 4 and 5 belong to the
    // contact and contactless stations and are not asked for.
    EXPECT_EQ(Frames({"Dwz", "Swz"}), (std::vector<std::string>{"Dwz;u;1", "Dwz;u;2", "Dwz;u;3"}));
}

// A simulated printer's prompt answered Retry: the simulated technician did what it asked.
TEST_F(CliCalibrateTest, RetryAtAPromptOfTheSimulatedPrinterDoesWhatItAsked) {
    // The one answer serves one prompt. A prompt that came up again would meet the end of input
    // and end the command with exit code 1.
    ProcessResult r = Run(R"({"model": "Q56"})", {"ribbon-led"}, true, "r\n");
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json j = Parse(r);
    EXPECT_EQ(j.at("messages"), json::parse(R"([{"caption": "Error", "text": "Please take off ribbon!"}])"));
    EXPECT_EQ(j.at("values"), json::parse("[198, 203]"));
    // The cover closed, before the calibration of a retransfer printer.
    r = Run(R"({"model": "G250", "status": {"coverOpen": true}})", {"ribbon-led"}, true, "r\n");
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // A retransfer printer is asked for the door alone; the request to take off the ribbon does
    // not come up for it.
    EXPECT_EQ(Parse(r).at("messages"), json::parse(R"([{"caption": "Error", "text": "Please close door!"}])"));
    // A card put in, for the test chart.
    r = Run(R"({"model": "Q56", "cards": {"hopper": 0}})", {"chart"}, true, "r\n");
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(Parse(r).at("messages"),
              json::parse(R"([{"caption": "Error", "text": "Please put in one white card!"}])"));
    // Panel data went out, so the chart was printed after the retry and not just the prompt
    // dismissed.
    EXPECT_FALSE(Frames({"Xzl"}).empty());
}

TEST_F(CliCalibrateTest, PositionResetZeroesTheUserOffsets) {
    ProcessResult r = Run(R"({"model": "Q56"})", {"position", "reset"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // The contact and contactless offsets, numbers 4 and 5, are not part of the position and must
    // stay as they are.
    EXPECT_EQ(Frames({"Swz"}), (std::vector<std::string>{"Swz;u;1;0", "Swz;u;2;0", "Swz;u;3;0"}));
}

TEST_F(CliCalibrateTest, ContactCalibrationReportsTheAnswersAndTheCentre) {
    // The chip answers at station offsets -10 to 4; the factory offset is 4.
    ProcessResult r =
        Run(R"({"model": "Q56", "calibration": {"factoryOffsets": [0, 0, 0, 4, 0]}})", {"contact", "--card", "cpu"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json j = Parse(r);
    // The station is tried in steps of 5. The next step after 0 would be 5, which lies past the
    // last answering offset of 4.
    EXPECT_EQ(j.at("answers"), json::parse("[-10, -5, 0]"));
    // The centre is midway between the first and the last answer: (-10 + 0) / 2 = -5.
    EXPECT_EQ(j.at("centre"), -5);
    EXPECT_EQ(j.at("messages"), json::parse(R"([{"caption": "Notice", "text": "Calibrate OK."}])"));
    const std::vector<std::string> writes = Frames({"Swz"});
    // Guards the end() - 2 below. Frames before the last two are not compared; what counts is the
    // final state left in the printer.
    ASSERT_GE(writes.size(), 2u);
    // The centre is added to the factory offset, 4 - 5 = -1, and the user offset goes back to 0 so
    // that it does not shift the station a second time.
    EXPECT_EQ(std::vector<std::string>(writes.end() - 2, writes.end()),
              (std::vector<std::string>{"Swz;f;4;-1", "Swz;u;4;0"}));
}

TEST_F(CliCalibrateTest, ContactCalibrationWithoutAnswerFails) {
    // The scenario holds a 4428 chip while the command looks for a 4442, so no station offset can
    // give an answer.
    ProcessResult r = Run(R"({"model": "Q56", "cards": {"chip": "4428"}})", {"contact", "--card", "4442"}, false);
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    EXPECT_NE(r.out.find("dc_Check_4442() return = -16 => O"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Result: 31 Calibrate fail."), std::string::npos) << r.out;
    // An empty list still prints its name and the separator, so the line ends in a space.
    EXPECT_NE(r.out.find("Result: 31 Calibrate fail.\nanswers: \n"), std::string::npos) << r.out;  // none
    EXPECT_NE(r.err.find("Error: Calibrate fail."), std::string::npos) << r.err;
}

TEST_F(CliCalibrateTest, ContactOffsetReadsTheExtendedValue) {
    ProcessResult r = Run(R"({"model": "Q56", "calibration": {"optionWord": "0x81", "userOffsets": [0, 0, 0, 73, 0]}})",
                          {"contact-offset"}, false);
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // With bit 0x80 set in the option word, a positive stored value stands for 127 more: 73 + 127
    // = 200. This is how the offset gets past what a signed byte can hold.
    EXPECT_EQ(r.out, "Result: 0\nvalue: 200\n");
    // Reading must leave both the option word and the offset alone.
    EXPECT_TRUE(Frames({"Swz", "Ssd"}).empty());
}

TEST_F(CliCalibrateTest, ContactOffsetIsWrittenInTheExtendedRange) {
    ProcessResult r = Run(R"({"model": "Q56", "calibration": {"optionWord": 1}})", {"contact-offset", "-200"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(Parse(r).at("value"), -200);
    // Bit 0x80 joins the option word, 1 + 128 = 129, and the other bits are kept. It goes out
    // before the offset, whose stored value depends on it: on the negative side 128 is taken off,
    // so -200 is kept as -72.
    EXPECT_EQ(Frames({"Ssd", "Swz"}), (std::vector<std::string>{"Ssd;129", "Swz;u;4;-72"}));
}

TEST_F(CliCalibrateTest, ContactlessOffsetIsWritten) {
    ProcessResult r = Run(R"({"model": "Q56"})", {"contactless-offset", "-20"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // -20 fits a signed byte as it is, so no "Ssd" frame is expected: the option word stays
    // untouched.
    EXPECT_EQ(Frames({"Ssd", "Swz"}), (std::vector<std::string>{"Swz;u;5;-20"}));
}

TEST_F(CliCalibrateTest, VoltageDownReportsTheDacAndTheVoltage) {
    ProcessResult r = Run(R"({"model": "Q56", "calibration": {"dac": 100}})", {"voltage", "down"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json j = Parse(r);
    // Voltage and DAC run in opposite directions: one step down raises the DAC by 3, from 100 to
    // 103.
    EXPECT_EQ(j.at("dac"), 103);
    const std::string voltage = j.at("voltage");
    // back() on an empty string is undefined, hence the assertion before it.
    ASSERT_FALSE(voltage.empty());
    EXPECT_EQ(voltage.back(), 'v');
    // Counted from the point to the end: in "21.078v" the point is at index 2 of 7 characters,
    // which leaves 5.
    EXPECT_EQ(voltage.size() - voltage.find('.'), 5u);  // three decimals and the v
    EXPECT_EQ(Frames({"Tda"}), std::vector<std::string>{"Tda;7;103"});
}

TEST_F(CliCalibrateTest, RibbonMotorsReadShowsTheValuesText) {
    ProcessResult r = Run(R"({"model": "Q56"})", {"ribbon-motors", "read"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(Parse(r).at("text"), "Take: 410, 380, (95), 20.50\r\nSupply: 395, 360, (90), 19.75");

    r = Run(R"({"model": "Q56"})", {"ribbon-motors", "fine", "--take", "-30", "--supply", "5"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // The sign travels as a field of its own, 0 for minus and 1 for plus, followed by the amount:
    // -30 becomes "0;30" and 5 becomes "1;5".
    EXPECT_EQ(Frames({"Sss"}), (std::vector<std::string>{"Sss;t;0;30", "Sss;s;1;5"}));
}

TEST_F(CliCalibrateTest, RibbonLedOnARetransferPrinterGivesTheValues) {
    ProcessResult r = Run(R"({"model": "G250"})", {"ribbon-led"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json j = Parse(r);
    EXPECT_EQ(j.at("values"), json::parse("[198, 203]"));
    // No prompt comes up, which is why this run needs no answers, unlike the Q56, which first
    // wants its ribbon taken off.
    EXPECT_EQ(j.at("messages"), json::array());
}

TEST_F(CliCalibrateTest, PromptAtTheEndOfInputIsCancelled) {
    // The ribbon must come off first; standard input has nothing to answer with.
    ProcessResult r = Run(R"({"model": "Q56"})", {"ribbon-led"});
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    json j = Parse(r);
    // A cancelled prompt is a failed command, with exit code 1 and this result, and not a usage
    // error with exit code 2.
    EXPECT_EQ(j.at("result"), 1223);
    EXPECT_EQ(j.at("messages"), json::parse(R"([{"caption": "Error", "text": "Please take off ribbon!"}])"));
    // The prompt stands before the calibration, so giving up there must leave the printer without
    // any of these frames.
    EXPECT_TRUE(Frames({"Ts", "Ksd"}).empty());
}

TEST_F(CliCalibrateTest, ChartPrintsOnAReadyPrinter) {
    ProcessResult r = Run(R"({"model": "Q56"})", {"chart"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // With a card in the hopper there is nothing to ask for, and a successful chart shows no box
    // of its own.
    EXPECT_EQ(Parse(r).at("messages"), json::array());
    EXPECT_FALSE(Frames({"Xzl"}).empty());
}

TEST_F(CliCalibrateTest, HeadRenewStoresTheCode) {
    ProcessResult r = Run(R"({"model": "Q56"})", {"head-renew", "12-34567/3000"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json j = Parse(r);
    EXPECT_EQ(j.at("messages"), json::parse(R"([{"caption": "Notice", "text": "Apply new print head OK."}])"));
    EXPECT_FALSE(Frames({"Xxl"}).empty());
    // The slash before the resistance is typed by the user but stored as a dash: "12-34567/3000"
    // becomes "12-34567-3000".
    EXPECT_EQ(Frames({"Xxl"}).front(), "Xxl;t;12-34567-3000");
}

struct CalibrateUsageCase {
    const char* name;
    std::vector<std::string> command;
    // A part is enough, since the wording around an option name is not what these cases are about.
    std::string message;  // part of standard error
};

void PrintTo(const CalibrateUsageCase& c, std::ostream* os) { *os << c.name; }

class CliCalibrateUsageTest : public CliCalibrateTest, public ::testing::WithParamInterface<CalibrateUsageCase> {};

TEST_P(CliCalibrateUsageTest, BadInputExitsWithTwoAndSendsNothing) {
    const CalibrateUsageCase& c = GetParam();
    ProcessResult r = Run(R"({"model": "Q56"})", c.command, false);
    EXPECT_EQ(r.exitCode, 2) << Describe(r);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Not even a status ask may have gone out: the input is checked before the printer is spoken
    // to.
    EXPECT_TRUE(box.FramesSent().empty());
}

// Several inputs lie one step past an accepted value: 16 against 15 for L, 201 against 200 for the
// contact offset, -21 against -20 for the contactless one. The "--" ends the options, so that -21
// is taken as the value and not as an option. The two barcode cases lack the resistance after the
// slash or give one, 1000, that is outside the range.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CliCalibrateUsageTest,
    ::testing::Values(CalibrateUsageCase{"LOutOfRange", {"position", "apply", "--l", "16"}, "--l"},
                      CalibrateUsageCase{"TakeNotAMultipleOfFive",
                                         {"ribbon-motors", "fine", "--take", "7", "--supply", "0"},
                                         "multiple of 5"},
                      CalibrateUsageCase{"SupplyMissing", {"ribbon-motors", "fine", "--take", "5"}, "--supply"},
                      CalibrateUsageCase{"ContactOffsetTooLarge", {"contact-offset", "201"}, "VALUE"},
                      CalibrateUsageCase{"ContactlessOffsetTooSmall", {"contactless-offset", "--", "-21"}, "VALUE"},
                      CalibrateUsageCase{"UnknownCard", {"contact", "--card", "5528"}, "--card"},
                      CalibrateUsageCase{"VoltageSideways", {"voltage", "sideways"}, "DIRECTION"},
                      CalibrateUsageCase{"NoSubcommand", {}, "subcommand is required"},
                      CalibrateUsageCase{
                          "BarcodeWithoutForm", {"head-renew", "12-34567"}, "Error: Please input correct TPH barcode."},
                      CalibrateUsageCase{"ResistanceOutOfRange",
                                         {"head-renew", "12-34567/1000"},
                                         ToNarrow(kTphResistanceOutOfRangeText)}),
    [](const auto& info) { return std::string(info.param.name); });

// Text output: the values as they read, never JSON-quoted, lists as "a, b".
struct CalibrateTextCase {
    const char* name;
    const char* scenario;
    std::vector<std::string> command;
    // The tail and not the whole output, because trace lines can stand before "Result:", as the
    // failed contact calibration shows.
    std::string tail;  // how standard output ends
};

void PrintTo(const CalibrateTextCase& c, std::ostream* os) { *os << c.name; }

class CliCalibrateTextTest : public CliCalibrateTest, public ::testing::WithParamInterface<CalibrateTextCase> {};

TEST_P(CliCalibrateTextTest, PrintsTheResultThenTheValues) {
    const CalibrateTextCase& c = GetParam();
    ProcessResult r = Run(c.scenario, c.command, false);
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // The sizes are unsigned, so without this check a shorter output would make the subtraction
    // below wrap and substr throw.
    ASSERT_GE(r.out.size(), c.tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - c.tail.size()), c.tail);
}

// These scenarios match those of the JSON tests above, so a difference points to the text output
// and not to the calibration. The motor text keeps its own "\r\n" between its two lines, while the
// output ends its lines with "\n". The contact case names no card and relies on the default.
INSTANTIATE_TEST_SUITE_P(
    Values, CliCalibrateTextTest,
    ::testing::Values(
        CalibrateTextCase{"RibbonLed", R"({"model": "G250"})", {"ribbon-led"}, "Result: 0\nvalues: 198, 203\n"},
        CalibrateTextCase{"Voltage",
                          R"({"model": "Q56", "calibration": {"dac": 100}})",
                          {"voltage", "down"},
                          "Result: 0\ndac: 103\nvoltage: 21.078v\n"},
        CalibrateTextCase{"MotorValues",
                          R"({"model": "Q56"})",
                          {"ribbon-motors", "read"},
                          "Result: 0\ntext: Take: 410, 380, (95), 20.50\r\nSupply: 395, 360, (90), 19.75\n"},
        CalibrateTextCase{"Contact",
                          R"({"model": "Q56", "calibration": {"factoryOffsets": [0, 0, 0, 4, 0]}})",
                          {"contact"},
                          "Result: 0\nanswers: -10, -5, 0\ncentre: -5\n"},
        CalibrateTextCase{"ContactlessOffset",
                          R"({"model": "Q56"})",
                          {"contactless-offset", "--", "-20"},
                          "Result: 0\nvalue: -20\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a printer standard output stays empty: the message is the box on standard error.
TEST_F(CliCalibrateTest, NotConnectedTextSaysSoOnStandardErrorOnly) {
    // The box is run directly, with no scenario and so no simulated printer. The language is fixed
    // because the message is compared word for word.
    ProcessResult r = box.Run({"--lang", "en", "calibrate", "voltage", "up"});
    // Exit code 3 sets a missing printer apart from a failed operation (1) and from refused input
    // (2).
    EXPECT_EQ(r.exitCode, 3) << Describe(r);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: Printer is not connected!\n");
}

TEST_F(CliCalibrateTest, NotConnectedExitsWithThree) {
    ProcessResult r = box.Run({"--lang", "en", "--json", "calibrate", "contact-offset"});
    EXPECT_EQ(r.exitCode, 3) << Describe(r);
    json j = Parse(r);
    // The failure text stands here as well as in the message box; after a success this field is
    // empty.
    EXPECT_EQ(j.at("result_text"), "Printer is not connected!");
    EXPECT_EQ(j.at("messages"), json::parse(R"([{"caption": "Error", "text": "Printer is not connected!"}])"));
}

}  // namespace
}  // namespace halvex
