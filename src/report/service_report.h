#pragma once
// The service report of one printer: what it is (the information rows, read now or as last
// recorded), its status and counters, what was changed, the pictures of its latest tests and
// of its readings over the visits, and its history. Gathered once, then written as one
// self-contained HTML file or as JSON, in the language of the table given.
#include <optional>
#include <string>
#include <vector>

#include "localization/language_choice.h"
#include "localization/language_table.h"
#include "pages/settings_snapshot.h"
#include "pages/history.h"
#include "pages/page_outcome.h"

namespace halvex {

struct ServiceReport {
    std::wstring serial;
    std::wstring model;
    std::string generated;  // UTC, ISO 8601
    bool live = false;      // the information was read from the printer for this report
    std::string infoTime;   // when the information rows were read; empty when never
    // The information rows under their English labels, in the page's order (empty when never read).
    OutcomeValue::Record info;
    std::vector<HistoryRecord> records;  // oldest first
    std::vector<std::string> warnings;   // what the history reader skipped
    // The printer's settings as read for this report (live reports only).
    std::optional<SettingsSnapshot> settings;
};

// The report of serial from its history and, when the printer was read now, that read's
// outcome (the information page's).
ServiceReport MakeServiceReport(const std::wstring& serial, const PageOutcome* liveRead, HistoryRead history);

// A change a write made: what, before (empty when not known) and after.
struct ReportChange {
    std::string time;
    std::string operation;
    std::string what;  // the key's stem: "offsets", "dac", "voltage", "offset", "factory_offset"
    OutcomeValue before, after;
};
std::vector<ReportChange> ReportChanges(const ServiceReport& report);

// The latest magnetic-stripe batch: a grade per card and the two rates.
struct MagBatchPicture {
    std::string time;
    std::wstring coercivity;
    std::vector<std::wstring> grades;  // per card: W1, W2, NG, error
    double ok1 = 0, ok2 = 0;
    std::wstring verdict;
};
std::optional<MagBatchPicture> LatestMagBatch(const ServiceReport& report);

// The latest ADF test: whether each card passed, and the failure's text.
struct AdfPicture {
    std::string time;
    int cards = 0;  // asked for
    std::vector<std::pair<bool, std::wstring>> fed;
};
std::optional<AdfPicture> LatestAdfTest(const ServiceReport& report);

// A reading over the visits: the information reads' head voltage or print count.
struct VisitPoint {
    std::string time;
    double value = 0;
};
std::vector<VisitPoint> VisitSeries(const ServiceReport& report, const char* figure);

// The report's proposed file name: "halvex-report-<serial>-<date>.html", the serial made safe.
std::string ReportFileName(const ServiceReport& report);

// The translated title of an operation; the name itself for one without a title.
std::wstring OperationTitle(LanguageTable& table, const std::string& operation);

// The report written out; language is the table's (for the page's language tag).
std::string ServiceReportHtml(const ServiceReport& report, LanguageTable& table, LanguageId language);
std::string ServiceReportJson(const ServiceReport& report, LanguageTable& table);

}  // namespace halvex
