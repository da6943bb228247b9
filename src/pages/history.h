#pragma once
// The service history: one JSON line per operation that tested, calibrated, moved or wrote
// something on a printer, in StateSubfolder("history")/<printer serial>.jsonl. A record is
// appended as one whole line (several processes may append at once); a reader skips a torn
// last line, which a crash can leave, with a warning, and keeps every record before it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/page_outcome.h"

namespace halvex {

struct HistoryRecord {
    std::string time;      // UTC, ISO 8601: "2024-05-01T10:20:30Z"
    std::string version;   // the tool's version
    std::string frontEnd;  // "cli" or "window"
    std::wstring model;    // the model's name
    int modelNumber = 0;
    std::wstring serial;  // empty when it could not be read
    std::string operation;
    OutcomeValue::Record arguments;
    Result result = kOk;
    std::wstring resultText;
    OutcomeValue::Record figures;  // the outcome's values (all but those only a text output shows)

    const OutcomeValue* Figure(std::string_view key) const;
    const OutcomeValue* Argument(std::string_view key) const;
    // A figure (else an argument of that name) as a number (whole or real), nothing when it is none.
    std::optional<double> Number(std::string_view key) const;
    std::wstring Text(std::string_view key) const;  // a figure or argument that is a text
};

// The record of a finished operation, made at time by a front end.
HistoryRecord HistoryRecordOf(const PageOutcome& outcome, const std::string& frontEnd, const std::string& time);
// The record as its line (JSON, no line end), and a line as its record (nothing for a line
// that is no record).
std::string HistoryLine(const HistoryRecord& record);
std::optional<HistoryRecord> ParseHistoryLine(const std::string& line);

// Now as UTC ISO 8601 text, and the tool's version.
std::string UtcTimeNow();
const char* ToolVersion();

// The file name of a printer's history: its serial made safe for a file name, or
// "unknown-<model>" when the serial could not be read; ".jsonl".
std::string HistoryFileName(const std::wstring& serial, const std::wstring& model);
// The history folder (made when missing); empty with *error set when it cannot be.
std::string HistoryFolder(std::string* error);
// Appends a record to its printer's file.
bool AppendHistoryRecord(const HistoryRecord& record, std::string* error);

struct HistoryRead {
    std::vector<HistoryRecord> records;  // oldest first, as written
    std::vector<std::string> warnings;   // a torn last line, a damaged line
};
HistoryRead ReadHistoryFile(const std::string& path);
// The history of the printer with this serial; none when there is none.
HistoryRead ReadPrinterHistory(const std::wstring& serial);

}  // namespace halvex
