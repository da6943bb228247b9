/*
 * Gathers a printer's history, and a live read if there is one, into a ServiceReport, and derives
 * from it the changes, pictures and series that the HTML and JSON writers show. MakeServiceReport
 * comes first; the other functions take the finished report as const, keep no state and work out
 * their answer anew on each call. The search for the latest record runs from the back, so it
 * counts on the records being in order of time, oldest first. Figures are looked up by name and
 * checked for type, and a missing or mistyped one becomes a default instead of an error.
 */
#include "report/service_report.h"

#include <algorithm>

#include "pages/printer_info.h"
#include "platform/text.h"

namespace halvex {

namespace {

// The English title of each operation the history names; the language tables translate it.
struct OperationName {
    const char* operation;
    const wchar_t* title;
};
// The operations must match the recorded text exactly, and the titles are keys for the language
// tables, so rewording one also breaks the link to its translations. Several operations may share
// a title, as calibrate.test_chart and chart.print do.
constexpr OperationName kOperationTitles[] = {
    {"calibrate.ribbon_led", L"Calibrate Ribbon LED"},
    {"calibrate.print_head.renew", L"Renew the print head"},
    {"calibrate.head_voltage.lower", L"Lower the print head voltage"},
    {"calibrate.head_voltage.raise", L"Raise the print head voltage"},
    {"calibrate.ribbon_motors.calibrate", L"Calibrate the ribbon motors"},
    {"calibrate.ribbon_motors.adjust", L"Fine adjust the ribbon motors"},
    {"calibrate.offsets.apply", L"Change the print position offsets"},
    {"calibrate.offsets.reset", L"Reset the print position offsets"},
    {"calibrate.test_chart", L"Print the test chart"},
    {"chart.print", L"Print the test chart"},
    {"calibrate.contact_station", L"Calibrate the contact station"},
    {"calibrate.contact_offset.write", L"Write the contact station offset"},
    {"calibrate.contactless_offset.write", L"Write the contactless station offset"},
    {"module.sensors", L"Read the module sensors"},
    {"module.motor", L"Drive a motor"},
    {"module.position", L"Move to a position"},
    {"module.adf_test", L"ADF test"},
    {"other.sensor", L"Read a sensor"},
    {"other.roller", L"Drive the card roller motor"},
    {"other.fan", L"Switch the print head fan"},
    {"other.lamp", L"Switch the ribbon LED"},
    {"other.temperature", L"Read the temperature"},
    {"other.encoder.select", L"Select an encoder"},
    {"other.encoder.read", L"Read an encoder count"},
    {"retransfer.sensor", L"Read a sensor"},
    {"retransfer.motor", L"Drive a motor"},
    {"retransfer.position", L"Move a cam to a position"},
    {"retransfer.adc", L"Read an ADC channel"},
    {"retransfer.film_motor.adjust", L"Fine adjust the film motor"},
    {"mag.encode", L"Encode tracks"},
    {"mag.read", L"Read tracks"},
    {"mag.eject", L"Eject the card"},
    {"mag.batch", L"Magnetic stripe batch test"},
    {"info.read", L"Read the printer information"},
};

// Searches from the back and passes over records that usable rejects, so an older good record is
// found behind a newer one without data. The pointer leads into report.records and is valid only
// while that vector is unchanged; null means no match.
const HistoryRecord* Latest(const ServiceReport& report, const char* operation,
                            bool (*usable)(const HistoryRecord&) = nullptr) {
    for (auto it = report.records.rbegin(); it != report.records.rend(); ++it)
        if (it->operation == operation && (!usable || usable(*it))) return &*it;
    return nullptr;
}

// Null covers both a figure that is absent and one that is not a list.
const OutcomeValue::List* ListFigure(const HistoryRecord& r, const char* key) {
    const OutcomeValue* value = r.Figure(key);
    return value ? value->As<OutcomeValue::List>() : nullptr;
}

// A value of a card's row.
const OutcomeValue* Cell(const OutcomeValue& row, const char* key) {
    // A row that is not a record has no cells, so it counts as lacking the key.
    const OutcomeValue::Record* record = row.As<OutcomeValue::Record>();
    if (!record) return nullptr;
    for (const auto& [name, value] : *record)
        if (name == key) return &value;
    return nullptr;
}

// LatestMagBatch and LatestAdfTest dereference ListFigure(*r, "cards") without a check. They may
// do so because Latest only gives them records that passed this filter.
bool HasCards(const HistoryRecord& r) {
    const OutcomeValue::List* cards = ListFigure(r, "cards");
    return cards && !cards->empty();
}

}  // namespace

ServiceReport MakeServiceReport(const std::wstring& serial, const PageOutcome* liveRead, HistoryRead history) {
    ServiceReport report;
    report.serial = serial;
    report.generated = UtcTimeNow();
    // The records have to be moved in before the model is taken and before Latest is called, since
    // both read report.records.
    report.records = std::move(history.records);
    report.warnings = std::move(history.warnings);
    // The newest record supplies the model for now; a live read replaces it below if it brings a
    // name that is not empty.
    if (!report.records.empty()) report.model = report.records.back().model;
    // A connected read rules out the history's information even if it has no usable "info" of its
    // own. In that case info stays empty and is not filled from an older read.
    if (liveRead && liveRead->connected) {
        report.live = true;
        report.infoTime = report.generated;
        if (const OutcomeValue* info = liveRead->Find("info"))
            if (const OutcomeValue::Record* rows = info->As<OutcomeValue::Record>()) report.info = *rows;
        const std::wstring name = liveRead->Text("name");
        if (!name.empty()) report.model = name;
    } else if (const HistoryRecord* read = Latest(report, "info.read")) {
        report.infoTime = read->time;
        if (const OutcomeValue* info = read->Figure("info"))
            if (const OutcomeValue::Record* rows = info->As<OutcomeValue::Record>()) report.info = *rows;
    }
    return report;
}

std::vector<ReportChange> ReportChanges(const ServiceReport& report) {
    std::vector<ReportChange> changes;
    for (const HistoryRecord& r : report.records) {
        // A failed operation is not listed as a change, even if it recorded figures.
        if (r.result != kOk) continue;
        for (const auto& [key, after] : r.figures) {
            const size_t stem = key.rfind("_after");
            // "_after" has 6 characters and must end the key: in "voltage_after" it starts at 7
            // and 7 + 6 is the full length of 13, while "voltage_after_x" has 15 and is passed
            // over.
            if (stem == std::string::npos || stem + 6 != key.size()) continue;
            const std::string what = key.substr(0, stem);
            // The partner is looked up in the same record; without one, the change is still
            // listed, with a default value as its before.
            const OutcomeValue* before = r.Figure(what + "_before");
            changes.push_back({r.time, r.operation, what, before ? *before : OutcomeValue(), after});
        }
    }
    return changes;
}

std::optional<MagBatchPicture> LatestMagBatch(const ServiceReport& report) {
    const HistoryRecord* r = Latest(report, "mag.batch", &HasCards);
    if (!r) return std::nullopt;
    MagBatchPicture picture;
    picture.time = r->time;
    picture.coercivity = r->Text("coercivity");
    for (const OutcomeValue& row : *ListFigure(*r, "cards")) {
        const OutcomeValue* grade = Cell(row, "grade");
        const std::wstring* text = grade ? grade->As<std::wstring>() : nullptr;
        // A card without a text grade still takes its place, because the writers number the cards
        // by position.
        picture.grades.push_back(text ? *text : L"error");
    }
    // A rate that was not recorded counts as 0.
    picture.ok1 = r->Number("ok1").value_or(0);
    picture.ok2 = r->Number("ok2").value_or(0);
    picture.verdict = r->Text("verdict");
    return picture;
}

std::optional<AdfPicture> LatestAdfTest(const ServiceReport& report) {
    const HistoryRecord* r = Latest(report, "module.adf_test", &HasCards);
    if (!r) return std::nullopt;
    AdfPicture picture;
    picture.time = r->time;
    const OutcomeValue* asked = r->Argument("cards");
    const int64_t* count = asked ? asked->As<int64_t>() : nullptr;
    // This is the number of cards asked for, which can differ from the size of fed; 0 means it was
    // not recorded as an integer.
    picture.cards = count ? static_cast<int>(*count) : 0;
    for (const OutcomeValue& row : *ListFigure(*r, "cards")) {
        const OutcomeValue* result = Cell(row, "result");
        const OutcomeValue* text = Cell(row, "text");
        const int64_t* code = result ? result->As<int64_t>() : nullptr;
        const std::wstring* words = text ? text->As<std::wstring>() : nullptr;
        // Only a recorded integer 0 counts as passed, so a card whose result is missing or of
        // another type is shown as failed.
        picture.fed.emplace_back(code && *code == 0, words ? *words : std::wstring());
    }
    return picture;
}

std::vector<VisitPoint> VisitSeries(const ServiceReport& report, const char* figure) {
    std::vector<VisitPoint> points;
    for (const HistoryRecord& r : report.records)
        if (r.operation == "info.read")
            if (const OutcomeValue* value = r.Figure(figure); value && !value->IsNull())
                if (std::optional<double> number = r.Number(figure)) points.push_back({r.time, *number});
    // ISO 8601 times of one format sort by time when compared as text. The stable sort keeps
    // readings with equal times in record order.
    std::stable_sort(points.begin(), points.end(),
                     [](const VisitPoint& a, const VisitPoint& b) { return a.time < b.time; });
    return points;
}

std::string ReportFileName(const ServiceReport& report) {
    // The history's own file name rules keep the serial from naming a path.
    std::string stem = HistoryFileName(report.serial, L"");
    // Cuts the 6 characters of ".jsonl", so "abc.jsonl" leaves "abc". This relies on
    // HistoryFileName ending its result that way. With the date added, two reports on one day for
    // the same serial get the same name.
    stem.resize(stem.size() - std::string(".jsonl").size());
    return "halvex-report-" + stem + "-" + report.generated.substr(0, 10) + ".html";
}

std::wstring OperationTitle(LanguageTable& table, const std::string& operation) {
    for (const OperationName& name : kOperationTitles)
        if (operation == name.operation) return table.TranslateText(name.title);
    // An operation without a title is shown under its recorded name, so history entries of unknown
    // kinds stay readable.
    return Utf8ToWide(operation);
}

}  // namespace halvex
