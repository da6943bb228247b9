// The service report as JSON: the same content as the HTML page, for scripts.
#include "pages/outcome_json.h"
#include "pages/printer_info.h"
#include "platform/text.h"
#include "report/service_report.h"

namespace halvex {

namespace {

using json = nlohmann::json;

// Parsing the line that HistoryLine writes avoids listing the fields a second time, so a field
// added there turns up here too. Text that is not valid JSON would make parse throw.
json RecordJson(const HistoryRecord& r) { return json::parse(HistoryLine(r)); }

}  // namespace

std::string ServiceReportJson(const ServiceReport& report, LanguageTable& table) {
    json out = {{"serial", WideToUtf8(report.serial)},
                {"model", WideToUtf8(report.model)},
                {"generated", report.generated},
                {"version", ToolVersion()},
                {"live", report.live},
                {"information_read", report.infoTime},
                {"warnings", report.warnings}};
    json rows = json::array();
    for (const wchar_t* label : kInfoRowLabels) {
        const std::string key = WideToUtf8(label);
        // Starting from null gives a label without a value a row all the same. The rows follow
        // kInfoRowLabels; "key" stays untranslated so that scripts can match it in any language.
        json value = nullptr;
        for (const auto& [name, item] : report.info)
            if (name == key) value = OutcomeValueJson(item);
        rows.push_back({{"key", key}, {"label", WideToUtf8(table.TranslateText(label))}, {"value", value}});
    }
    // Information that was never read gives an empty array instead of a null row for each label,
    // so a script can tell the two cases apart.
    out["information"] = report.info.empty() ? json::array() : rows;
    // The settings as a snapshot file holds them; none for a report without the printer.
    out["settings"] = report.settings ? json::parse(SnapshotJson(*report.settings)) : json(nullptr);
    // The changes stay in the order of the records here, while the HTML page reverses them.
    json changes = json::array();
    for (const ReportChange& c : ReportChanges(report))
        changes.push_back({{"time", c.time},
                           {"operation", c.operation},
                           {"title", WideToUtf8(OperationTitle(table, c.operation))},
                           {"value", c.what},
                           {"before", OutcomeValueJson(c.before)},
                           {"after", OutcomeValueJson(c.after)}});
    out["changes"] = changes;
    // Without a batch or a test its key is left out. The two series keys are always present, and
    // their arrays may be empty or hold one reading, since the minimum of two applies only to the
    // page's charts.
    json pictures = json::object();
    if (const std::optional<MagBatchPicture> batch = LatestMagBatch(report)) {
        json grades = json::array();
        for (const std::wstring& grade : batch->grades) grades.push_back(WideToUtf8(grade));
        pictures["mag_batch"] = {{"time", batch->time},
                                 {"coercivity", WideToUtf8(batch->coercivity)},
                                 {"grades", grades},
                                 {"ok1", batch->ok1},
                                 {"ok2", batch->ok2},
                                 {"thresholds", {0.95, 0.99}},
                                 {"verdict", WideToUtf8(batch->verdict)}};
    }
    if (const std::optional<AdfPicture> test = LatestAdfTest(report)) {
        json cards = json::array();
        for (const auto& [passed, text] : test->fed) cards.push_back({{"passed", passed}, {"text", WideToUtf8(text)}});
        pictures["adf_test"] = {{"time", test->time}, {"cards_asked", test->cards}, {"cards", cards}};
    }
    for (const char* figure : {"head_voltage", "print_count"}) {
        json points = json::array();
        for (const VisitPoint& p : VisitSeries(report, figure))
            points.push_back({{"time", p.time}, {"value", p.value}});
        pictures[figure] = points;
    }
    out["pictures"] = pictures;
    json history = json::array();
    for (auto it = report.records.rbegin(); it != report.records.rend(); ++it) {
        json record = RecordJson(*it);
        // The title is added to the parsed copy, so the record in the report stays unchanged.
        record["title"] = WideToUtf8(OperationTitle(table, it->operation));
        history.push_back(record);
    }
    out["history"] = history;
    // With replace, bytes that are not valid UTF-8 come out as U+FFFD; the default handler would
    // throw and the whole report would be lost.
    return out.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace halvex
