#pragma once
// The values a settings snapshot holds, as data: each one's group and name, the command that
// reads it and how its reply is taken; for the values a restore writes back, their range; and
// which values a restore writes for the groups a technician chose.
#include <cstdint>
#include <string>
#include <vector>

#include "pages/settings_snapshot.h"
#include "protocol/commands.h"

namespace halvex {

// What a value is, which decides how its reply is read, its range and how it is written.
enum class SettingKind {
    kOffset,    // a position offset: the low byte of the reply, signed, -128 to 127 ("Swz")
    kFlags,     // the setting flags word, 0 to 0xFFFFFFFF ("Ssd")
    kHeadDac,   // the print head voltage DAC, 0 to 255 ("Tda", then the model's "Xnvr")
    kHeadCode,  // the print head serial as a renewal stores it ("Xxl" "t")
    kRecorded,  // read as the command catalogue says, never written
};

struct SettingItem {
    std::string group, item;
    SettingKind kind;
    Command read;
    int channel = 0;  // offsets: the position channel 1 to 5
};

// The item names that are not numbers.
namespace setting_item {
inline constexpr const char* kFlagsWord = "word";
// Bit 7 of the flags word: the contact station's offset range. Not a value of the file: it is
// compared, and restored on its own, from the word.
inline constexpr const char* kContactBit = "bit7";
inline constexpr const char* kHeadDac = "dac";
inline constexpr const char* kHeadSerial = "serial";
}  // namespace setting_item

// The values a printer of this model keeps, in file order (retransfer models have film values).
std::vector<SettingItem> SettingItems(int model);
// The item of a group and name among those, nullptr when there is none.
const SettingItem* FindSettingItem(const std::vector<SettingItem>& items, const std::string& group,
                                   const std::string& item);

// The range of the numbers of a kind a restore writes (the flags word: 0 to 0xFFFFFFFF).
struct SettingLimits {
    int64_t low, high;
};
SettingLimits LimitsOf(SettingKind kind);
// Whether a value a restore would write lies in its range: a number within the kind's limits,
// a print head code a renewal could have stored. Values that are never written always do.
bool SettingInRange(SettingKind kind, const SettingsValue& value);

// The groups a restore writes. By default the user offsets with the contact station's bit of
// the flags word, and the print head; the factory offsets and the whole flags word only when
// named.
struct SettingsSelection {
    bool positions = true;
    bool factoryPositions = false;
    bool flags = false;
    bool head = true;

    // Whether a restore writes this value.
    bool Writes(const std::string& group, const std::string& item) const;
};
// The selection of the groups named (the command line's --only); false with *unknown for a name
// that is no group a restore writes.
bool SelectionFromNames(const std::vector<std::string>& names, SettingsSelection* selection, std::string* unknown);
// The group names a restore may be given, for the help text.
extern const std::vector<std::string> kRestorableGroups;

// One value of a file against the printer's.
enum class SettingState { kSame, kDiffers, kMissing };
struct SettingsRow {
    std::string group, item;
    SettingsValue file, printer;  // missing when the file or the printer has none
    SettingState state = SettingState::kMissing;
    bool restored = false;  // a restore of the selection writes it when it differs

    // Whether a restore's plan holds it: a value of the selection that the file has and the
    // printer has otherwise (or did not give).
    bool Planned() const { return restored && state != SettingState::kSame && !file.IsMissing(); }
};
// Every value of either snapshot, the printer's order first; after the flags word, the contact
// station's bit of it.
std::vector<SettingsRow> CompareSettings(const SettingsSnapshot& file, const SettingsSnapshot& printer,
                                         const SettingsSelection& selection);
// Bit 7 of a flags word, 0 or 1 (missing when the word is).
SettingsValue ContactBitOf(const SettingsValue& word);

}  // namespace halvex
