#pragma once
// A printer's settings as a file keeps them: who the printer was (its identity) and its values
// in groups, each exactly as the printer reported it, or missing with the result code of the
// read that failed. The file is JSON with "format_version": 1; a file of another version, a
// damaged file or one without its identity or a group is refused as a whole.
#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/errors.h"

namespace halvex {

inline constexpr int kSettingsFormatVersion = 1;

// The groups of a snapshot, in file order.
namespace settings_group {
inline constexpr const char* kPositions = "positions";                 // user copies of the offsets
inline constexpr const char* kFactoryPositions = "factory-positions";  // factory copies
inline constexpr const char* kFlags = "flags";                         // the setting flags word
inline constexpr const char* kHead = "head";                           // print head DAC and serial
inline constexpr const char* kRecorded = "recorded";                   // shown, never written back
}  // namespace settings_group
inline constexpr std::array<const char*, 5> kSettingsGroups = {
    settings_group::kPositions, settings_group::kFactoryPositions, settings_group::kFlags, settings_group::kHead,
    settings_group::kRecorded};

// One value: a whole number, a real number or a text as the printer gave it; or missing, with
// the result of the read that failed.
class SettingsValue {
public:
    SettingsValue() = default;  // missing, without a result
    template <std::integral T>
    requires(!std::same_as<T, bool>) SettingsValue(T number) : m_value(static_cast<int64_t>(number)) {}
    SettingsValue(double real) : m_value(real) {}
    SettingsValue(std::string text) : m_value(std::move(text)) {}
    static SettingsValue Missing(Result result);

    bool IsMissing() const { return std::holds_alternative<std::monostate>(m_value); }
    Result MissingResult() const { return m_missing; }
    const int64_t* Number() const { return std::get_if<int64_t>(&m_value); }
    const double* Real() const { return std::get_if<double>(&m_value); }
    const std::string* Text() const { return std::get_if<std::string>(&m_value); }
    // The value as a technician reads it (UTF-8); empty when missing.
    std::string Shown() const;

    bool operator==(const SettingsValue&) const = default;

private:
    std::variant<std::monostate, int64_t, double, std::string> m_value;
    Result m_missing = kOk;
};

struct SettingsEntry {
    std::string group, item;
    SettingsValue value;
};

struct SettingsIdentity {
    int32_t modelNumber = 0;
    std::string modelName;
    uint16_t productId = 0;
    std::string printerSerial;
    std::string firmwareVersion;
    std::string headSerial;
    std::string time;         // UTC, ISO 8601 ("2024-05-01T08:30:00Z")
    std::string toolVersion;  // the tool that saved the file
};

struct SettingsSnapshot {
    SettingsIdentity identity;
    std::vector<std::string> groups;     // the groups the file holds, in its order
    std::vector<SettingsEntry> entries;  // the values, group by group

    bool HasGroup(std::string_view group) const;
    // The value of an item; nullptr when the snapshot has none.
    const SettingsValue* Find(std::string_view group, std::string_view item) const;
    // Adds a value (and its group, the first time).
    void Add(const std::string& group, const std::string& item, SettingsValue value);
};

// Why a text is not a snapshot.
enum class SnapshotFault {
    kNone,
    kDamaged,        // not JSON, or not a JSON object
    kFormatVersion,  // no "format_version", or one other than 1
    kMissingPart,    // no identity or no group of that name
    kBadValue,       // a value of a kind no printer gives (where: "positions 1")
};
struct SnapshotProblem {
    SnapshotFault fault = SnapshotFault::kNone;
    std::string where;   // the group or value concerned ("positions", "positions 1")
    std::string detail;  // the parser's message, or the version found
};

// The snapshot as the file's JSON text (two-space indents, a line end at the end).
std::string SnapshotJson(const SettingsSnapshot& snapshot);
// Reads a snapshot; false with *problem saying why the text is none.
bool ParseSnapshot(const std::string& text, SettingsSnapshot* snapshot, SnapshotProblem* problem);

// The time now in UTC, ISO 8601: "2024-05-01T08:30:00Z", or with compact set the form a file
// name can carry everywhere, "20240501T083000Z".
std::string UtcTimeText(bool compact = false);
// The version of this tool, as a snapshot records it.
const char* SettingsToolVersion();

}  // namespace halvex
