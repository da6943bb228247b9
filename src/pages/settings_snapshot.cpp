/*
 * Turns a settings snapshot into JSON text and back. SnapshotJson writes the version, the identity
 * and then the groups, with ValueJson choosing the form of each value; ParseSnapshot goes the
 * other way through IdentityFromJson and ValueFromJson, and passes the first fault up through
 * Fail. Reading is all or nothing: the result is built in a local snapshot and handed over only
 * after the last check. The writing and reading helpers share their keys and the table of identity
 * texts, so a change of format has to keep both sides in step.
 */
#include "pages/settings_snapshot.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/text.h"

#ifndef HALVEX_TOOL_VERSION
// Used when the build does not define the version itself.
#define HALVEX_TOOL_VERSION "unknown"
#endif

namespace halvex {

namespace {

using json = nlohmann::ordered_json;

// Keys of the file.
constexpr const char* kFormatVersionKey = "format_version";
constexpr const char* kIdentityKey = "identity";
constexpr const char* kMissingKey = "missing";
constexpr const char* kResultKey = "result";

// A missing value becomes an object with two members, "missing" set to true and the result code,
// which no printer value can be mistaken for because those are plain numbers or texts.
json ValueJson(const SettingsValue& value) {
    if (const int64_t* number = value.Number()) return *number;
    if (const double* real = value.Real()) return *real;
    if (const std::string* text = value.Text()) return *text;
    return {{kMissingKey, true}, {kResultKey, value.MissingResult()}};
}

// A value of the file; false for a kind no printer gives.
bool ValueFromJson(const json& j, SettingsValue* value) {
    if (j.is_number_integer()) {
        // Anything above INT64_MAX would turn negative in the conversion below:
        // 9223372036854775808 is refused, 9223372036854775807 is kept.
        if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
        *value = SettingsValue(j.get<int64_t>());
        return true;
    }
    if (j.is_number_float()) {
        *value = SettingsValue(j.get<double>());
        return true;
    }
    if (j.is_string()) {
        *value = SettingsValue(j.get<std::string>());
        return true;
    }
    // The exact form ValueJson writes, with no further members allowed. is_object must come first,
    // as value() throws on anything but an object; the bound on the code comes before its
    // conversion to Result.
    if (j.is_object() && j.size() == 2 && j.value(kMissingKey, json()) == true && j.contains(kResultKey) &&
        j[kResultKey].is_number_unsigned() && j[kResultKey].get<uint64_t>() <= UINT32_MAX) {
        *value = SettingsValue::Missing(j[kResultKey].get<Result>());
        return true;
    }
    // Null, true or false, arrays and other objects end up here.
    return false;
}

std::string ProductIdText(uint16_t id) { return Format("0x%04X", id); }

// The identity's texts, by key.
struct IdentityText {
    const char* key;
    // A pointer to the member, so that one table serves both writing and reading; a text added to
    // the table is handled in both directions.
    std::string SettingsIdentity::*field;
};
constexpr IdentityText kIdentityTexts[] = {
    {"model_name", &SettingsIdentity::modelName},
    {"printer_serial", &SettingsIdentity::printerSerial},
    {"firmware_version", &SettingsIdentity::firmwareVersion},
    {"head_serial", &SettingsIdentity::headSerial},
    {"time", &SettingsIdentity::time},
    {"tool_version", &SettingsIdentity::toolVersion},
};

// The JSON type keeps the order of insertion, so model_name is set ahead of product_id by hand and
// left out of the loop.
json IdentityJson(const SettingsIdentity& identity) {
    json out = {{"model_number", identity.modelNumber}};
    out["model_name"] = identity.modelName;
    out["product_id"] = ProductIdText(identity.productId);
    for (const IdentityText& text : kIdentityTexts)
        if (text.field != &SettingsIdentity::modelName) out[text.key] = identity.*text.field;
    return out;
}

// Returns false every time, so a caller can report and leave in one statement. problem may be null
// when the reason is not wanted.
bool Fail(SnapshotProblem* problem, SnapshotFault fault, std::string where, std::string detail = {}) {
    if (problem) *problem = {fault, std::move(where), std::move(detail)};
    return false;
}

// Fills *identity as it goes, so after a failure it may be half filled; ParseSnapshot passes its
// local copy for that reason.
bool IdentityFromJson(const json& j, SettingsIdentity* identity, SnapshotProblem* problem) {
    if (!j.is_object()) return Fail(problem, SnapshotFault::kMissingPart, kIdentityKey);
    // An absent model number becomes null and fails the check below, unlike the other identity
    // values, which have defaults.
    const json& model = j.value("model_number", json());
    if (!model.is_number_integer() || model.get<int64_t>() < INT32_MIN || model.get<int64_t>() > INT32_MAX)
        return Fail(problem, SnapshotFault::kBadValue, "identity model_number");
    identity->modelNumber = model.get<int32_t>();
    for (const IdentityText& text : kIdentityTexts) {
        // An absent text reads as empty; one that is present but not a string is refused.
        const json& value = j.value(text.key, json(""));
        if (!value.is_string()) return Fail(problem, SnapshotFault::kBadValue, std::string("identity ") + text.key);
        identity->*text.field = value.get<std::string>();
    }
    const json& product = j.value("product_id", json("0x0000"));
    unsigned id = 0;
    char end = 0;
    // Exactly one conversion must succeed. "0x12AB" gives 1; "0x12ABC" gives 2, because %c catches
    // the fifth digit; "12AB" gives 0 for want of the prefix.
    if (!product.is_string() || std::sscanf(product.get<std::string>().c_str(), "0x%4x%c", &id, &end) != 1)
        return Fail(problem, SnapshotFault::kBadValue, "identity product_id");
    identity->productId = static_cast<uint16_t>(id);
    return true;
}

}  // namespace

// m_value stays at monostate, which is what IsMissing tests; the result code alone does not make a
// value missing.
SettingsValue SettingsValue::Missing(Result result) {
    SettingsValue value;
    value.m_missing = result;
    return value;
}

// For display only: a real 24.5 shows as "24.50", whereas ValueJson passes the number on
// unrounded.
std::string SettingsValue::Shown() const {
    if (const int64_t* number = Number()) return std::to_string(*number);
    if (const double* real = Real()) return Format("%.2f", *real);
    if (const std::string* text = Text()) return *text;
    return {};
}

bool SettingsSnapshot::HasGroup(std::string_view group) const {
    for (const std::string& name : groups)
        if (name == group) return true;
    return false;
}

// The pointer leads into entries, so a later Add may leave it dangling. With two entries of one
// name the first is found.
const SettingsValue* SettingsSnapshot::Find(std::string_view group, std::string_view item) const {
    for (const SettingsEntry& entry : entries)
        if (entry.group == group && entry.item == item) return &entry.value;
    return nullptr;
}

// Does not look for an entry of the same name. Add each name once: of two, Find would return the
// first and SnapshotJson would write the last.
void SettingsSnapshot::Add(const std::string& group, const std::string& item, SettingsValue value) {
    if (!HasGroup(group)) groups.push_back(group);
    entries.push_back({group, item, std::move(value)});
}

std::string SnapshotJson(const SettingsSnapshot& snapshot) {
    json out = {{kFormatVersionKey, kSettingsFormatVersion}, {kIdentityKey, IdentityJson(snapshot.identity)}};
    // Groups are created before their values, which fixes their order and keeps a group without
    // values in the file as {}; ParseSnapshot refuses a file that lacks one.
    for (const std::string& group : snapshot.groups) out[group] = json::object();
    for (const SettingsEntry& entry : snapshot.entries) out[entry.group][entry.item] = ValueJson(entry.value);
    // A printer text that is no UTF-8 keeps its place, its odd bytes replaced.
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// *snapshot is written only on success, so a refused text leaves the caller's snapshot as it was.
bool ParseSnapshot(const std::string& text, SettingsSnapshot* snapshot, SnapshotProblem* problem) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        return Fail(problem, SnapshotFault::kDamaged, {}, e.what());
    }
    if (!j.is_object()) return Fail(problem, SnapshotFault::kDamaged, {}, "not a JSON object");
    // Checked before any other part, so a file of another version is reported as such and not as
    // lacking a part. The number must be an integer: the text "1" is refused.
    const json& version = j.value(kFormatVersionKey, json());
    if (!version.is_number_integer() || version.get<int64_t>() != kSettingsFormatVersion)
        return Fail(problem, SnapshotFault::kFormatVersion, kFormatVersionKey,
                    version.is_null() ? "none" : version.dump());

    SettingsSnapshot out;
    if (!j.contains(kIdentityKey)) return Fail(problem, SnapshotFault::kMissingPart, kIdentityKey);
    if (!IdentityFromJson(j[kIdentityKey], &out.identity, problem)) return false;
    // Goes by the fixed list of groups, so the result has their standard order whatever the
    // file's, and other top-level keys are ignored. Each group must be present, though it may be
    // empty.
    for (const char* group : kSettingsGroups) {
        if (!j.contains(group) || !j[group].is_object()) return Fail(problem, SnapshotFault::kMissingPart, group);
        out.groups.push_back(group);
        for (const auto& [item, value] : j[group].items()) {
            SettingsValue read;
            if (!ValueFromJson(value, &read))
                return Fail(problem, SnapshotFault::kBadValue, std::string(group) + " " + item);
            out.entries.push_back({group, item, std::move(read)});
        }
    }
    *snapshot = std::move(out);
    return true;
}

std::string UtcTimeText(bool compact) {
    using namespace std::chrono;
    // Cut to whole seconds first; the time of day is then what remains after taking off the whole
    // days.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    return Format(compact ? "%04d%02u%02uT%02d%02d%02dZ" : "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
}

const char* SettingsToolVersion() { return HALVEX_TOOL_VERSION; }

}  // namespace halvex
