/*
 * Lists the values read from a printer of a given model and decides which may be written back.
 * SettingItems pairs group and item names with the command that reads the value and with its kind;
 * the kind then selects the limits in LimitsOf and the test in SettingInRange. CompareSettings
 * lays a file's snapshot beside the printer's, row by row, and asks the SettingsSelection which
 * rows a restore writes. Values are matched by the text of group and item, so renaming one here
 * cuts it off from the files already saved.
 */
#include "pages/settings_items.h"

#include <cstdint>

#include "models/models.h"
#include "pages/tph_barcode.h"
#include "platform/text.h"
#include "service/station_offset.h"

namespace halvex {

namespace {

using namespace settings_group;
using cmd::OffsetCopy;
using cmd::Side;

constexpr int kPositionChannels = 5;
constexpr int kRibbonMotorItems = 5;
constexpr int kFilmSupplyItems = 8;
constexpr int kOffsetMin = -128, kOffsetMax = 127;
constexpr int kDacMin = 0, kDacMax = 255;
// Held in 64 bits because UINT32_MAX does not fit a signed 32-bit int; the range check compares
// signed 64-bit numbers.
constexpr int64_t kFlagsMax = UINT32_MAX;

struct RecordedCounter {
    const char* item;
    cmd::Counter counter;
};
constexpr RecordedCounter kCounters[] = {
    {"counter-prints", cmd::Counter::Prints},
    {"counter-unclean", cmd::Counter::Unclean},
    {"counter-magnetic-stripe", cmd::Counter::MagStripe},
    {"counter-contact", cmd::Counter::ContactCard},
    {"counter-contactless", cmd::Counter::ContactlessCard},
};

struct RecordedText {
    const char* item;
    // A function rather than a ready Command, so the table stays constexpr and the command is
    // built when SettingItems runs.
    Command (*read)();
    bool film;  // retransfer models only
};
constexpr RecordedText kTexts[] = {
    {"ribbon-region", &cmd::RibbonRegion, false},
    {"ribbon-type", &cmd::RibbonType, false},
    {"ribbon-counts", &cmd::RibbonCounts, false},
    {"ribbon-extended-code", &cmd::RibbonExtendedCode, false},
    {"film-region", &cmd::FilmRegion, true},
    {"film-counts", &cmd::FilmCounts, true},
    {"film-extended-code", &cmd::FilmExtendedCode, true},
};

std::string Numbered(const char* stem, int n) { return stem + std::to_string(n); }

}  // namespace

// Must agree with the names SelectionFromNames accepts and SettingsSelection::Writes knows. The
// recorded group is left out because its values are never written.
const std::vector<std::string> kRestorableGroups = {kPositions, kFactoryPositions, kFlags, kHead};

// The order of the pushes is the order of the list. Without film it holds 34 items: 10 offsets,
// the flags word, 2 head values, 2 DACs, 10 ribbon motor values, 5 counters and 4 texts. A
// retransfer model adds 9 film motor values and 3 film texts, 46 in all.
std::vector<SettingItem> SettingItems(int model) {
    std::vector<SettingItem> items;
    // The channel is stored twice, as the item name ("1" to "5") and as a number, so that a writer
    // need not parse the name.
    for (auto [group, copy] :
         {std::pair{kPositions, OffsetCopy::User}, std::pair{kFactoryPositions, OffsetCopy::Factory}})
        for (int channel = 1; channel <= kPositionChannels; ++channel)
            items.push_back(
                {group, std::to_string(channel), SettingKind::kOffset, cmd::ReadPosition(copy, channel), channel});
    items.push_back({kFlags, setting_item::kFlagsWord, SettingKind::kFlags, cmd::ReadSettings()});
    items.push_back({kHead, setting_item::kHeadDac, SettingKind::kHeadDac, cmd::ReadDac(cmd::kDacHeadVoltage)});
    items.push_back({kHead, setting_item::kHeadSerial, SettingKind::kHeadCode, cmd::PrintHeadSerial()});

    const bool film = IsRetransferModel(model);
    // Recorded items keep channel at 0, since only offsets carry a position channel.
    auto recorded = [&](std::string item, Command read) {
        items.push_back({kRecorded, std::move(item), SettingKind::kRecorded, std::move(read)});
    };
    for (int channel : {5, 6}) recorded(Numbered("dac-", channel), cmd::ReadDac(channel));
    for (auto [stem, side] :
         {std::pair{"ribbon-motor-take-", Side::Take}, std::pair{"ribbon-motor-supply-", Side::Supply}})
        for (int item = 1; item <= kRibbonMotorItems; ++item)
            recorded(Numbered(stem, item), cmd::ReadRibbonMotor(side, item));
    if (film) {
        // The take side has the single item 1, while the supply side runs from 1 to 8.
        recorded("film-motor-take-1", cmd::ReadFilmMotor(Side::Take, 1));
        for (int item = 1; item <= kFilmSupplyItems; ++item)
            recorded(Numbered("film-motor-supply-", item), cmd::ReadFilmMotor(Side::Supply, item));
    }
    for (const RecordedCounter& counter : kCounters) recorded(counter.item, cmd::ReadCounter(counter.counter));
    // The film texts are skipped on models without film, so their read commands are not even
    // built.
    for (const RecordedText& text : kTexts)
        if (film || !text.film) recorded(text.item, text.read());
    return items;
}

// The pointer leads into the caller's vector: it dangles once that vector is destroyed or
// reallocated, so a temporary list must not be passed if the result is kept.
const SettingItem* FindSettingItem(const std::vector<SettingItem>& items, const std::string& group,
                                   const std::string& item) {
    for (const SettingItem& candidate : items)
        if (candidate.group == group && candidate.item == item) return &candidate;
    return nullptr;
}

// A head code and a recorded value have no numeric limits, so they get the whole int64_t range.
SettingLimits LimitsOf(SettingKind kind) {
    switch (kind) {
    case SettingKind::kOffset: return {kOffsetMin, kOffsetMax};
    case SettingKind::kFlags: return {0, kFlagsMax};
    case SettingKind::kHeadDac: return {kDacMin, kDacMax};
    case SettingKind::kHeadCode:
    case SettingKind::kRecorded: break;
    }
    return {INT64_MIN, INT64_MAX};
}

bool SettingInRange(SettingKind kind, const SettingsValue& value) {
    switch (kind) {
    case SettingKind::kOffset:
    case SettingKind::kFlags:
    case SettingKind::kHeadDac: {
        const SettingLimits limits = LimitsOf(kind);
        const int64_t* number = value.Number();
        // Both ends are allowed: an offset of 127 passes and 128 does not. A missing value, a real
        // number or a text has no Number() and is refused before the comparison.
        return number && *number >= limits.low && *number <= limits.high;
    }
    case SettingKind::kHeadCode: {
        const std::string* text = value.Text();
        return text && TphCodeWellFormed(Utf8ToWide(*text));
    }
    case SettingKind::kRecorded: break;
    }
    return true;
}

// A group not listed here, the recorded one among them, is not written. The flags word and its
// contact bit exclude each other: the default selection writes the bit alone, and choosing flags
// writes the word alone, so the bit is not written twice.
bool SettingsSelection::Writes(const std::string& group, const std::string& item) const {
    if (group == kPositions) return positions;
    if (group == kFactoryPositions) return factoryPositions;
    // The contact station's bit goes with the user offsets, unless the whole word is written.
    if (group == kFlags) return item == setting_item::kContactBit ? positions && !flags : flags;
    if (group == kHead) return head;
    return false;
}

// No names means the default selection, not an empty one. On an unknown name *selection stays
// untouched and the first such name is reported; unknown may be null, selection may not. Repeated
// names do no harm.
bool SelectionFromNames(const std::vector<std::string>& names, SettingsSelection* selection, std::string* unknown) {
    if (names.empty()) {
        *selection = {};
        return true;
    }
    // Starts with nothing chosen, so the names replace the defaults instead of adding to them:
    // "flags" alone leaves the user offsets and the head unwritten.
    SettingsSelection chosen{false, false, false, false};
    for (const std::string& name : names) {
        if (name == kPositions) chosen.positions = true;
        else if (name == kFactoryPositions) chosen.factoryPositions = true;
        else if (name == kFlags) chosen.flags = true;
        else if (name == kHead) chosen.head = true;
        else {
            if (unknown) *unknown = name;
            return false;
        }
    }
    *selection = chosen;
    return true;
}

// A word that is no number is passed through as it is, so a missing word gives a missing bit with
// the same result code.
SettingsValue ContactBitOf(const SettingsValue& word) {
    const int64_t* number = word.Number();
    if (!number) return word;
    return SettingsValue((*number & kOptionExtendedStationOffset) ? 1 : 0);
}

std::vector<SettingsRow> CompareSettings(const SettingsSnapshot& file, const SettingsSnapshot& printer,
                                         const SettingsSelection& selection) {
    std::vector<SettingsRow> rows;
    auto add = [&](const std::string& group, const std::string& item, SettingsValue inFile, SettingsValue inPrinter) {
        SettingsRow row{group, item, std::move(inFile), std::move(inPrinter)};
        // Reads the values from the row because the parameters have been moved from. Missing is
        // tested first, so two missing values count as kMissing and not as kSame. Equality
        // includes the type: a whole 5 and a real 5.0 differ.
        row.state = row.file.IsMissing() || row.printer.IsMissing() ? SettingState::kMissing
                    : row.file == row.printer                       ? SettingState::kSame
                                                                    : SettingState::kDiffers;
        // Tells only that the selection covers the value; Planned() adds whether there is
        // something to write.
        row.restored = selection.Writes(group, item);
        rows.push_back(std::move(row));
    };
    // An item the snapshot lacks becomes a missing value with kOk as its result, unlike a failed
    // read, which keeps its own code.
    auto valueOf = [](const SettingsSnapshot& snapshot, const std::string& group, const std::string& item) {
        const SettingsValue* value = snapshot.Find(group, item);
        return value ? *value : SettingsValue();
    };
    auto addEntry = [&](const SettingsEntry& entry) {
        const SettingsValue inFile = valueOf(file, entry.group, entry.item);
        const SettingsValue inPrinter = valueOf(printer, entry.group, entry.item);
        add(entry.group, entry.item, inFile, inPrinter);
        if (entry.group == kFlags && entry.item == setting_item::kFlagsWord)
            add(kFlags, setting_item::kContactBit, ContactBitOf(inFile), ContactBitOf(inPrinter));
    };
    // The printer's entries come first, then those found only in the file; the Find below keeps a
    // shared value from getting a second row.
    for (const SettingsEntry& entry : printer.entries) addEntry(entry);
    for (const SettingsEntry& entry : file.entries)
        if (!printer.Find(entry.group, entry.item)) addEntry(entry);
    return rows;
}

}  // namespace halvex
