// The service report as one self-contained HTML page: inline style sheet (with a print style
// for A4), inline SVG pictures, no script, nothing fetched. Every printer text is escaped.
#include <array>
#include <chrono>
#include <cstdio>
#include <initializer_list>

#include "localization/text_template.h"
#include "pages/outcome_json.h"
#include "pages/printer_info.h"
#include "platform/text.h"
#include "report/service_report.h"
#include "report/svg_plot.h"

namespace halvex {

namespace {

// The class names are shared with the code below: MagBatch and AdfTest pass "w1", "w2", "ng",
// "error", "pass" and "fail" as mark classes, and Legend puts its own on the dots. The colours of
// w1, w2, ng, pass and fail each stand twice, as an SVG fill and as a legend background, so a
// change has to be made in both places. Write pastes this text unescaped into the style element,
// so it must not contain a closing style tag.
constexpr char kStyle[] = R"(
body{font-family:"Noto Sans","Noto Sans CJK SC","DejaVu Sans",sans-serif;color:#1d2329;margin:24px auto;max-width:960px;font-size:14px;line-height:1.4}
h1{font-size:24px;margin:0 0 4px}h2{font-size:17px;border-bottom:2px solid #2f6f9f;padding-bottom:3px;margin:22px 0 8px}
.printer{font-size:17px;margin:0}.meta,.note{color:#56606a}.warning{color:#9c2b1c}
table{border-collapse:collapse;width:100%}th,td{border:1px solid #c9d1d8;padding:3px 7px;text-align:left;vertical-align:top}
th{background:#eef3f7}table.rows th{width:38%;font-weight:normal}td.num{font-variant-numeric:tabular-nums}
.ok{color:#1e7a34}.failed{color:#b3261e}
figure{margin:10px 0 18px;break-inside:avoid}figcaption{font-weight:bold;margin-bottom:4px}
svg text{font-size:11px;fill:#333}svg text.title{font-size:13px;font-weight:bold}
.mark{stroke:#333;stroke-width:1}.w1,.pass{fill:#2e9d4b}.w2{fill:#f0b429}.ng,.fail{fill:#d64532}.error{fill:#6b1d14}
.point{fill:#2f6f9f}.line{fill:none;stroke:#2f6f9f;stroke-width:2}.frame{fill:#fafcfd;stroke:#c9d1d8}
.track{fill:#eef1f4}.rate.met{fill:#2e9d4b}.rate.missed{fill:#d64532}.threshold{stroke:#1d2329;stroke-width:2;stroke-dasharray:4 2}
.legend span{display:inline-block;margin-right:14px}.legend i{display:inline-block;width:11px;height:11px;border-radius:6px;margin-right:4px;vertical-align:-1px;border:1px solid #333}
.legend i.w1,.legend i.pass{background:#2e9d4b}.legend i.w2{background:#f0b429}.legend i.ng,.legend i.fail{background:#d64532}
td.when{white-space:nowrap}td.figures{font-size:12px;color:#39434c}
@page{size:A4;margin:14mm}
@media print{body{margin:0;max-width:none;font-size:11px}h2{break-after:avoid}table,tr,figure{break-inside:avoid}th{background:#eee}}
)";

// The information rows in their sections: identity, status, counters, calibration and consumables.
enum InfoRow { kModelRow, kPsamRow, kFirmwareRow, kStatusRow, kSerialRow, kRegionRow, kHeadSerialRow, kPrintCountRow };
// The id becomes the section's id attribute, the title is a translation key, and the rows are
// indexes into kInfoRowLabels.
struct InfoSection {
    const char* id;
    const wchar_t* title;
    std::vector<int> rows;
};
// Together the four lists name the rows 0 to 20 once each, the counters and calibration rows as
// bare numbers. InfoSections indexes kInfoRowLabels with them unchecked, so a label inserted in
// the middle of that array shifts the numbers needed here, and one added at its end stays off the
// page until a section lists it.
const std::array<InfoSection, 4> kInfoSections = {{
    {"identity", L"Identity", {kModelRow, kPsamRow, kFirmwareRow, kSerialRow, kRegionRow, kHeadSerialRow}},
    {"status", L"Status", {kStatusRow}},
    {"counters", L"Counters", {7, 8, 9, 10, 11}},
    {"calibration", L"Calibration and consumables", {12, 13, 14, 15, 16, 17, 18, 19, 20}},
}};

// An ISO 8601 UTC time as seconds since 1970, for the time axis.
double SecondsOf(const std::string& time) {
    // These defaults stand for the fields sscanf does not reach: a bare "2024-05-01" counts as
    // midnight of that day, and an empty text gives 0.
    int y = 1970, mo = 1, d = 1, h = 0, mi = 0, sec = 0;
    std::sscanf(time.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &sec);
    const std::chrono::sys_days day = std::chrono::year{y} / mo / d;
    // Whole days since 1970 plus the time of day: "1970-01-02T00:01:00Z" gives 1 * 86400 + 0 *
    // 3600 + 1 * 60 + 0 = 86460.
    return static_cast<double>(day.time_since_epoch().count()) * 86400.0 + h * 3600.0 + mi * 60.0 + sec;
}

// Write calls the section methods in page order and each appends to m_out, so the order of calls
// is the order on the page. Text is escaped before these methods join it to markup, either
// directly or through T, E, Fill and ValueText. The report and the table are held by reference and
// must outlive the writer.
class HtmlWriter {
public:
    HtmlWriter(const ServiceReport& report, LanguageTable& table) : m_report(report), m_table(table) {}

    std::string Write(LanguageId language);

private:
    // A translated text, escaped; a printer's text, escaped.
    std::string T(const wchar_t* key) { return svg::Escape(WideToUtf8(m_table.TranslateText(key))); }
    static std::string E(const std::wstring& text) { return svg::Escape(WideToUtf8(text)); }
    static std::string E(const std::string& text) { return svg::Escape(text); }
    // The value goes into the translated template first and the result is escaped as a whole, so
    // one pass covers both.
    std::string Fill(const wchar_t* key, const std::string& value) {
        return E(FillTemplate(m_table.TranslateText(key), {Utf8ToWide(value)}));
    }
    static std::string When(const std::string& time);
    static std::string ValueText(const OutcomeValue& value);

    void Header();
    void InfoSections();
    void Settings();
    void Changes();
    void Pictures();
    // A picture's figure and caption; without its subject, the note instead and the figure
    // closed (false).
    bool OpenFigure(const char* id, const wchar_t* caption, bool present, const wchar_t* none);
    void Legend(std::initializer_list<std::pair<const char*, const wchar_t*>> items);
    void MagBatch();
    void AdfTest();
    void Visits();
    void History();

    const ServiceReport& m_report;
    LanguageTable& m_table;
    std::string m_out;
};

std::string HtmlWriter::When(const std::string& time) {
    // "2024-05-01T10:20:30Z" as "2024-05-01 10:20 UTC".
    if (time.size() < 16) return E(time);
    // The length check above guarantees both pieces: characters 0 to 9 are the date, 11 to 15 the
    // hour and minute. Without it substr would throw on a text shorter than 11 characters. The
    // seconds are dropped.
    return E(time.substr(0, 10) + " " + time.substr(11, 5) + " UTC");
}

// Tries the possible types in turn and calls itself for the items of lists and records. What it
// returns is finished markup, with the dash for null as an entity, so it must not be escaped
// again.
std::string HtmlWriter::ValueText(const OutcomeValue& value) {
    if (value.IsNull()) return "&#8212;";
    if (const std::wstring* text = value.As<std::wstring>()) return E(*text);
    // Real numbers get three decimals, so 24.5 is shown as "24.500".
    if (const double* real = value.As<double>()) return E(Format("%.3f", *real));
    if (const OutcomeValue::List* list = value.As<OutcomeValue::List>()) {
        std::string out;
        for (const OutcomeValue& item : *list) out += (out.empty() ? "" : ", ") + ValueText(item);
        return out;
    }
    if (const OutcomeValue::Record* record = value.As<OutcomeValue::Record>()) {
        std::string out;
        for (const auto& [key, item] : *record) out += (out.empty() ? "" : ", ") + E(key) + "=" + ValueText(item);
        return out;
    }
    // What is left, such as an int64_t, takes its JSON spelling.
    return E(OutcomeValueJson(value).dump());
}

void HtmlWriter::Header() {
    m_out += "<header><h1>" + T(L"Service report") + "</h1><p class=\"printer\">" + E(m_report.model) + " &#8212; " +
             E(m_report.serial) + "</p><p class=\"meta\">" + T(L"Generated:") + " " + When(m_report.generated) +
             " &#183; " + T(L"Tool version:") + " " + E(std::string(ToolVersion())) + " &#183; " +
             (m_report.live ? T(L"Read from the printer now.") : T(L"Built from the history alone.")) + "</p>";
    for (const std::string& warning : m_report.warnings) m_out += "<p class=\"warning\">" + E(warning) + "</p>";
    m_out += "</header>\n";
}

void HtmlWriter::InfoSections() {
    for (const InfoSection& section : kInfoSections) {
        m_out += "<section id=\"" + std::string(section.id) + "\"><h2>" + T(section.title) + "</h2>";
        // The heading is already written here, so a report without information still shows all
        // four sections, each with the note and its own closing tag.
        if (m_report.info.empty()) {
            m_out += "<p class=\"note\">" + T(L"The printer information was never read.") + "</p></section>\n";
            continue;
        }
        // In a live report infoTime equals the generation time that the header shows, so the date
        // is given just for information taken from the history.
        if (!m_report.live) m_out += "<p class=\"note\">" + Fill(L"As read on %s.", When(m_report.infoTime)) + "</p>";
        m_out += "<table class=\"rows\">";
        for (int row : section.rows) {
            // The untranslated label is the key into m_report.info as well as the translation key.
            // Searching by the translated text would miss the value in other languages.
            const std::string label = WideToUtf8(kInfoRowLabels[static_cast<size_t>(row)]);
            // A label that is absent from info leaves this null and the cell empty, while a value
            // that is present but null shows the dash from ValueText. The search does not stop at
            // a match, so the last of two equal keys wins.
            const OutcomeValue* value = nullptr;
            for (const auto& [key, item] : m_report.info)
                if (key == label) value = &item;
            m_out += "<tr><th>" + T(kInfoRowLabels[static_cast<size_t>(row)]) + "</th><td>" +
                     (value ? ValueText(*value) : std::string()) + "</td></tr>";
        }
        m_out += "</table></section>\n";
    }
}

void HtmlWriter::Settings() {
    m_out += "<section id=\"settings\"><h2>" + T(L"Settings") + "</h2>";
    if (!m_report.settings) {
        m_out += "<p class=\"note\">" + T(L"The settings are read only with the printer connected.") + "</p>";
    } else {
        m_out += "<table>";
        for (const SettingsEntry& entry : m_report.settings->entries)
            m_out += "<tr><th>" + svg::Escape(entry.group + " " + entry.item) + "</th><td>" +
                     (entry.value.IsMissing() ? T(L"missing") : svg::Escape(entry.value.Shown())) + "</td></tr>";
        m_out += "</table>";
    }
    m_out += "</section>\n";
}

void HtmlWriter::Changes() {
    // The first of each pair is what ReportChanges leaves of a figure's name once "_after" is cut
    // off: "dac_after" arrives here as "dac".
    static constexpr std::pair<const char*, const wchar_t*> kWhat[] = {
        {"offsets", L"User offsets 1 to 3"},
        {"dac", L"Print head DAC"},
        {"voltage", L"Print head voltage"},
        {"offset", L"Station offset"},
        {"factory_offset", L"Factory offset of the contact station"},
    };
    m_out += "<section id=\"changes\"><h2>" + T(L"Changes made") + "</h2>";
    const std::vector<ReportChange> changes = ReportChanges(m_report);
    if (changes.empty()) {
        m_out += "<p class=\"note\">" + T(L"No change was recorded.") + "</p></section>\n";
        return;
    }
    m_out += "<table><tr><th>" + T(L"Date") + "</th><th>" + T(L"Operation") + "</th><th>" + T(L"Value") + "</th><th>" +
             T(L"Before") + "</th><th>" + T(L"After") + "</th></tr>";
    // ReportChanges keeps the order of the records, so walking backwards puts the latest change on
    // top, as in History.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        // A figure that kWhat does not list keeps its raw name, so a new kind of change still
        // appears on the page before it has a title.
        std::string what = E(it->what);
        for (const auto& [stem, title] : kWhat)
            if (it->what == stem) what = T(title);
        m_out += "<tr class=\"change\"><td class=\"when\">" + When(it->time) + "</td><td>" +
                 E(OperationTitle(m_table, it->operation)) + "</td><td>" + what + "</td><td class=\"num before\">" +
                 ValueText(it->before) + "</td><td class=\"num after\">" + ValueText(it->after) + "</td></tr>";
    }
    m_out += "</table></section>\n";
}

// On true the figure is still open and the caller owes the closing tag; on false the caller must
// stop, or its output would land outside the figure. The none text is read only when present is
// false, which is what lets Visits pass nullptr.
bool HtmlWriter::OpenFigure(const char* id, const wchar_t* caption, bool present, const wchar_t* none) {
    m_out += "<figure id=\"" + std::string(id) + "\"><figcaption>" + T(caption) + "</figcaption>";
    if (!present) m_out += "<p class=\"note\">" + T(none) + "</p></figure>\n";
    return present;
}

// The class goes in unescaped, so it has to be a fixed name that kStyle has a legend rule for. The
// text is a translation key.
void HtmlWriter::Legend(std::initializer_list<std::pair<const char*, const wchar_t*>> items) {
    m_out += "<p class=\"legend\">";
    for (const auto& [cssClass, text] : items)
        m_out += "<span><i class=\"" + std::string(cssClass) + "\"></i>" + T(text) + "</span>";
    m_out += "</p>";
}

void HtmlWriter::MagBatch() {
    const std::optional<MagBatchPicture> batch = LatestMagBatch(m_report);
    if (!OpenFigure("plot-mag", L"Latest magnetic stripe batch", batch.has_value(),
                    L"No magnetic stripe batch in the history."))
        return;
    // Only the exact text "low" is labelled Lo-Co; anything else, an empty text included, reads
    // Hi-Co. The verdict is shown as recorded, without translation.
    m_out += "<p class=\"meta\">" + When(batch->time) + " &#183; " +
             T(batch->coercivity == L"low" ? L"Lo-Co" : L"Hi-Co") + " &#183; " + E(batch->verdict) + "</p>";
    std::vector<svg::Mark> marks;
    for (size_t i = 0; i < batch->grades.size(); ++i) {
        const std::wstring& grade = batch->grades[i];
        const wchar_t* title = grade == L"W1" ? L"First pass" : grade == L"W2" ? L"Second pass" : L"Failed";
        // Whatever is not W1, W2 or NG, such as the "error" that LatestMagBatch enters for a card
        // without a grade, gets the class "error" but shares the title "Failed" with NG.
        const std::string cssClass = grade == L"W1" ? "w1" : grade == L"W2" ? "w2" : grade == L"NG" ? "ng" : "error";
        const std::string card = std::to_string(i + 1);
        marks.push_back(
            {cssClass,
             WideToUtf8(m_table.TranslateText(L"Card")) + " " + card + ": " + WideToUtf8(m_table.TranslateText(title)),
             card});
    }
    m_out += svg::MarkStrip(marks);
    Legend({{"w1", L"First pass"}, {"w2", L"Second pass"}, {"ng", L"Failed"}});
    // The rates are fractions, with limits of 0.95 and 0.99. ServiceReportJson writes the same two
    // numbers as "thresholds", so both places have to change together.
    m_out += svg::RateBars({{WideToUtf8(m_table.TranslateText(L"First-pass rate")), batch->ok1, 0.95},
                            {WideToUtf8(m_table.TranslateText(L"Overall rate")), batch->ok2, 0.99}});
    m_out += "</figure>\n";
}

void HtmlWriter::AdfTest() {
    const std::optional<AdfPicture> test = LatestAdfTest(m_report);
    if (!OpenFigure("plot-adf", L"Latest ADF test", test.has_value(), L"No ADF test in the history.")) return;
    m_out += "<p class=\"meta\">" + When(test->time) + "</p>";
    std::vector<svg::Mark> marks;
    for (size_t i = 0; i < test->fed.size(); ++i) {
        const auto& [passed, text] = test->fed[i];
        const std::string card = std::to_string(i + 1);
        std::string title = WideToUtf8(m_table.TranslateText(L"Card")) + " " + card + ": " +
                            WideToUtf8(m_table.TranslateText(passed ? L"Passed" : L"Failed"));
        // The recorded text is added for failed cards only, and a failure without a text gets no
        // empty brackets.
        if (!passed && !text.empty()) title += " (" + WideToUtf8(text) + ")";
        marks.push_back({passed ? "pass" : "fail", title, card});
    }
    m_out += svg::MarkStrip(marks);
    Legend({{"pass", L"Passed"}, {"fail", L"Failed"}});
    m_out += "</figure>\n";
}

void HtmlWriter::Visits() {
    OpenFigure("plot-visits", L"Over the visits", true, nullptr);
    // The figure names are the keys VisitSeries looks up, and the JSON report uses the same two.
    // The decimals must be an int, because "%.*f" takes its precision as one.
    static constexpr struct {
        const char* figure;
        const wchar_t* title;
        int decimals;
    } kSeries[] = {{"head_voltage", L"Print head voltage", 3}, {"print_count", L"Print count", 0}};
    bool drawn = false;
    for (const auto& series : kSeries) {
        const std::vector<VisitPoint> points = VisitSeries(m_report, series.figure);
        // A line needs two points, so a series with fewer is skipped. Each series is judged alone,
        // and the note below appears only if both were skipped.
        if (points.size() < 2) continue;
        std::vector<svg::Point> plot;
        const std::string title = WideToUtf8(m_table.TranslateText(series.title));
        for (const VisitPoint& p : points) {
            // Using seconds instead of the index keeps unequal gaps in proportion: readings one
            // day and one week after the first lie 86400 and 604800 to its right.
            const double x = SecondsOf(p.time);
            plot.push_back({x, p.value, p.time.substr(0, 10),
                            p.time.substr(0, 10) + ": " + Format("%.*f", series.decimals, p.value)});
        }
        m_out += svg::LineChart(title, plot, series.decimals);
        drawn = true;
    }
    if (!drawn)
        m_out += "<p class=\"note\">" + T(L"The history holds fewer than two readings: no picture yet.") + "</p>";
    m_out += "</figure>\n";
}

void HtmlWriter::Pictures() {
    m_out += "<section id=\"pictures\"><h2>" + T(L"Pictures") + "</h2>";
    MagBatch();
    AdfTest();
    Visits();
    m_out += "</section>\n";
}

void HtmlWriter::History() {
    m_out += "<section id=\"history\"><h2>" + T(L"History") + "</h2>";
    if (m_report.records.empty()) {
        m_out += "<p class=\"note\">" + T(L"No records yet.") + "</p></section>\n";
        return;
    }
    m_out += "<table><tr><th>" + T(L"Date") + "</th><th>" + T(L"Operation") + "</th><th>" + T(L"Result") + "</th><th>" +
             T(L"Figures") + "</th></tr>";
    // Newest first; a long list (the rows of a read, the cards of a test) is named by its size.
    for (auto it = m_report.records.rbegin(); it != m_report.records.rend(); ++it) {
        const HistoryRecord& r = *it;
        std::string args;
        for (const auto& [key, value] : r.arguments)
            args += (args.empty() ? "" : ", ") + E(key) + "=" + ValueText(value);
        std::string figures;
        for (const auto& [key, value] : r.figures) {
            // Rows (the cards of a test, the rows of a read) are counted, not spelt out.
            const OutcomeValue::List* list = value.As<OutcomeValue::List>();
            // A figure that is itself a record, such as the "info" of a read, is left out
            // entirely; InfoSections shows the rows of the current one.
            if (value.As<OutcomeValue::Record>()) continue;
            // The first item decides for the whole list: twenty card records become "cards: 20",
            // while a list of plain values is spelt out. The empty check has to come before
            // front(), which needs at least one item.
            const bool rows = list && !list->empty() && list->front().As<OutcomeValue::Record>();
            figures += (figures.empty() ? "" : "; ") + E(key) + ": " +
                       (rows ? std::to_string(list->size()) : ValueText(value));
        }
        // A failure shows its code in decimal ahead of its text, so 0x10005 reads as 65541.
        const std::string result =
            r.result == kOk ? "<span class=\"ok\">OK</span>"
                            : "<span class=\"failed\">" + E(Format("%u ", r.result)) + E(r.resultText) + "</span>";
        m_out += "<tr class=\"record\"><td class=\"when\">" + When(r.time) + "</td><td>" +
                 E(OperationTitle(m_table, r.operation)) + (args.empty() ? "" : "<br><small>" + args + "</small>") +
                 "</td><td>" + result + "</td><td class=\"figures\">" + figures + "</td></tr>";
    }
    m_out += "</table></section>\n";
}

std::string HtmlWriter::Write(LanguageId language) {
    // The tag sets only the lang attribute. The texts come from m_table, so the caller has to pass
    // the language that table translates to.
    const char* tag = language == kLanguageChineseSimplified    ? "zh-CN"
                      : language == kLanguageChineseTraditional ? "zh-TW"
                                                                : "en";
    // This assigns where the section methods append, so it must run before them; it also makes a
    // second call start afresh.
    m_out = "<!DOCTYPE html>\n<html lang=\"" + std::string(tag) + "\"><head><meta charset=\"utf-8\"><title>" +
            T(L"Service report") + " &#8212; " + E(m_report.serial) + "</title><style>" + kStyle +
            "</style></head><body>\n";
    Header();
    InfoSections();
    Settings();
    Changes();
    Pictures();
    History();
    m_out += "</body></html>\n";
    return m_out;
}

}  // namespace

// The temporary writer lives until the end of this statement, so its references stay valid
// throughout, and the caller gets a string of its own.
std::string ServiceReportHtml(const ServiceReport& report, LanguageTable& table, LanguageId language) {
    return HtmlWriter(report, table).Write(language);
}

}  // namespace halvex
