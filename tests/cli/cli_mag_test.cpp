// halvex-fix mag eject and mag batch against the simulated printer on a virtual clock: the
// card prompt answered from standard input, the lines of the cards as they come, the JSON
// summary, the argument checks, and Ctrl+C as the page's Stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "mag/track_rule_cases.h"
#include "platform/text.h"
#include "support/cli_fixture.h"

namespace halvex {
namespace {

using json = nlohmann::json;
using test::ArgList;
using test::ProcessResult;

class CliMagTest : public test::CliFixture {
protected:
    // halvex-fix on the simulated printer of model; input, when given, answers the boxes.
    ProcessResult Run(const std::string& model, const ArgList& command, std::optional<std::string> input = std::nullopt,
                      bool asJson = true) {
        const ArgList args = Args(model, command, asJson);
        return input ? RunWithAnswers(args, *input) : CliFixture::Run(args);
    }
};

TEST_F(CliMagTest, EjectMovesTheCardOut) {
    ProcessResult r = Run("Q56", {"mag", "eject"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(Parse(r).at("result"), 0);
    EXPECT_EQ(box.CountSent("DKd;1"), 1u);
}

TEST_F(CliMagTest, BatchOfCardsPassesWithItsFiguresAndLog) {
    ProcessResult r = Run("Q56", {"mag", "batch", "--count", "5", "--seed", "42"}, "o\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 0);
    EXPECT_EQ(j.at("verdict"), "PASS");
    EXPECT_EQ(j.at("w1"), 5);
    EXPECT_EQ(j.at("w2"), 0);
    EXPECT_EQ(j.at("ng"), 0);
    EXPECT_EQ(j.at("ok1"), 1.0);
    EXPECT_EQ(j.at("seed"), 42);
    ASSERT_EQ(j.at("cards").size(), 5u);
    EXPECT_EQ(j.at("cards").at(4), json({{"card", 5}, {"result", 0}, {"grade", "W1"}, {"marks", ""}}));
    EXPECT_EQ(j.at("messages").at(0).at("text"), "Please put 5 Hi-Co cards.");
    EXPECT_EQ(box.CountSent("Rxc"), 5u);
    EXPECT_EQ(box.CountSent("DKd;1"), 5u);
    const std::string log = test::ReadFile(j.at("service_log").get<std::string>());
    EXPECT_NE(log.find("[Hi-Co] {} () ++++++++++++++++++\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Test data seed: 42\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Result] PASS. Success rate = 100.0%\n"), std::string::npos) << log;
}

TEST_F(CliMagTest, BatchPrintsEachCardAsItGoes) {
    ProcessResult r = Run("Q56", {"mag", "batch", "--count", "3", "--seed", "9"}, "ok\n", false);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[Hi-Co] ++++++++++++++++++\nTest data seed: 9\n[01]  => O\n[02]  => O\n[03]  => O\n"
                         "Test magnetic stripe card => O [W1 = 3, W2 = 0, NG = 0] [OK1 = 100.0%, OK2 = 100.0%]\n"
                         "Verdict: PASS\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Seed: 9\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Notice: Please put 3 Hi-Co cards."), std::string::npos) << r.err;
}

// Low coercivity on the printer's high-coercivity cards: the stripe reads back with errors, the
// technician is asked Retry or Cancel, and the end of input cancels the test.
TEST_F(CliMagTest, BatchCardErrorCancelledAtTheEndOfInput) {
    ProcessResult r = Run("Q56", {"mag", "batch", "--lo", "--count", "3"}, "o\n", false);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("[Lo-Co] ++++++++++++++++++\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[01] => X (Track 1,2,3 data has errors.) \n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Test magnetic stripe card"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Verdict: FAIL\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Error: Track 1,2,3 data has errors."), std::string::npos) << r.err;
    EXPECT_EQ(box.CountSent("Rxc"), 1u);
}

TEST_F(CliMagTest, BatchPromptAtTheEndOfInputIsCancelled) {
    ProcessResult r = Run("Q56M", {"mag", "batch"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 1223);
    EXPECT_EQ(j.at("verdict"), "FAIL");
    EXPECT_EQ(j.at("messages").at(0).at("text"), "Please put one Hi-Co card.");
    EXPECT_EQ(box.CountSent("Rxc"), 0u);
}

TEST_F(CliMagTest, BatchArgumentsAreCheckedBeforeThePrinterIsOpened) {
    for (std::vector<std::string> args : {std::vector<std::string>{"mag", "batch", "--count", "0"},
                                          {"mag", "batch", "--count", "1001"},
                                          {"mag", "batch", "--count", "many"},
                                          {"mag", "batch", "--seed", "-1"},
                                          {"mag", "batch", "--hi", "--lo"}}) {
        ProcessResult r = Run("Q56", args, "o\n");
        EXPECT_EQ(r.exitCode, 2) << args.back() << r.out << r.err;
    }
    EXPECT_TRUE(box.FramesSent().empty());
}

TEST_F(CliMagTest, WithoutAPrinterEveryCommandSaysNotConnected) {
    const std::string answers = box.File("answers.txt");
    test::WriteFile(answers, "o\n");
    for (std::vector<std::string> command : {std::vector<std::string>{"mag", "batch"},
                                             {"mag", "encode", "--t1", "A"},
                                             {"mag", "read"},
                                             {"mag", "eject"}}) {
        std::vector<std::string> args = {"--log-dir", box.Logs(), "--json"};
        args.insert(args.end(), command.begin(), command.end());
        ProcessResult r = box.RunWithInput(args, answers);
        EXPECT_EQ(r.exitCode, 3) << command[1] << r.out << r.err;
        json j = Parse(r);
        EXPECT_EQ(j.at("result_text"), "Printer is not connected!") << command[1];
        EXPECT_EQ(j.at("messages"), json::parse(R"([{"caption": "Error", "text": "Printer is not connected!"}])"))
            << command[1];
        EXPECT_FALSE(j.contains("verdict")) << command[1];
    }
}

// The text output: the tracks read back as "n=text", never as JSON; a refusal of the page is
// a failure with the text of its box and no result line.
TEST_F(CliMagTest, EncodeTextOutputAndARefusal) {
    ProcessResult r = Run("Q56M", {"mag", "encode", "--t1", "HALVEX1", "--t2", "12345"}, std::nullopt, false);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Result: 0\ntracks: 1=HALVEX1, 2=12345\n");
    const size_t sent = box.FramesSent().size();

    r = Run("Q56M", {"mag", "encode", "--t1", ""}, std::nullopt, false);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Error: Please input track 1 data."), std::string::npos) << r.err;
    r = Run("Q56M", {"mag", "encode", "--t1", ""});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 1223);
    EXPECT_EQ(j.at("result_text"), "Please input track 1 data.");
    EXPECT_FALSE(j.contains("tracks"));
    EXPECT_EQ(box.FramesSent().size(), sent);  // refused before the printer was opened
}

// Track data is checked by the rules of the window's track boxes before anything is sent: a
// refusal exits 2 with the message naming the track (its box on standard error, no result
// line); accepted data is encoded as the box would hold it (upper case).
TEST_F(CliMagTest, EncodeRefusesTrackDataItsBoxWouldNotTake) {
    for (const test::TrackRuleCase& c : test::TrackRuleCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> command = {"mag", "encode", "--t" + std::to_string(c.track),
                                                  WideToUtf8(c.input)};
        const size_t sent = box.FramesSent().size();
        ProcessResult r = Run("Q56M", command);
        json j = Parse(r);
        if (c.message.empty()) {
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_EQ(j.at("tracks").at(std::to_string(c.track)), WideToUtf8(c.accepted));
            continue;
        }
        const std::string message = WideToUtf8(c.message);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_EQ(j.at("result"), 87);
        EXPECT_EQ(j.at("result_text"), message);
        EXPECT_EQ(j.at("messages"), json::array({{{"caption", "Error"}, {"text", message}}}));
        EXPECT_EQ(box.FramesSent().size(), sent);  // nothing sent: the printer was never opened

        r = Run("Q56M", command, std::nullopt, false);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // A box goes out in the console's own encoding: a letter beyond ASCII as the locale has it.
        const bool ascii = std::all_of(message.begin(), message.end(), [](char ch) { return (ch & 0x80) == 0; });
        const std::string told = ascii ? message : message.substr(0, message.find('"'));
        EXPECT_NE(r.err.find("Error: " + told), std::string::npos) << r.err;
    }
}

// Reads from fd until text contains what, or the time is up.
bool ReadUntil(int fd, std::string& text, const std::string& what, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.find(what) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[512];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        text.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// Ctrl+C while the technician is asked about a jammed card: the card is retried, and the batch
// ends after it with the cards done so far.
TEST_F(CliMagTest, SigintStopsTheBatchAfterTheCurrentCard) {
    const std::string scenario = box.File("jam.json");
    test::WriteFile(scenario, R"({"model": 4, "faults": [{"type": "cardJam", "card": 3}]})");
    std::vector<std::string> args = {"--simulate", "--scenario", scenario, "--lang", "en",      "--log-dir",
                                     box.Logs(),   "--json",     "mag",    "batch",  "--count", "50"};
    int in[2], err[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    std::vector<std::string> argvText = {HALVEX_FIX_PATH};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText = test::ChildEnvironment({{"XDG_STATE_HOME", box.State()},
                                                               {"HALVEX_SYSFS_ROOT", box.EmptyRoot()},
                                                               {"HALVEX_DEV_ROOT", box.EmptyRoot()},
                                                               {"HALVEX_SIM_VIRTUAL_CLOCK", "1"},
                                                               {"HALVEX_LOG_DIR", ""}});
    std::vector<char*> argv = test::Pointers(argvText);
    std::vector<char*> envp = test::Pointers(envText);
    const std::string outFile = box.File("stdout.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, HALVEX_FIX_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(err[1]);

    std::string errText;
    ASSERT_EQ(::write(in[1], "o\n", 2), 2);
    const bool asked = ReadUntil(err[0], errText, "[r]etry/[c]ancel? ", 20000);
    if (asked) {
        ::kill(pid, SIGINT);
        ReadUntil(err[0], errText, "Stopping after the current card", 5000);
    }
    ASSERT_EQ(::write(in[1], "r\n", 2), 2);
    ::close(in[1]);
    ReadUntil(err[0], errText, "\x01never", 20000);  // to the end of its output
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(asked) << errText;
    const std::string out = test::ReadFile(outFile);
    // A stopped batch did not run its course: it fails, with its verdict over the cards done.
    EXPECT_EQ(test::ExitCodeOf(status), 1) << out << errText;
    json j = json::parse(out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << out << errText;
    EXPECT_EQ(j.at("result"), 1223);
    EXPECT_EQ(j.at("stopped"), true);
    EXPECT_EQ(j.at("cards_counted"), 3);
    EXPECT_EQ(j.at("w1"), 3);
    EXPECT_EQ(j.at("cards").size(), 3u);
    EXPECT_EQ(j.at("verdict"), "PASS");
    EXPECT_EQ(j.at("messages").size(), 2u);  // the card prompt and the jam
}

}  // namespace
}  // namespace halvex
