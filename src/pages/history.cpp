/*
 * Turns a finished page outcome into a history record, stores it as one JSON line in the printer's
 * own file, and reads such files back. On the way out, HistoryRecordOf builds the record,
 * HistoryLine serialises it and AppendHistoryRecord picks the file from serial and model. On the
 * way in, ReadHistoryFile splits the file into lines and ParseHistoryLine rebuilds each record, so
 * a key renamed in one of the two line functions must be renamed in the other.
 */
#include "pages/history.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "pages/outcome_json.h"
#include "platform/state_files.h"
#include "platform/text.h"
#include "service/factory_fn.h"

#ifndef HALVEX_TOOL_VERSION
// Used only when the build does not define a version itself.
#define HALVEX_TOOL_VERSION "0.0.0"
#endif

namespace halvex {

using json = nlohmann::json;

namespace {

// The first entry with the key wins. The pointer leads into the record, so it lasts only while
// that record is alive and unchanged.
const OutcomeValue* FindIn(const OutcomeValue::Record& record, std::string_view key) {
    for (const auto& [name, value] : record)
        if (name == key) return &value;
    return nullptr;
}

// JSON that does not convert to a record gives an empty one, so a damaged part does not cost the
// rest of the line.
OutcomeValue::Record RecordFromJson(const json& j) {
    const OutcomeValue value = OutcomeValueFromJson(j);
    const OutcomeValue::Record* record = value.As<OutcomeValue::Record>();
    return record ? *record : OutcomeValue::Record{};
}

json RecordJson(const OutcomeValue::Record& record) {
    // Starting from an object makes an empty record come out as {} rather than null. If a key
    // occurs twice, the later value is the one written.
    json out = json::object();
    for (const auto& [key, value] : record) out[key] = OutcomeValueJson(value);
    return out;
}

}  // namespace

const OutcomeValue* HistoryRecord::Figure(std::string_view key) const { return FindIn(figures, key); }
const OutcomeValue* HistoryRecord::Argument(std::string_view key) const { return FindIn(arguments, key); }

// A figure hides an argument of the same name even when it is not a number: with the figure
// "value" a text and the argument "value" 5, the result is nothing, not 5.
std::optional<double> HistoryRecord::Number(std::string_view key) const {
    const OutcomeValue* value = Figure(key);
    if (!value) value = Argument(key);
    if (!value) return std::nullopt;
    if (const int64_t* whole = value->As<int64_t>()) return static_cast<double>(*whole);
    if (const double* real = value->As<double>()) return *real;
    return std::nullopt;
}

// Empty both for a missing key and for a value that is not a text, so a caller cannot tell these
// from an empty text.
std::wstring HistoryRecord::Text(std::string_view key) const {
    const OutcomeValue* value = Figure(key);
    if (!value) value = Argument(key);
    const std::wstring* text = value ? value->As<std::wstring>() : nullptr;
    return text ? *text : std::wstring();
}

HistoryRecord HistoryRecordOf(const PageOutcome& outcome, const std::string& frontEnd, const std::string& time) {
    HistoryRecord record;
    record.time = time;
    record.version = ToolVersion();
    record.frontEnd = frontEnd;
    record.model = outcome.printer.modelName;
    record.modelNumber = outcome.printer.model;
    record.serial = outcome.printer.serial;
    record.operation = outcome.operation;
    record.arguments = outcome.arguments;
    record.result = outcome.result;
    record.resultText = outcome.resultText;
    // The figures as the command line's JSON has them, and those kept for the history alone.
    for (const NamedValue& named : outcome.values)
        if (named.show != ValueShow::kTextOnly && named.show != ValueShow::kHeadline)
            record.figures.emplace_back(named.key, named.value);
    return record;
}

std::string HistoryLine(const HistoryRecord& r) {
    json j = {{"time", r.time},
              {"version", r.version},
              {"front_end", r.frontEnd},
              {"model", WideToUtf8(r.model)},
              {"model_number", r.modelNumber},
              {"serial", WideToUtf8(r.serial)},
              {"operation", r.operation},
              {"arguments", RecordJson(r.arguments)},
              {"result", r.result},
              {"result_text", WideToUtf8(r.resultText)},
              {"figures", RecordJson(r.figures)}};
    // A printer's text may hold bytes that are no UTF-8; they are kept replaced, not thrown on.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<HistoryRecord> ParseHistoryLine(const std::string& line) {
    // With exceptions switched off, bad JSON comes back as a discarded value, which the next line
    // turns into nothing.
    const json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("operation") || !j.contains("time")) return std::nullopt;
    // The contains check must come first, because [] on a const object may not be used with a
    // missing key. A field that is missing or of the wrong type becomes an empty text, or 0 in the
    // number helper below.
    auto text = [&](const char* key) { return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : ""; };
    auto number = [&](const char* key) { return j.contains(key) && j[key].is_number() ? j[key].get<int64_t>() : 0; };
    HistoryRecord r;
    r.time = text("time");
    r.version = text("version");
    r.frontEnd = text("front_end");
    r.model = Utf8ToWide(text("model"));
    r.modelNumber = static_cast<int>(number("model_number"));
    r.serial = Utf8ToWide(text("serial"));
    r.operation = text("operation");
    if (j.contains("arguments")) r.arguments = RecordFromJson(j["arguments"]);
    r.result = static_cast<Result>(number("result"));
    r.resultText = Utf8ToWide(text("result_text"));
    if (j.contains("figures")) r.figures = RecordFromJson(j["figures"]);
    return r;
}

std::string UtcTimeNow() {
    using namespace std::chrono;
    // The clock counts from 1970 in UTC. Second 90061 splits into day 1 and a rest of 3661
    // seconds, which gives "1970-01-02T01:01:01Z".
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{now - day};
    return Format("%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
}

const char* ToolVersion() { return HALVEX_TOOL_VERSION; }

std::string HistoryFileName(const std::wstring& serial, const std::wstring& model) {
    // Printers of one model whose serial could not be read share one file.
    const std::wstring stem = serial.empty() ? L"unknown-" + SafeFileNamePart(model) : SafeFileNamePart(serial);
    return WideToUtf8(stem) + ".jsonl";
}

std::string HistoryFolder(std::string* error) { return StateSubfolder("history", error); }

bool AppendHistoryRecord(const HistoryRecord& record, std::string* error) {
    const std::string folder = HistoryFolder(error);
    if (folder.empty()) return false;
    const std::string path = folder + "/" + HistoryFileName(record.serial, record.model);
    return AppendLineDurably(path, HistoryLine(record), error);
}

HistoryRead ReadHistoryFile(const std::string& path) {
    HistoryRead read;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives no records and no warning.
    if (!in) return read;
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    int number = 0;
    while (start < contents.size()) {
        const size_t end = contents.find('\n', start);
        // A file that ends in a line break leaves the loop before this point, so last is true only
        // for text after the final line break. Such a line is still kept when it parses.
        const bool last = end == std::string::npos;
        const std::string line = contents.substr(start, last ? std::string::npos : end - start);
        start = last ? contents.size() : end + 1;
        // Counted before empty lines are skipped, so the number in a warning matches the line in
        // the file.
        ++number;
        if (line.empty()) continue;
        if (std::optional<HistoryRecord> record = ParseHistoryLine(line)) {
            read.records.push_back(std::move(*record));
        } else if (last) {
            // Only an append cut short leaves a last line without its line end.
            read.warnings.push_back(
                Format("%s: line %d is torn (an append that did not finish); skipped", path.c_str(), number));
        } else {
            read.warnings.push_back(Format("%s: line %d is no record; skipped", path.c_str(), number));
        }
    }
    return read;
}

HistoryRead ReadPrinterHistory(const std::wstring& serial) {
    std::string error;
    const std::string folder = HistoryFolder(&error);
    // A folder that cannot be had is reported as the only warning, while a printer without a file
    // yet gives an empty result.
    if (folder.empty()) return {{}, {error}};
    const std::string path = folder + "/" + HistoryFileName(serial, L"");
    if (!std::filesystem::exists(path)) return {};
    return ReadHistoryFile(path);
}

}  // namespace halvex
