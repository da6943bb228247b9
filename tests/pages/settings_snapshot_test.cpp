// The settings snapshot file and the rules of a restore without a printer: the JSON round trip,
// the files that are refused, the ranges of the values written, the groups a restore writes
// and how a file's values compare with the printer's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/models.h"
#include "pages/settings_items.h"
#include "pages/settings_snapshot.h"

namespace halvex {
namespace {

// Holds one of each kind of value: whole numbers, text, a real number and a missing value. The
// order of the Add calls is the order of the entries, and the comparison test at the end changes
// entries by index, so a value inserted in the middle would shift those.
SettingsSnapshot Sample() {
    SettingsSnapshot s;
    // Filled by position: swapping two fields of the same type in the identity struct would still
    // compile and put the values in the wrong places.
    s.identity = {17,         "Halvex G250", 0x0302, "SIM00001", "V2.10.4", "12-34567-3000", "2024-05-01T08:30:00Z",
                  "1.9.2.420"};
    s.Add("positions", "1", -3);
    s.Add("positions", "4", 73);
    s.Add("factory-positions", "1", 0);
    s.Add("flags", "word", int64_t{0x81});
    s.Add("head", "dac", 117);
    s.Add("head", "serial", std::string("12-34567-3000"));
    s.Add("recorded", "ribbon-motor-take-1", 20.0);
    // A value that could not be read is kept as missing together with the result of the attempt,
    // so the file tells it apart from a value that was never asked for.
    s.Add("recorded", "film-counts", SettingsValue::Missing(996));
    return s;
}

TEST(SettingsSnapshot, RoundTripsEveryKindOfValueInOrder) {
    const SettingsSnapshot sample = Sample();
    const std::string json = SnapshotJson(sample);
    // These text checks pin the file format itself. A round trip alone would still pass if writer
    // and parser changed together, and files already saved would then no longer load.
    EXPECT_NE(json.find("\"format_version\": 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"product_id\": \"0x0302\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"film-counts\": {\n      \"missing\": true,\n      \"result\": 996"), std::string::npos)
        << json;

    SettingsSnapshot back;
    SnapshotProblem problem;
    ASSERT_TRUE(ParseSnapshot(json, &back, &problem)) << problem.detail;
    EXPECT_EQ(back.identity.modelNumber, 17);
    EXPECT_EQ(back.identity.modelName, "Halvex G250");
    EXPECT_EQ(back.identity.productId, 0x0302);
    EXPECT_EQ(back.identity.printerSerial, "SIM00001");
    EXPECT_EQ(back.identity.time, "2024-05-01T08:30:00Z");
    // Must stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(back.entries.size(), sample.entries.size());
    for (size_t i = 0; i < back.entries.size(); ++i) {
        SCOPED_TRACE(sample.entries[i].group + " " + sample.entries[i].item);
        EXPECT_EQ(back.entries[i].group, sample.entries[i].group);
        EXPECT_EQ(back.entries[i].item, sample.entries[i].item);
        EXPECT_EQ(back.entries[i].value, sample.entries[i].value);
    }
    EXPECT_EQ(back.Find("recorded", "film-counts")->MissingResult(), 996u);
    // 20.0 has no fraction, so it could easily be written as 20 and come back as a whole number.
    // It has to return as a real one.
    ASSERT_NE(back.Find("recorded", "ribbon-motor-take-1")->Real(), nullptr);
    EXPECT_EQ(back.groups, (std::vector<std::string>{"positions", "factory-positions", "flags", "head", "recorded"}));
}

// The member where names the part at fault, or group and item with a space between for a bad
// value. It is empty for a damaged file, which has no part to point at.
struct FaultCase {
    const char* name;
    std::string text;
    SnapshotFault fault;
    const char* where;
};

TEST(SettingsSnapshot, RefusesWhatIsNoSnapshotSayingWhy) {
    const std::string good = SnapshotJson(Sample());
    // Changes the first match in a fresh copy of the good text, so each case has a single fault.
    // If the text is not found, the check reports it and replace then throws on npos, so an
    // unchanged file cannot slip through as a case.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Apart from the cut, empty and list texts, the cases stay well-formed JSON, so that the
    // intended fault is reached instead of kDamaged. Parts are renamed rather than removed, "no
    // version" takes its comma along, and the recorded values move into a group "x" when
    // "recorded" becomes a list. A list at the top level is valid JSON but still counts as
    // damaged.
    const FaultCase cases[] = {
        {"truncated", good.substr(0, good.size() / 2), SnapshotFault::kDamaged, ""},
        {"empty", "", SnapshotFault::kDamaged, ""},
        {"a list", "[1, 2]", SnapshotFault::kDamaged, ""},
        {"version 2", replaced("\"format_version\": 1", "\"format_version\": 2"), SnapshotFault::kFormatVersion,
         "format_version"},
        {"version as text", replaced("\"format_version\": 1", "\"format_version\": \"1\""),
         SnapshotFault::kFormatVersion, "format_version"},
        {"no version", replaced("\"format_version\": 1,", ""), SnapshotFault::kFormatVersion, "format_version"},
        {"no identity", replaced("\"identity\"", "\"who\""), SnapshotFault::kMissingPart, "identity"},
        {"no positions", replaced("\"positions\"", "\"position\""), SnapshotFault::kMissingPart, "positions"},
        {"no head", replaced("\"head\"", "\"heads\""), SnapshotFault::kMissingPart, "head"},
        {"a group that is a list", replaced("\"recorded\": {", "\"recorded\": [], \"x\": {"),
         SnapshotFault::kMissingPart, "recorded"},
        {"a value that is a list", replaced("\"1\": -3", "\"1\": [-3]"), SnapshotFault::kBadValue, "positions 1"},
        {"a flag", replaced("\"dac\": 117", "\"dac\": true"), SnapshotFault::kBadValue, "head dac"},
        {"a missing value without its result", replaced("\"result\": 996", "\"code\": 996"), SnapshotFault::kBadValue,
         "recorded film-counts"},
        {"a model that is text", replaced("\"model_number\": 17", "\"model_number\": \"17\""), SnapshotFault::kBadValue,
         "identity model_number"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsSnapshot snapshot;
        SnapshotProblem problem;
        EXPECT_FALSE(ParseSnapshot(c.text, &snapshot, &problem));
        EXPECT_EQ(problem.fault, c.fault);
        EXPECT_EQ(problem.where, c.where);
        // With where empty, the detail is all that can tell the user what is wrong.
        if (c.fault == SnapshotFault::kDamaged) {
            EXPECT_FALSE(problem.detail.empty());
        }
    }
}

TEST(SettingsItems, RangesOfTheValuesARestoreWrites) {
    // The kind of value counts as well as its size: an offset given as the text "5" or as 5.0 is
    // refused, not converted. Offsets fit a signed byte, the head DAC an unsigned one and the
    // flags 32 bits, which is why their limits are written as int64_t. A head code must match as a
    // whole, so a valid code with more text behind it is refused. Recorded values are not limited,
    // as a restore does not write them.
    const struct {
        SettingKind kind;
        SettingsValue value;
        bool inRange;
    } cases[] = {
        {SettingKind::kOffset, -128, true},
        {SettingKind::kOffset, 127, true},
        {SettingKind::kOffset, 128, false},
        {SettingKind::kOffset, -129, false},
        {SettingKind::kOffset, std::string("5"), false},
        {SettingKind::kOffset, 5.0, false},
        {SettingKind::kHeadDac, 0, true},
        {SettingKind::kHeadDac, 255, true},
        {SettingKind::kHeadDac, 256, false},
        {SettingKind::kHeadDac, -1, false},
        {SettingKind::kFlags, int64_t{0xFFFFFFFF}, true},
        {SettingKind::kFlags, int64_t{0x100000000}, false},
        {SettingKind::kFlags, -1, false},
        {SettingKind::kHeadCode, std::string("12-34567-3000"), true},
        {SettingKind::kHeadCode, std::string("1X-34567-1234-2950"), true},
        {SettingKind::kHeadCode, std::string("12-34567"), false},      // no resistance digits
        {SettingKind::kHeadCode, std::string("12-3456-3000"), false},  // a serial too short
        {SettingKind::kHeadCode, std::string("12-34567-30a0"), false},
        {SettingKind::kHeadCode, std::string("12-34567-3000;Ssd;0"), false},
        {SettingKind::kHeadCode, 3000, false},
        {SettingKind::kRecorded, std::string("anything"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SCOPED_TRACE(c.value.Shown());
        EXPECT_EQ(SettingInRange(c.kind, c.value), c.inRange);
    }
}

TEST(SettingsItems, TheGroupsARestoreWrites) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> written;  // "group item" of the values written
    };
    // Offers the flags both as the whole word and as bit 7 alone, since a selection writes one
    // form or the other.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"positions", "1"}, {"factory-positions", "1"}, {"flags", "word"},    {"flags", "bit7"},
        {"head", "dac"},    {"head", "serial"},         {"recorded", "dac-5"}};
    // Without names a restore writes the positions, bit 7 of the flags and the head values.
    // Positions bring bit 7 along; naming the flags writes the whole word, which already contains
    // that bit, so "flags bit7" drops out. Factory positions are written only when named.
    const Case cases[] = {
        {{}, {"positions 1", "flags bit7", "head dac", "head serial"}},
        {{"positions"}, {"positions 1", "flags bit7"}},
        {{"flags"}, {"flags word"}},
        {{"positions", "flags"}, {"positions 1", "flags word"}},
        {{"factory-positions", "head"}, {"factory-positions 1", "head dac", "head serial"}},
    };
    for (const Case& c : cases) {
        SettingsSelection selection;
        ASSERT_TRUE(SelectionFromNames(c.names, &selection, nullptr));
        std::vector<std::string> written;
        for (const auto& [group, item] : values)
            if (selection.Writes(group, item)) written.push_back(group + " " + item);
        EXPECT_EQ(written, c.written) << testing::PrintToString(c.names);
    }
    SettingsSelection selection;
    std::string unknown;
    // "recorded" is a group of the file but not one to restore, so it is turned down like an
    // unknown name and handed back for the message.
    EXPECT_FALSE(SelectionFromNames({"head", "recorded"}, &selection, &unknown));
    EXPECT_EQ(unknown, "recorded");
}

TEST(SettingsItems, ARetransferPrinterAlsoKeepsItsFilmValues) {
    // Flattens the item list of a model to "group item" texts, so that lists of different models
    // can be counted and compared.
    auto names = [](int model) {
        std::vector<std::string> out;
        for (const SettingItem& item : SettingItems(model)) out.push_back(item.group + " " + item.item);
        return out;
    };
    const std::vector<std::string> direct = names(model::kQ56M), retransfer = names(model::kG250);
    const std::string film = "recorded film-motor-supply-8";
    EXPECT_EQ(std::count(direct.begin(), direct.end(), film), 0);
    EXPECT_EQ(std::count(retransfer.begin(), retransfer.end(), film), 1);
    EXPECT_EQ(retransfer.size(), direct.size() + 12);  // film motor take 1, supply 1 to 8, three film texts
    EXPECT_EQ(direct.front(), "positions 1");
    // Pins the order as well as the content: ten items come before the flags word.
    EXPECT_EQ(direct[10], "flags word");
}

TEST(SettingsItems, CompareMarksWhatDiffersAndTheContactBitOfTheWord) {
    // Both sides start out equal, so each difference in the rows comes from one of the four
    // changes below.
    SettingsSnapshot file = Sample(), printer = Sample();
    printer.entries[1].value = 0;                       // positions 4
    printer.entries[3].value = int64_t{0x01};           // flags word: bit 7 clear
    printer.entries[7].value = std::string("100;200");  // recorded film-counts, missing in the file
    printer.Add("recorded", "dac-5", 87);               // only the printer has it

    // Ten rows come from the file's eight entries: bit 7 gets a row of its own after the flags
    // word, and the value that only the printer has is added at the end. The default selection
    // decides what is marked restored, whatever the state, so "positions 1" is marked although it
    // is the same.
    const std::vector<SettingsRow> rows = CompareSettings(file, printer, SettingsSelection{});
    std::vector<std::string> seen;
    for (const SettingsRow& row : rows) {
        // The last branch stands for a value absent on either side: film-counts is missing in the
        // file, dac-5 is not in it at all.
        const char* state = row.state == SettingState::kSame      ? "same"
                            : row.state == SettingState::kDiffers ? "differs"
                                                                  : "missing";
        seen.push_back(row.group + " " + row.item + " " + state + (row.restored ? " restored" : ""));
    }
    const std::vector<std::string> expected = {
        "positions 1 same restored", "positions 4 differs restored",      "factory-positions 1 same",
        "flags word differs",        "flags bit7 differs restored",       "head dac same restored",
        "head serial same restored", "recorded ribbon-motor-take-1 same", "recorded film-counts missing",
        "recorded dac-5 missing",
    };
    EXPECT_EQ(seen, expected);
    // Row 4 is "flags bit7", taken from the two words: 0x81 has bit 7 set and gives 1, 0x01 gives
    // 0.
    EXPECT_EQ(rows[4].file, SettingsValue(1));
    EXPECT_EQ(rows[4].printer, SettingsValue(0));
}

}  // namespace
}  // namespace halvex
