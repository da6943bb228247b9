// halvex-fix settings against the printer simulator daemon, whose printer keeps its values
// from one run of the tool to the next: a round trip with the calibrate commands, the files a
// restore refuses with nothing sent, a write the printer refuses midway, and the question for a
// file of another printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_process.h"

namespace halvex {
namespace {

using nlohmann::json;
using test::ProcessResult;

// A command counts as a write only if its mnemonic is in this set; WritesSince drops all others. A
// new command that changes the printer has to be added here, or the checks that expect no writes
// would pass in spite of it.
const std::set<std::string> kWriteMnemonics = {"Swz", "Ssd", "Tda", "Xnvr", "Xxl"};

// Each test starts its own daemon and then calls Run several times. The runs are separate
// processes, so what one leaves for the next is in the daemon's printer, in the box's state folder
// or in the settings file.
class CliSettingsTest : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so without the simulator no test gets as
    // far as using the null daemon.
    void SetUp() override {
#ifndef HALVEX_PRINTER_SIM
        GTEST_SKIP() << "halvex-printer-sim is not built";
#endif
    }

    // Starts a daemon with options; ready, or the test has failed.
    void StartDaemon(std::vector<std::string> options) {
#ifdef HALVEX_PRINTER_SIM
        daemon = std::make_unique<test::SimDaemon>(HALVEX_PRINTER_SIM, box.File("sim"), options);
        ASSERT_TRUE(daemon->Ready()) << daemon->Stderr();
#else
        (void)options;
#endif
    }

    // Input becomes the tool's standard input by way of a file. It is rewritten for each run, so
    // an earlier answer is not read again, and an empty input is an immediate end of input. The
    // language is fixed because the tests compare English text. --json is not added here: a test
    // that wants it passes it in args.
    ProcessResult Run(std::vector<std::string> args, const std::string& input = {}) {
        std::vector<std::string> full = {"--lang", "en", "--log-dir", box.Logs()};
        full.insert(full.end(), args.begin(), args.end());
        const std::string answers = box.File("answers.txt");
        test::WriteFile(answers, input);
        return box.RunWithInput(full, answers, daemon->Environment());
    }
    // Parsing does not throw: output that is not JSON comes back as a discarded value, and the
    // failure recorded here shows the whole process result.
    static json Parse(const ProcessResult& r) {
        json j = json::parse(r.out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << test::Describe(r);
        return j;
    }
    // The commands the printer received that change what it keeps, from frame first on.
    std::vector<std::string> WritesSince(size_t first) {
        std::vector<std::string> writes;
        const std::vector<std::string> log = daemon->FrameLog(0);
        // first is a Frames() value taken before the run under test, which leaves out the writes
        // of earlier runs.
        for (size_t i = first; i < log.size(); ++i) {
            // A log line holds the command, a space and then the answer. The command ends at the
            // first space and its mnemonic at the first ';', so "Swz;u;1;0" is looked up as "Swz"
            // but returned whole.
            const std::string command = log[i].substr(0, log[i].find(' '));
            if (kWriteMnemonics.count(command.substr(0, command.find(';')))) writes.push_back(command);
        }
        return writes;
    }
    // Used in two ways: as the starting mark for WritesSince, and compared before and after a run
    // to show that not even a query was sent.
    size_t Frames() { return daemon->FrameLog(0).size(); }
    // "group item" of the rows of a JSON list whose key has the value given (all rows without).
    static std::vector<std::string> Names(const json& rows, const char* key = nullptr, const char* value = nullptr) {
        std::vector<std::string> names;
        // Without a key the comparison is not evaluated, so value may stay null. With one, at()
        // throws on a row that lacks it, so such a row is not passed over silently.
        for (const json& row : rows)
            if (!key || row.at(key) == value)
                names.push_back(row.at("group").get<std::string>() + " " + row.at("item").get<std::string>());
        return names;
    }
    // A damaged file gives a discarded value without a failure of its own; the caller's at() then
    // throws on it.
    json ReadJson(const std::string& path) { return json::parse(test::ReadFile(path), nullptr, false); }
    void WriteJson(const std::string& path, const json& j) { test::WriteFile(path, j.dump(2)); }
    // A missing folder counts as no undo files. Directory order is unspecified, so callers check
    // that there is exactly one before they use the first.
    std::vector<std::string> UndoFiles() {
        std::vector<std::string> files;
        const std::filesystem::path folder = box.State() + "/Halvex/settings";
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
        return files;
    }

    // The history records of the given operation, from every printer's history file.
    std::vector<json> HistoryRecords(const std::string& operation) {
        std::vector<json> records;
        const std::filesystem::path folder = box.State() + "/Halvex/history";
        if (!std::filesystem::exists(folder)) return records;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::istringstream lines(test::ReadFile(entry.path()));
            // A history file holds one JSON record per line. Lines that do not parse are skipped,
            // so the callers' counts cover readable records only.
            for (std::string line; std::getline(lines, line);) {
                json record = json::parse(line, nullptr, false);
                if (!record.is_discarded() && record.value("operation", "") == operation) records.push_back(record);
            }
        }
        return records;
    }

    // The order of these members matters: file's initializer calls box, and the daemon, which
    // works in a folder inside the box, is destroyed before it.
    test::CliSandbox box;
    std::unique_ptr<test::SimDaemon> daemon;
    std::string file = box.File("before-repair.json");
};

TEST_F(CliSettingsTest, RoundTripWithTheCalibrateCommands) {
    StartDaemon({"--model", "G250"});
    ProcessResult r = Run({"settings", "save", file});
    ASSERT_EQ(r.exitCode, 0) << test::Describe(r);
    EXPECT_EQ(r.out, "Result: 0\nfile: " + file + "\n");

    // Together these leave positions 1 at 2 and positions 2 at 1 (the sign of --t is turned), the
    // head dac at 117 where the file has 120, and positions 4 at 73 with flags word 0x81. The
    // offset of 200 is more than the 127 a position can hold.
    for (std::vector<std::string> change :
         {std::vector<std::string>{"calibrate", "position", "apply", "--l", "2", "--t", "-1"},
          {"calibrate", "voltage", "up"},
          {"calibrate", "contact-offset", "200"}}) {
        r = Run(change);
        ASSERT_EQ(r.exitCode, 0) << test::Describe(r);
    }

    r = Run({"--json", "settings", "diff", file});
    // The exit code and the result are separate numbers: a difference exits with 1 while the JSON
    // carries result 13.
    EXPECT_EQ(r.exitCode, 1) << test::Describe(r);
    json j = Parse(r);
    EXPECT_EQ(j.at("result"), 13);
    EXPECT_EQ(j.at("result_text"), "The printer's settings differ from the file.");
    // Six rows differ but the count is 5, the length of the restore plan below, where the flags
    // appear as bit7 alone and not also as the word.
    EXPECT_EQ(j.at("differs"), 5);
    EXPECT_EQ(Names(j.at("values"), "state", "differs"),
              (std::vector<std::string>{"positions 1", "positions 2", "positions 4", "flags word", "flags bit7",
                                        "head dac"}));

    const size_t before = Frames();
    r = Run({"--json", "settings", "restore", file});
    ASSERT_EQ(r.exitCode, 0) << test::Describe(r);
    j = Parse(r);
    // The order is part of the check: flags first, then positions, then the head.
    const std::vector<std::string> plan = {"flags bit7", "positions 1", "positions 2", "positions 4", "head dac"};
    EXPECT_EQ(Names(j.at("plan")), plan);
    EXPECT_EQ(Names(j.at("written")), plan);
    EXPECT_TRUE(j.at("not_written").empty());
    EXPECT_EQ(j.at("messages"), json::array());
    // Five planned values take six commands, since the head dac is sent with both Tda and Xnvr.
    // Ssd;1 is the word 0x81 with bit 7 cleared.
    EXPECT_EQ(WritesSince(before),
              (std::vector<std::string>{"Ssd;1", "Swz;u;1;0", "Swz;u;2;0", "Swz;u;4;0", "Tda;7;120", "Xnvr;124;120"}));

    r = Run({"settings", "diff", file});
    EXPECT_EQ(r.exitCode, 0) << test::Describe(r);
    EXPECT_EQ(r.out.find("differs"), std::string::npos) << r.out;
    // rfind with position 0 matches only at the start of the text, so this checks a prefix.
    EXPECT_EQ(r.out.rfind("Result: 0\nvalues: \n  positions 1: same\n", 0), 0u) << r.out;

    // The undo snapshot, in the state folder, holds what the calibrate commands had set.
    const std::vector<std::string> undo = UndoFiles();
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(j.at("undo"), undo[0]);
    const json replaced = ReadJson(undo[0]);
    EXPECT_EQ(replaced.at("format_version"), 1);
    EXPECT_EQ(replaced.at("positions").at("1"), 2);
    EXPECT_EQ(replaced.at("positions").at("2"), 1);
    EXPECT_EQ(replaced.at("positions").at("4"), 73);
    EXPECT_EQ(replaced.at("flags").at("word"), 0x81);
    EXPECT_EQ(replaced.at("head").at("dac"), 117);

    // The history keeps the restore with every value before and after; the second diff wrote
    // nothing and left no record of its own.
    const std::vector<json> restores = HistoryRecords("settings.restore");
    ASSERT_EQ(restores.size(), 1u);
    const json& record = restores[0];
    EXPECT_EQ(record.at("arguments").at("file"), file);
    EXPECT_EQ(record.at("result"), 0);
    const json& planned = record.at("figures").at("plan");
    EXPECT_EQ(Names(planned), plan);
    // Index 1 is "positions 1" in the plan: 2 on the printer before the restore, 0 in the file.
    EXPECT_EQ(planned[1].at("printer"), 2);
    EXPECT_EQ(planned[1].at("file"), 0);
    EXPECT_EQ(Names(record.at("figures").at("written")), plan);
    EXPECT_EQ(record.at("figures").at("undo"), undo[0]);
}

TEST_F(CliSettingsTest, AFileARestoreCannotTakeIsRefusedWithNothingSent) {
    StartDaemon({"--model", "G250"});
    ASSERT_EQ(Run({"settings", "save", file}).exitCode, 0);
    const json good = ReadJson(file);
    const std::string text = test::ReadFile(file);
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> named;
    };
    // Each copy starts from a file the tool has just saved and gets one change, so a refusal can
    // only come from that change.
    json otherModel = good, version = good, outOfRange = good, noGroup = good;
    otherModel["identity"]["model_number"] = 4;
    version["format_version"] = 2;
    // One below the lowest value allowed, -128.
    outOfRange["positions"]["3"] = -129;
    noGroup.erase("positions");
    // named lists the texts the output must contain besides the path. The truncated case keeps the
    // first third of the file, which leaves its outer object open, so it cannot parse.
    const Case cases[] = {
        {"another model", otherModel.dump(2), {"model 4", "this printer is model 17"}},
        {"unknown format version", version.dump(2), {"format version 2"}},
        {"truncated JSON", text.substr(0, text.size() / 3), {"is damaged"}},
        {"a value out of range", outOfRange.dump(2), {"positions 3 is -129", "-128 to 127"}},
        {"a missing group", noGroup.dump(2), {"has no positions"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = box.File("refused.json");
        test::WriteFile(path, c.content);
        const size_t before = Frames();
        const ProcessResult r = Run({"settings", "restore", path});
        EXPECT_EQ(r.exitCode, 2) << test::Describe(r);
        EXPECT_EQ(r.out.rfind("Result: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(path), std::string::npos) << r.out;
        for (const std::string& part : c.named) EXPECT_NE(r.out.find(part), std::string::npos) << r.out;
        // This compares all frames, not just writes: even the wrong model has to be refused
        // without asking the printer anything.
        EXPECT_EQ(Frames(), before) << "sent something";
    }
    EXPECT_TRUE(UndoFiles().empty());
    EXPECT_TRUE(HistoryRecords("settings.restore").empty());
}

TEST_F(CliSettingsTest, AWriteThePrinterRefusesMidwayStopsTheRestore) {
    const std::string scenario = box.File("scenario.json");
    // skip lets the first Swz through and the fault answers the second, so positions 1 is written
    // and positions 2 is refused.
    test::WriteFile(scenario, R"({"model": "G250",
        "faults": [{"type": "errorWord", "mnemonic": "Swz", "skip": 1, "word": "PARA ERR"}]})");
    StartDaemon({"--scenario", scenario});
    ASSERT_EQ(Run({"settings", "save", file}).exitCode, 0);
    json edited = ReadJson(file);
    edited["positions"]["1"] = 11;
    edited["positions"]["2"] = 12;
    edited["head"]["dac"] = 100;
    WriteJson(file, edited);

    const size_t before = Frames();
    ProcessResult r = Run({"--json", "settings", "restore", file});
    EXPECT_EQ(r.exitCode, 1) << test::Describe(r);
    const json j = Parse(r);
    EXPECT_EQ(j.at("result_text").get<std::string>().rfind("The restore stopped at positions 2: ", 0), 0u) << r.out;
    EXPECT_EQ(Names(j.at("written")), std::vector<std::string>{"positions 1"});
    EXPECT_EQ(Names(j.at("not_written")), (std::vector<std::string>{"positions 2", "head dac"}));
    // The refused command is in this list because the printer did receive it, though "written"
    // leaves it out. No Tda or Xnvr follows, so the head was not tried after the failure.
    EXPECT_EQ(WritesSince(before), (std::vector<std::string>{"Swz;u;1;11", "Swz;u;2;12"}));
    const std::vector<std::string> undo = UndoFiles();
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(j.at("undo"), undo[0]);
    // The snapshot holds 0, not the 11 already written, so it was taken before the first write.
    EXPECT_EQ(ReadJson(undo[0]).at("positions").at("1"), 0);

    // As text: the result, the plan, what was written and not, and where the undo snapshot is.
    WriteJson(file, edited);
    // Limited to the head, the restore sends no Swz and runs to its end although positions 2 still
    // differs from the file.
    r = Run({"settings", "restore", "--only", "head", file});
    EXPECT_EQ(r.exitCode, 0) << test::Describe(r);
    EXPECT_NE(r.out.find("written: head dac\nundo: "), std::string::npos) << r.out;
}

TEST_F(CliSettingsTest, AFileOfAnotherPrinterAsksFirst) {
    StartDaemon({"--model", "G250"});
    ASSERT_EQ(Run({"settings", "save", file}).exitCode, 0);
    json other = ReadJson(file);
    other["identity"]["printer_serial"] = "SIM00777";
    // The only value changed, so an accepted restore sends exactly one write, Swz;u;5;-6.
    other["positions"]["5"] = -6;
    WriteJson(file, other);

    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        bool asked;
    } cases[] = {
        {"end of input is no", {}, "", 2, true},
        {"no", {}, "n\n", 2, true},
        {"yes", {}, "y\n", 0, true},
        {"--yes", {"--yes"}, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "yes" case leaves positions 5 at -6. Without this reset the "--yes" case would find
        // nothing to change and send no write. It runs before the mark is taken, so its own write
        // is not counted.
        if (c.exitCode == 0) {
            // Back to the file's value before each restore that writes.
            ASSERT_EQ(Run({"calibrate", "contactless-offset", "0"}).exitCode, 0);
        }
        const size_t before = Frames();
        std::vector<std::string> args = {"settings", "restore", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = Run(args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << test::Describe(r);
        // The question goes to standard error and names the serial in the file; with --yes that
        // serial must not appear there.
        EXPECT_EQ(r.err.find("SIM00777") != std::string::npos, c.asked) << r.err;
        EXPECT_EQ(WritesSince(before),
                  c.exitCode == 0 ? std::vector<std::string>{"Swz;u;5;-6"} : std::vector<std::string>{});
    }
}

TEST_F(CliSettingsTest, SaveKeepsAFileUnlessForcedAndADryRunWritesNothing) {
    StartDaemon({"--model", "Q56"});
    test::WriteFile(file, "notes");
    ProcessResult r = Run({"settings", "save", file});
    EXPECT_EQ(r.exitCode, 2) << test::Describe(r);
    EXPECT_EQ(test::ReadFile(file), "notes");
    // The existing file is noticed before the printer is asked for anything.
    EXPECT_EQ(Frames(), 0u);
    r = Run({"settings", "save", "--force", file});
    ASSERT_EQ(r.exitCode, 0) << test::Describe(r);

    r = Run({"settings", "show", file});
    EXPECT_EQ(r.exitCode, 0) << test::Describe(r);
    EXPECT_EQ(r.out.rfind("identity: \n  model_number: 4\n  model_name: Halvex Q56\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n  head serial: 12-34567-3000\n"), std::string::npos) << r.out;

    json edited = ReadJson(file);
    edited["positions"]["3"] = 7;
    WriteJson(file, edited);
    const size_t before = Frames();
    r = Run({"settings", "restore", "--dry-run", file});
    // A dry run that finds differences exits with 0, unlike diff, which exits with 1.
    EXPECT_EQ(r.exitCode, 0) << test::Describe(r);
    EXPECT_EQ(r.out, "Result: 0 Dry run: nothing was written.\nplan: \n  positions 3: differs: file 7, printer 0\n");
    // Only writes are ruled out here, not all frames, because the dry run reads the printer to
    // show its value 0 beside the file's 7.
    EXPECT_TRUE(WritesSince(before).empty());
    EXPECT_TRUE(UndoFiles().empty());
    EXPECT_TRUE(HistoryRecords("settings.restore").empty());

    // Exit code 2 is what the refused files get too, as opposed to the 1 of a restore that stopped
    // midway.
    r = Run({"settings", "restore", "--only", "positions,recorded", file});
    EXPECT_EQ(r.exitCode, 2) << test::Describe(r);
}

}  // namespace
}  // namespace halvex
