// Printer settings against the simulated printer on the virtual clock: a save holds what the
// printer keeps, a restore puts back what the Calibrate page changed, a file that cannot be
// restored is refused before anything is sent, and a write the printer refuses stops the
// restore with the undo snapshot in place. What the printer received is read from its frame log.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "models/models.h"
#include "pages/calibrate_page.h"
#include "support/direct_page_fixture.h"
#include "pages/printer_settings.h"
#include "platform/atomic_file.h"

namespace halvex {
namespace {

using test::FakePageUi;
using test::FrameList;

// The commands that change what the printer keeps.
const std::set<std::string> kWriteMnemonics = {"Swz", "Ssd", "Tda", "Xnvr", "Xxl"};

// Keeps the frames whose mnemonic, the part before the first semicolon, is in kWriteMnemonics:
// "Swz;u;1;1" is looked up as "Swz", and a frame without a semicolon as a whole. The order is
// kept. A new command that changes the printer has to be added to that set, or the tests that
// expect no writes would pass without noticing it.
FrameList Writes(const FrameList& frames) {
    FrameList out;
    for (const std::string& frame : frames)
        if (kWriteMnemonics.count(frame.substr(0, frame.find(';')))) out.push_back(frame);
    return out;
}

// "group item" of each row of a list value of an outcome ("plan", "written", "not_written").
std::vector<std::string> RowNames(const PageOutcome& out, std::string_view key) {
    std::vector<std::string> names;
    const OutcomeValue* value = out.Find(key);
    const OutcomeValue::List* rows = value ? value->As<OutcomeValue::List>() : nullptr;
    // A missing list gives a marker text instead of an empty result, so a check for an empty
    // "not_written" cannot pass just because the key is absent.
    if (!rows) return {"(no list " + std::string(key) + ")"};
    for (const OutcomeValue& row : *rows) {
        // Group and item are taken by position, so they have to remain the first two fields of
        // each row and hold wide strings.
        const OutcomeValue::Record& record = *row.As<OutcomeValue::Record>();
        names.push_back(WideToUtf8(*record[0].second.As<std::wstring>()) + " " +
                        WideToUtf8(*record[1].second.As<std::wstring>()));
    }
    return names;
}

// The calibration a printer starts with here: every offset, bit 7 clear, the head's DAC.
constexpr const char* kScenario = R"({"model": "G250", "serial": "SIM00042",
    "calibration": {"userOffsets": [1, -2, 3, -4, 5], "factoryOffsets": [6, 7, 8, 9, 10],
                    "optionWord": 5, "dac": 140}})";

class PrinterSettingsTest : public test::DirectPageTest<PrinterSettingsPage> {
protected:
    // Undo snapshots go to a folder inside the test's temporary one, so every test starts without
    // any. The members exist before the constructor body runs, so files can be used here although
    // it is declared last.
    PrinterSettingsTest() { page.m_strSettingsFolder = files / "settings"; }

    // Everything except the file name keeps its default: the default selection, no dry run, no
    // confirmation given beforehand and no overwriting.
    SettingsRequest Request(const std::string& name) {
        SettingsRequest request;
        request.file = files / name;
        return request;
    }
    // The save has to succeed, and Save refuses an existing file unless force is set, so each name
    // can be used only once within a test.
    PageOutcome SaveAs(const std::string& name) {
        SettingsRequest request = Request(name);
        PageOutcome out = page.Save(request);
        EXPECT_TRUE(out.Succeeded()) << WideToUtf8(out.resultText);
        return out;
    }
    // The checks are not fatal, since the function returns a value. After a failed read or parse
    // the caller gets whatever the snapshot holds at that point, together with the reported
    // failure.
    SettingsSnapshot Load(const std::string& path) {
        std::string text;
        EXPECT_EQ(ReadWholeFile(path, &text), kOk) << path;
        SettingsSnapshot snapshot;
        SnapshotProblem problem;
        EXPECT_TRUE(ParseSnapshot(text, &snapshot, &problem)) << problem.detail;
        return snapshot;
    }
    // Writes a file saved from this printer with some of its values replaced.
    std::string Edited(const std::string& name, const std::vector<std::pair<std::string, SettingsValue>>& changes,
                       const std::string& serial = {}) {
        // Starting from a real save means that the file differs from the printer only in the
        // values named, so the plan of a later restore contains nothing else. The save also leaves
        // read commands in the printer's log, so tests clear the log after this call.
        SaveAs(name);
        SettingsSnapshot snapshot = Load(files / name);
        // An entry is matched by group and item joined with one space, such as "head dac". A name
        // that matches nothing changes nothing and reports nothing, so it has to be spelled
        // exactly.
        for (const auto& [where, value] : changes)
            for (SettingsEntry& entry : snapshot.entries)
                if (entry.group + " " + entry.item == where) entry.value = value;
        // With no serial given the file keeps that of the simulated printer, and a restore then
        // has no reason to ask whether it belongs to another one.
        if (!serial.empty()) snapshot.identity.printerSerial = serial;
        EXPECT_EQ(WriteFileAtomically(files / name, SnapshotJson(snapshot)), kOk);
        return files / name;
    }
    // The rows of the last comparison that differ.
    std::vector<std::string> Differing() {
        // LastReport belongs to the most recent comparison, so call this directly after the Diff
        // it is meant for.
        std::vector<std::string> names;
        for (const SettingsRow& row : page.LastReport().rows)
            if (row.state == SettingState::kDiffers) names.push_back(row.group + " " + row.item);
        return names;
    }
    std::vector<std::string> UndoFiles() {
        std::vector<std::string> names;
        // The folder may not exist before the first undo snapshot, and directory_iterator throws
        // on a missing folder. The order of the entries is unspecified, so callers index the
        // result only after checking that there is exactly one.
        if (!std::filesystem::exists(files / "settings")) return names;
        for (const auto& entry : std::filesystem::directory_iterator(files / "settings"))
            names.push_back(entry.path().string());
        return names;
    }

    test::TempFolder files;
};

TEST_F(PrinterSettingsTest, SaveHoldsWhatThePrinterKeepsAndSendsOnlyReads) {
    Install(kScenario);
    const PageOutcome out = SaveAs("saved.json");
    EXPECT_EQ(out.Text("file"), Utf8ToWide(files / "saved.json"));
    EXPECT_TRUE(Writes(Frames()).empty());

    const SettingsSnapshot s = Load(files / "saved.json");
    EXPECT_EQ(s.identity.modelNumber, model::kG250);
    EXPECT_EQ(s.identity.modelName, "Halvex G250");
    EXPECT_EQ(s.identity.productId, 0x0302);
    EXPECT_EQ(s.identity.printerSerial, "SIM00042");
    EXPECT_EQ(s.identity.headSerial, "12-34567-3000");
    EXPECT_EQ(s.identity.time.size(), 20u) << s.identity.time;  // 2024-05-01T08:30:00Z
    // Items are counted from 1, so "positions 2" is the second user offset, -2, and
    // "factory-positions 5" the last factory offset, 10. The head serial and the two recorded
    // values are not in the scenario and come from the simulator's defaults.
    const std::vector<std::pair<std::string, SettingsValue>> expected = {
        {"positions 2", -2},
        {"positions 4", -4},
        {"factory-positions 5", 10},
        {"flags word", 5},
        {"head dac", 140},
        {"head serial", std::string("12-34567-3000")},
        {"recorded film-motor-supply-8", 60},
        {"recorded counter-prints", 0},
    };
    for (const auto& [where, value] : expected) {
        // Splits at the first space: "head dac" becomes group "head" and item "dac".
        const size_t space = where.find(' ');
        const SettingsValue* saved = s.Find(where.substr(0, space), where.substr(space + 1));
        ASSERT_NE(saved, nullptr) << where;
        EXPECT_EQ(*saved, value) << where;
    }
}

TEST_F(PrinterSettingsTest, ARestorePutsBackWhatTheCalibratePageChanged) {
    Install(kScenario);
    SaveAs("before.json");

    // A technician tries things on the Calibrate page.
    FakePageUi calibrateUi;
    // This page works on the same simulated printer but has its own user interface, so its boxes
    // and cells do not mix with those of the page under test.
    CalibratePage calibrate(calibrateUi);
    calibrate.LoadPageLanguage(kLanguageEnglish);
    calibrate.m_nL = 2;
    calibrate.m_nT = -1;
    calibrate.OnCommand(calib::kApplyOffsetsButton);  // user offsets 1 and 2 +2 and +1
    calibrate.OnCommand(calib::kVoltageUpButton);     // DAC 140 - 3
    calibrate.m_nContactValue = 200;
    calibrate.OnCommand(calib::kContactWriteButton);  // 73 with bit 7 of the flags

    SettingsRequest request = Request("before.json");
    PageOutcome diff = page.Diff(request);
    // Differences are reported as a failed outcome, so a caller can tell a match from a mismatch
    // by the result alone.
    EXPECT_EQ(diff.result, kErrInvalidData);
    EXPECT_EQ(diff.resultText, L"The printer's settings differ from the file.");
    // From the scenario's values, offset 1 went from 1 to 3, offset 2 from -2 to -1, offset 4 from
    // -4 to 73, the word from 5 to 0x85 and the DAC from 140 to 137. The changed bit shows in two
    // rows, "flags word" and "flags bit7", which makes six rows but only five that a default
    // restore would write.
    EXPECT_EQ(Differing(), (std::vector<std::string>{"positions 1", "positions 2", "positions 4", "flags word",
                                                     "flags bit7", "head dac"}));
    EXPECT_EQ(diff.Number("differs"), 5);  // the whole word is not restored by default

    printer->ClearLog();
    const PageOutcome restore = page.Restore(request);
    ASSERT_TRUE(restore.Succeeded()) << WideToUtf8(restore.resultText);
    // The flags first: the contact offset's byte means its value only with bit 7.
    const std::vector<std::string> plan = {"flags bit7", "positions 1", "positions 2", "positions 4", "head dac"};
    EXPECT_EQ(RowNames(restore, "plan"), plan);
    EXPECT_EQ(RowNames(restore, "written"), plan);
    EXPECT_TRUE(RowNames(restore, "not_written").empty());
    // Restoring bit 7 still sends a whole word: 0x85 with the bit cleared is 5. The DAC takes two
    // commands, so five plan items give six write frames.
    EXPECT_EQ(Writes(Frames()),
              (FrameList{"Ssd;5", "Swz;u;1;1", "Swz;u;2;-2", "Swz;u;4;-4", "Tda;7;140", "Xnvr;124;140"}));

    diff = page.Diff(request);
    EXPECT_TRUE(diff.Succeeded()) << WideToUtf8(diff.resultText);
    EXPECT_TRUE(Differing().empty()) << testing::PrintToString(Differing());

    // The undo snapshot holds the values the restore replaced.
    const std::vector<std::string> undo = UndoFiles();
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(restore.Text("undo"), Utf8ToWide(undo[0]));
    EXPECT_NE(undo[0].find("/SIM00042-"), std::string::npos) << undo[0];
    EXPECT_TRUE(undo[0].ends_with("Z-before-restore.json")) << undo[0];
    const SettingsSnapshot replaced = Load(undo[0]);
    // These are the values left by the Calibrate page, not those of the file.
    EXPECT_EQ(*replaced.Find("positions", "1"), SettingsValue(3));
    EXPECT_EQ(*replaced.Find("positions", "2"), SettingsValue(-1));
    EXPECT_EQ(*replaced.Find("positions", "4"), SettingsValue(73));
    EXPECT_EQ(*replaced.Find("flags", "word"), SettingsValue(0x85));
    EXPECT_EQ(*replaced.Find("head", "dac"), SettingsValue(137));

    // Undoing is another restore.
    request.file = undo[0];
    // The undo file is an ordinary snapshot of the same printer, so it goes through the same
    // restore. Afterwards the printer is back in its state after the Calibrate page, and comparing
    // with before.json has to list the same six rows as at first.
    EXPECT_TRUE(page.Restore(request).Succeeded());
    request.file = files / "before.json";
    page.Diff(request);
    EXPECT_EQ(Differing(), (std::vector<std::string>{"positions 1", "positions 2", "positions 4", "flags word",
                                                     "flags bit7", "head dac"}));
}

// Four values differ in the file but two groups are selected, so the user offset and the DAC stay
// as they are. Naming "flags" selects the whole word, 0x1F = 31, instead of bit 7 alone. The
// groups are named in the other order, yet the flags are written first.
TEST_F(PrinterSettingsTest, OnlyTheGroupsNamedAreWrittenAndTheWholeWordWithFlags) {
    Install(kScenario);
    const std::string file = Edited(
        "edited.json", {{"positions 1", 9}, {"factory-positions 3", -7}, {"flags word", 0x1F}, {"head dac", 99}});
    SettingsRequest request = Request("edited.json");
    ASSERT_TRUE(SelectionFromNames({"factory-positions", "flags"}, &request.selection, nullptr));
    printer->ClearLog();
    const PageOutcome out = page.Restore(request);
    ASSERT_TRUE(out.Succeeded()) << WideToUtf8(out.resultText);
    EXPECT_EQ(RowNames(out, "written"), (std::vector<std::string>{"flags word", "factory-positions 3"}));
    EXPECT_EQ(Writes(Frames()), (FrameList{"Ssd;31", "Swz;f;3;-7"}));

    // The default: the contact station's bit alone, the rest of the word as the printer has it.
    Edited("bit.json", {{"flags word", 0x80}});
    printer->ClearLog();
    EXPECT_TRUE(page.Restore(Request("bit.json")).Succeeded());
    EXPECT_EQ(Writes(Frames()), (FrameList{"Ssd;159"}));  // 0x1F | 0x80
}

TEST_F(PrinterSettingsTest, ADryRunListsThePlanAndWritesNothing) {
    Install(kScenario);
    Edited("edited.json", {{"positions 3", 12}, {"head serial", std::string("1X-76543-2950")}});
    SettingsRequest request = Request("edited.json");
    request.dryRun = true;
    printer->ClearLog();
    const PageOutcome out = page.Restore(request);
    EXPECT_TRUE(out.Succeeded());
    EXPECT_EQ(out.resultText, L"Dry run: nothing was written.");
    EXPECT_EQ(RowNames(out, "plan"), (std::vector<std::string>{"positions 3", "head serial"}));
    EXPECT_TRUE(Writes(Frames()).empty());
    EXPECT_TRUE(UndoFiles().empty());
    // A dry run still has an "undo" key, with a null value, so a reader of the outcome finds the
    // same key in both modes.
    EXPECT_TRUE(out.Find("undo")->IsNull());

    // The same request without the dry run writes exactly the two items the plan listed, in the
    // same order.
    request.dryRun = false;
    ASSERT_TRUE(page.Restore(request).Succeeded());
    EXPECT_EQ(Writes(Frames()), (FrameList{"Swz;u;3;12", "Xxl;t;1X-76543-2950"}));
    // Nothing differs any more: nothing to write, no undo snapshot either.
    printer->ClearLog();
    const PageOutcome again = page.Restore(request);
    EXPECT_EQ(again.resultText, L"Nothing to restore: the printer's settings match the file.");
    EXPECT_TRUE(Writes(Frames()).empty());
    // The one snapshot is from the real restore above; the restore with nothing to write added
    // none.
    EXPECT_EQ(UndoFiles().size(), 1u);
}

TEST_F(PrinterSettingsTest, AFileThatCannotBeRestoredIsRefusedWithNothingSent) {
    Install(kScenario);
    SaveAs("good.json");
    std::string good;
    ASSERT_EQ(ReadWholeFile(files / "good.json", &good), kOk);
    // The text is taken by value, so each case starts from the untouched file. If the pattern is
    // not found, a marker text is returned instead, and the case then fails on its expected
    // message rather than running with an unchanged file.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        return at == std::string::npos ? std::string("(not found: ") + from + ")" : text.replace(at, from.size(), to);
    };
    // The strings in named have to appear in the result text. They show that the refusal tells the
    // technician which value is wrong and what range is allowed, beyond the plain result code.
    struct Case {
        const char* name;
        std::string text;
        Result result;
        std::vector<std::string> named;
    };
    // A file for another model is well formed but does not fit, so it gives kErrNotSupported; the
    // other cases give kErrInvalidData. The numbers lie outside the allowed ranges: 300 is above
    // 127, and 256 is just one above 255.
    const Case cases[] = {
        {"another model",
         replace(good, "\"model_number\": 17", "\"model_number\": 4"),
         kErrNotSupported,
         {"model 4", "model 17"}},
        {"unknown format version",
         replace(good, "\"format_version\": 1", "\"format_version\": 2"),
         kErrInvalidData,
         {"format version 2"}},
        {"truncated", good.substr(0, good.size() - 40), kErrInvalidData, {"damaged"}},
        {"an offset out of range",
         replace(good, "\"1\": 1", "\"1\": 300"),
         kErrInvalidData,
         {"positions 1 is 300", "-128 to 127"}},
        {"a DAC out of range",
         replace(good, "\"dac\": 140", "\"dac\": 256"),
         kErrInvalidData,
         {"head dac is 256", "0 to 255"}},
        {"a head serial no barcode gives",
         replace(good, "\"serial\": \"12-34567-3000\"", "\"serial\": \"ABC\""),
         kErrInvalidData,
         {"head serial is ABC"}},
        {"a missing group", replace(good, "\"head\": {", "\"heads\": {"), kErrInvalidData, {"has no head"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files / "refused.json";
        ASSERT_EQ(WriteFileAtomically(path, c.text), kOk);
        // Clears the frames of the save and of the case before, so that the log shows this restore
        // alone.
        printer->ClearLog();
        const PageOutcome out = page.Restore(Request("refused.json"));
        EXPECT_TRUE(out.refused);
        // The printer is there, so a refusal must not look like a missing connection.
        EXPECT_TRUE(out.connected);
        EXPECT_EQ(out.result, c.result);
        const std::string text = WideToUtf8(out.resultText);
        EXPECT_NE(text.find(path), std::string::npos) << text;
        for (const std::string& part : c.named) EXPECT_NE(text.find(part), std::string::npos) << text;
        // Stricter than checking the writes: not even a read was sent, so the file is checked
        // completely first, the model included.
        EXPECT_TRUE(Frames().empty()) << testing::PrintToString(Frames());
        EXPECT_TRUE(UndoFiles().empty());
    }
    // A file that is not there.
    const PageOutcome out = page.Restore(Request("absent.json"));
    EXPECT_TRUE(out.refused);
    EXPECT_EQ(out.result, kErrFileNotFound);
    EXPECT_TRUE(Frames().empty());
}

// A different serial in the file leads to a question that shows both serials, since offsets belong
// to one machine. Answering No is reported as refused and cancelled, with no write and no undo
// snapshot. Only writes are checked here, because reading before the question is allowed.
TEST_F(PrinterSettingsTest, AFileOfAnotherPrinterIsRestoredOnlyWhenTheTechnicianSaysYes) {
    Install(kScenario);
    Edited("other.json", {{"positions 1", 20}}, "SIM00099");
    printer->ClearLog();
    PageOutcome out = page.Restore(Request("other.json"));  // the fake answers No
    EXPECT_TRUE(out.refused);
    EXPECT_EQ(out.result, kErrCancelled);
    EXPECT_EQ(out.resultText, L"Nothing was written.");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].buttons, MsgButtons::kYesNo);
    EXPECT_NE(ui.boxes[0].text.find(L"SIM00099"), std::wstring::npos);
    EXPECT_NE(ui.boxes[0].text.find(L"SIM00042"), std::wstring::npos);
    EXPECT_EQ(out.messages.size(), 1u);
    EXPECT_TRUE(Writes(Frames()).empty());
    EXPECT_TRUE(UndoFiles().empty());

    ui.answers = {MsgAnswer::kYes};
    EXPECT_TRUE(page.Restore(Request("other.json")).Succeeded());
    EXPECT_EQ(Writes(Frames()), FrameList{"Swz;u;1;20"});

    // Answered beforehand (the command line's --yes): no question.
    Edited("other2.json", {{"positions 1", 21}}, "SIM00099");
    SettingsRequest request = Request("other2.json");
    request.confirmed = true;
    // The two earlier restores each asked their question, and their boxes would hide whether this
    // one asks.
    ui.boxes.clear();
    EXPECT_TRUE(page.Restore(request).Succeeded());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PrinterSettingsTest, AWriteThePrinterRefusesStopsTheRestoreWithTheUndoSnapshotInPlace) {
    // The second offset written is refused.
    Install(R"({"model": "G250", "serial": "SIM00042",
                "calibration": {"userOffsets": [1, -2, 3, -4, 5], "dac": 140},
                "faults": [{"type": "errorWord", "mnemonic": "Swz", "skip": 1, "word": "PARA ERR"}]})");
    Edited("edited.json", {{"positions 1", 11}, {"positions 2", 12}, {"positions 3", 13}, {"head dac", 100}});
    printer->ClearLog();
    const PageOutcome out = page.Restore(Request("edited.json"));
    EXPECT_EQ(out.result, kErrParaErr);
    // The flag refused means that nothing was started. Here one value was already written, so the
    // outcome is a failure but not a refusal.
    EXPECT_FALSE(out.refused);
    EXPECT_EQ(WideToUtf8(out.resultText).rfind("The restore stopped at positions 2: ", 0), 0u)
        << WideToUtf8(out.resultText);
    EXPECT_EQ(RowNames(out, "written"), std::vector<std::string>{"positions 1"});
    // The item that failed is listed here together with everything planned after it, so "written"
    // and "not_written" together make up the whole plan.
    EXPECT_EQ(RowNames(out, "not_written"), (std::vector<std::string>{"positions 2", "positions 3", "head dac"}));
    // The refused command is in the log too, because the printer received it. No frame that writes
    // follows it.
    EXPECT_EQ(Writes(Frames()), (FrameList{"Swz;u;1;11", "Swz;u;2;12"}));
    const std::vector<std::string> undo = UndoFiles();
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(out.Text("undo"), Utf8ToWide(undo[0]));
    // The snapshot holds the offset from before the restore, so it was taken ahead of the first
    // write.
    EXPECT_EQ(*Load(undo[0]).Find("positions", "2"), SettingsValue(-2));
}

// A full read asks for ten offsets, five user and five factory, so the save and the restore's own
// read use up 20 replies and the fault hits the next one. If either of them reads more or fewer
// offsets, "skip" has to change with it.
TEST_F(PrinterSettingsTest, AValueThatReadsBackOtherwiseStopsTheRestore) {
    // The read-back after the write (the 21st "Dwz": a save and the restore's own read come
    // first) answers another value.
    Install(R"({"model": "G250", "calibration": {"userOffsets": [1, 2, 3, 4, 5]},
                "faults": [{"type": "reply", "mnemonic": "Dwz", "skip": 20, "value": 77, "width": 1}]})");
    Edited("edited.json", {{"positions 1", 9}});
    const PageOutcome out = page.Restore(Request("edited.json"));
    EXPECT_EQ(out.result, kErrInvalidData);
    EXPECT_EQ(out.resultText, L"The restore stopped at positions 1: it read back as 77 instead of 9");
    // The printer accepted the write command, but an item counts as written only once its
    // read-back matches.
    EXPECT_TRUE(RowNames(out, "written").empty());
}

TEST_F(PrinterSettingsTest, ASaveKeepsWhatItReadWhenAReadFails) {
    Install(R"({"model": "G250",
                "faults": [{"type": "errorWord", "mnemonic": "Dda", "arg": "5", "word": "CMD ERR"}]})");
    SettingsRequest request = Request("partial.json");
    const PageOutcome out = page.Save(request);
    // The save reports the failed read as its result and still writes the file, so the test calls
    // Save directly instead of SaveAs, which demands success.
    EXPECT_EQ(out.result, kErrCmdErr);
    EXPECT_NE(out.resultText.find(L"recorded dac-5"), std::wstring::npos) << WideToUtf8(out.resultText);
    EXPECT_EQ(RowNames(out, "missing"), std::vector<std::string>{"recorded dac-5"});
    const SettingsSnapshot saved = Load(files / "partial.json");
    // The entry is kept and marked as missing together with the reason, so a reader can tell a
    // value that could not be read from one that was never part of the file. The entry after it
    // was read as usual.
    EXPECT_TRUE(saved.Find("recorded", "dac-5")->IsMissing());
    EXPECT_EQ(saved.Find("recorded", "dac-5")->MissingResult(), kErrCmdErr);
    EXPECT_FALSE(saved.Find("recorded", "dac-6")->IsMissing());

    // An existing file stays unless the save may replace it.
    std::string before;
    ASSERT_EQ(ReadWholeFile(files / "partial.json", &before), kOk);
    printer->ClearLog();
    const PageOutcome kept = page.Save(request);
    EXPECT_TRUE(kept.refused);
    EXPECT_EQ(kept.result, kErrFileExists);
    // The existing file is noticed before the printer is asked for anything.
    EXPECT_TRUE(Frames().empty());
    request.force = true;
    EXPECT_EQ(page.Save(request).result, kOk);  // the fault was for the first "Dda";"5" only
}

// No printer is installed in this test. The save must end with the message alone and must not
// leave an empty or partial file behind.
TEST_F(PrinterSettingsTest, NoPrinterNoFile) {
    SettingsRequest request = Request("none.json");
    const PageOutcome out = page.Save(request);
    EXPECT_FALSE(out.connected);
    EXPECT_FALSE(std::filesystem::exists(request.file));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, L"Printer is not connected!");
}

}  // namespace
}  // namespace halvex
