// halvex-fix module against the simulated printer on a virtual clock: sensor texts, motor and
// position commands, the ADF test with answers on standard input and Ctrl-C as Stop, and the
// bad input that is refused before anything is sent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "support/cli_fixture.h"

namespace halvex {
namespace {

using json = nlohmann::json;
using test::ProcessResult;

using CliModuleTest = test::CliFixture;

// The expected text is built from the values of the same reply, so this part checks the layout "a,
// b, c, (d, e)" and not the levels themselves. Fixed levels are checked by the text runs at the
// end.
TEST_F(CliModuleTest, SensorsPrintTheTextAsThePageShowsIt) {
    ProcessResult r = Run("Q56", {"module", "sensors", "ribbon"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 0);
    ASSERT_EQ(j.at("values").size(), 5u);
    std::vector<int> v = j.at("values").get<std::vector<int>>();
    std::string expected = std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", (" +
                           std::to_string(v[3]) + ", " + std::to_string(v[4]) + ")";
    EXPECT_EQ(j.at("text"), expected);
    EXPECT_EQ(j.at("messages"), json::array());
    // Counted before the loop below, which reads a ribbon group again.
    EXPECT_EQ(box.CountSent("Ksd;0;k"), 1u);
    EXPECT_EQ(box.CountSent("Ksd;0;g"), 1u);

    // Without --json the text alone.
    for (const auto& [model, group, text] :
         {std::tuple{"Q56", "cam", "255, 0\n"}, std::tuple{"G250", "ribbon", "176, 224, 142, (64, 64)\n"}}) {
        r = Run(Args(model, {"module", "sensors", group}, false));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The whole output is compared: a successful read prints neither a result line nor labels,
        // unlike the failed read in the next test.
        EXPECT_EQ(r.out, text);
    }
}

TEST_F(CliModuleTest, AFailedSensorReadPrintsItsResultAndTheZeroItShows) {
    // The fault is tied to one mnemonic and argument and makes the printer answer with an error
    // word. The two raw strings join into a single JSON text.
    const std::string refused = R"({"model": "Q56", "faults": [{"type": "errorWord", "mnemonic": "Dg", "arg": "12",)"
                                R"( "word": "PARA ERR"}]})";
    ProcessResult r = RunWithAnswers(ScenarioArgs(refused, {"module", "sensors", "adf"}, false), "");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // 65698 is 0x100A2. After a failure the result line comes first, then the labelled text and
    // values, both showing 0.
    EXPECT_EQ(r.out, "Result: 65698 The firmware command parameter is wrong.\ntext: 0\nvalues: 0\n");

    r = RunWithAnswers(ScenarioArgs(refused, {"module", "sensors", "adf"}), "");
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 65698);
    EXPECT_EQ(j.at("text"), "0");
    // The failed read gives a list holding one zero, not an empty list.
    EXPECT_EQ(j.at("values"), json::array({0}));
}

TEST_F(CliModuleTest, MotorAndPositionSubcommandsSendTheirButtonsCommand) {
    struct Case {
        std::vector<std::string> command;
        const char* frame;
    };
    // The position commands carry their number into the frame, as cam 8 gives "Mtd;8"; adf takes
    // no number and sends "Mjd;1".
    const Case cases[] = {
        {{"module", "motor", "supply", "stop"}, "Mss;t"}, {{"module", "motor", "adf", "forward"}, "Mj;z"},
        {{"module", "motor", "feeder", "back"}, "Mff;f"}, {{"module", "motor", "take", "back"}, "Mts;f"},
        {{"module", "position", "cam", "8"}, "Mtd;8"},    {{"module", "position", "flipper", "6"}, "Mfd;6"},
        {{"module", "position", "adf"}, "Mjd;1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ProcessResult r = Run("G250", c.command);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        json j = Parse(r);
        EXPECT_EQ(j.at("result"), 0);
        EXPECT_EQ(j.at("result_text"), "");
        EXPECT_EQ(j.at("messages"), json::array());
        // Every frame in the table is different, so the other cases cannot disturb a count of one.
        EXPECT_EQ(box.CountSent(c.frame), 1u);
    }
}

// The numbers lie just outside the accepted ranges: cam 1 to 8, flipper 1 to 6, count 1 to 1000.
// The rest are a missing or surplus position, unknown words, a count that is no number, and module
// without a subcommand.
TEST_F(CliModuleTest, BadInputIsAUsageErrorAndSendsNothing) {
    const std::vector<std::vector<std::string>> commands = {
        {"module", "position", "cam", "9"},
        {"module", "position", "cam", "0"},
        {"module", "position", "flipper", "7"},
        {"module", "position", "cam"},
        {"module", "position", "adf", "2"},
        {"module", "motor", "take", "sideways"},
        {"module", "sensors", "feeder"},
        {"module", "adf-test", "--count", "0"},
        {"module", "adf-test", "--count", "1001"},
        {"module", "adf-test", "--count", "many"},
        {"module"},
    };
    for (const auto& command : commands) {
        ProcessResult r = Run("G250", command);
        EXPECT_EQ(r.exitCode, 2) << command.back() << r.out << r.err;
    }
    // Checked once after the loop, so it covers all the refused commands together.
    EXPECT_TRUE(box.FramesSent().empty());
}

// Help runs without --simulate and must still exit 0. The rows are exact wording, so a change to
// the help text has to be made here too.
TEST_F(CliModuleTest, HelpNamesTheWordsAndPositionsOfThePagesButtons) {
    const std::pair<const char*, const char*> cases[] = {
        {"sensors", "adf, cam, ribbon or flipper"},
        {"motor", "adf, take, supply or feeder"},
        {"motor", "back, stop or forward"},
        {"position", "Drive the cam (1 to 8), the flipper (1 to 6) or the ADF (initial position) to a position"},
        {"position", "cam, flipper or adf"},
        {"adf-test", "Number of cards, 1 to 1000 (default 5)"},
    };
    for (const auto& [subcommand, text] : cases) {
        ProcessResult r = box.Run({"module", subcommand, "--help"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find(text), std::string::npos) << subcommand << ": " << r.out;
    }
}

TEST_F(CliModuleTest, WithoutAPrinterTheCommandsSayNotConnected) {
    const json notConnected = {{"caption", "Error"}, {"text", "Printer is not connected!"}};
    for (std::vector<std::string> command : {std::vector<std::string>{"module", "sensors", "adf"},
                                             {"module", "motor", "adf", "stop"},
                                             {"module", "position", "cam", "1"},
                                             {"module", "adf-test"}}) {
        SCOPED_TRACE(command[1]);
        // The place of --json matters: the text run below removes it by its index, 2.
        std::vector<std::string> args = {"--lang", "en", "--json"};  // no printer at all
        args.insert(args.end(), command.begin(), command.end());
        ProcessResult r = box.Run(args);
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        json j = Parse(r);
        EXPECT_EQ(j.at("result_text"), "Printer is not connected!");
        EXPECT_EQ(j.at("messages"), json::array({notConnected}));

        // As text: nothing on standard output, the box once on standard error.
        args.erase(args.begin() + 2);
        r = box.Run(args);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_EQ(r.out, "");
        const std::string shown = "Error: Printer is not connected!";
        EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
        // The first and the last occurrence are at the same place, so the message appears exactly
        // once.
        EXPECT_EQ(r.err.find(shown), r.err.rfind(shown)) << r.err;
    }
}

TEST_F(CliModuleTest, AdfTestFeedsEveryCardAndReportsEach) {
    ProcessResult r = RunWithAnswers(Args("G250", {"module", "adf-test", "--count", "3"}), "o\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 0);
    // Must stop the test on a mismatch: indexing a non-const JSON array past its end would add
    // null entries instead of failing.
    ASSERT_EQ(j.at("cards").size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(j.at("cards")[n - 1].at("card"), n);
        EXPECT_EQ(j.at("cards")[n - 1].at("result"), 0);
    }
    EXPECT_EQ(j.at("messages")[0].at("text"), "Put in 3 cards for ADF test.");
    EXPECT_EQ(j.at("stopped"), false);
    // One feed frame for each card.
    EXPECT_EQ(box.CountSent("DKjc;2;1"), 3u);
}

TEST_F(CliModuleTest, AdfTestPrintsEachCardsLineAndTheDefaultCountIsFive) {
    ProcessResult r = RunWithAnswers(Args("G250", {"module", "adf-test"}, false), "ok\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("ADF test (1) => O\nADF test (2) => O\nADF test (3) => O\nADF test (4) => O\n"
                         "ADF test (5) => O\n"),
              std::string::npos)
        << r.out;
    // The count of cards that passed, then the result.
    const std::string tail = "ADF test (5) => O\n5 of 5 cards passed\nResult: 0\n";
    // The min keeps the subtraction from wrapping. The tail has 48 characters; with only 30 in the
    // output the start is 30 - 30 = 0 and the comparison fails with a readable difference, where
    // 30 - 48 would wrap and make substr throw.
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail) << r.out;
    EXPECT_NE(r.err.find("Put in 5 cards for ADF test."), std::string::npos);
    EXPECT_EQ(box.CountSent("DKjc;2;1"), 5u);
}

// The jam strikes the second card once: when that card is fed again it passes, which the retry and
// Ctrl-C tests depend on.
const std::string kJamOnCard2 = R"({"model": "G250", "faults": [{"type": "cardJam", "card": 2}]})";

// The single answer goes to the card prompt, so the Retry box meets the end of input and the test
// ends without card 3. 65552 is 0x10010, the value the JSON test below expects.
TEST_F(CliModuleTest, AdfTestThatFailsPrintsTheCardsThatPassedAndTheFailure) {
    ProcessResult r = RunWithAnswers(ScenarioArgs(kJamOnCard2, {"module", "adf-test", "--count", "3"}, false), "o\n");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.out,
              "ADF test (1) => O\nADF test (2) => X (Card jam (10)) \n1 of 3 cards passed\n"
              "Result: 65552 Card jam (10)\n");
}

// The first answer confirms the card prompt and the second picks Retry. The list still holds three
// cards, so the jammed attempt leaves no entry of its own beside the retried one. "Rjx;c" goes out
// on the retry; the cancelled run below sends none.
TEST_F(CliModuleTest, AdfTestJamRetriedFromStandardInput) {
    const std::string& jam = kJamOnCard2;
    ProcessResult r = RunWithAnswers(ScenarioArgs(jam, {"module", "adf-test", "--count", "3"}), "o\nr\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    json j = Parse(r);
    EXPECT_EQ(j.at("cards").size(), 3u);
    EXPECT_EQ(j.at("messages")[1].at("text"), "Card jam (10)");
    EXPECT_EQ(box.CountSent("Rjx;c"), 1u);
}

TEST_F(CliModuleTest, AdfTestEndOfInputAtTheRetryBoxCancels) {
    ProcessResult r = RunWithAnswers(ScenarioArgs(kJamOnCard2, {"module", "adf-test", "--count", "3"}), "o\n");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 0x10010);
    // Card 1 passed and card 2 jammed; the jammed card is kept in the list with its error text,
    // and card 3 has no entry.
    ASSERT_EQ(j.at("cards").size(), 2u);
    EXPECT_EQ(j.at("cards")[1].at("text"), "Card jam (10)");
    EXPECT_EQ(box.CountSent("Rjx;c"), 0u);
}

TEST_F(CliModuleTest, CtrlCStopsTheAdfTestAfterTheCurrentCard) {
    // Card 2 jams; while the Retry box waits for its answer the technician presses Ctrl-C,
    // then answers Retry: card 2 is fed again and the test stops before card 3.
    std::vector<std::string> args = ScenarioArgs(kJamOnCard2, {"module", "adf-test", "--count", "3"});
    std::string fifo = box.File("answers.fifo");
    // A FIFO lets the test hold back the second answer until the signal has been sent, which input
    // prepared in a file could not do.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string out = box.File("out.txt"), err = box.File("err.txt");
    // The program is spawned directly here, so the test sets the environment itself, including the
    // virtual clock.
    test::EnvOverrides env = {{"XDG_STATE_HOME", box.State()},
                              {"HALVEX_SYSFS_ROOT", box.EmptyRoot()},
                              {"HALVEX_DEV_ROOT", box.EmptyRoot()},
                              {"HALVEX_LOG_DIR", ""},
                              {"HALVEX_SIM_VIRTUAL_CLOCK", "1"}};
    // Opened for writing before the program starts, so its open for reading does not wait.
    int answers = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    // Because of O_CLOEXEC the child does not inherit this descriptor, so closing it here can end
    // the child's input.
    ASSERT_GE(answers, 0);
    pid_t pid = test::Spawn(HALVEX_FIX_PATH, args, env, out, err, fifo);
    ASSERT_GT(pid, 0);
    // Can be written before the prompt appears, because the FIFO holds the bytes until they are
    // read.
    ASSERT_EQ(::write(answers, "o\n", 2), 2);
    // Waits (at most ten seconds) until the jam's box asks.
    bool asked = false;
    // Standard error goes to a file, so it is read again every 10 ms; 1000 rounds make the ten
    // seconds.
    for (int i = 0; i < 1000 && !asked; ++i) {
        asked = test::ReadFile(err).find("Card jam (10)") != std::string::npos;
        if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Does not end the test on failure, so the child still gets its signal and answer and is
    // waited for.
    EXPECT_TRUE(asked) << test::ReadFile(err);
    ::kill(pid, SIGINT);
    // Must come after the signal: with Retry answered first, the program could go on to card 3
    // before it learns of the stop.
    ASSERT_EQ(::write(answers, "r\n", 2), 2);
    ::close(answers);
    int status = 0;
    // A signal arriving in this process can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_EQ(test::ExitCodeOf(status), 1);
    // With exceptions turned off, bad JSON gives a discarded value, so the next check can show
    // both outputs.
    json j = json::parse(test::ReadFile(out), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << test::ReadFile(out) << test::ReadFile(err);
    EXPECT_EQ(j.at("stopped"), true);
    // Both cards passed in the end, yet the run reports 1223 and exits 1 because it was stopped
    // before its third card.
    EXPECT_EQ(j.at("passed"), 2);
    EXPECT_EQ(j.at("cards").size(), 2u);
    EXPECT_EQ(j.at("result"), 1223);
    EXPECT_EQ(box.CountSent("DKjc;2;1"), 3u);  // card 1, card 2 jammed, card 2 again
}

}  // namespace
}  // namespace halvex
