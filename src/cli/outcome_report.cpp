#include "cli/outcome_report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pages/outcome_json.h"
#include "platform/text.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {

using json = nlohmann::json;

// The caption of the not-connected box where the page showed none.
constexpr wchar_t kNotConnectedCaption[] = L"Error";

bool Scalar(const OutcomeValue& value) { return !value.As<OutcomeValue::List>() && !value.As<OutcomeValue::Record>(); }

bool MessageShown(const PageOutcome& outcome, const std::wstring& text) {
    for (const OutcomeMessage& m : outcome.messages)
        if (m.text == text) return true;
    return false;
}

json OutcomeMessagesJson(const PageOutcome& outcome) {
    json out = json::array();
    for (const OutcomeMessage& m : outcome.messages)
        out.push_back({{"caption", WideToUtf8(m.caption)}, {"text", WideToUtf8(m.text)}});
    if (!outcome.connected && !MessageShown(outcome, outcome.resultText))
        out.push_back({{"caption", WideToUtf8(kNotConnectedCaption)}, {"text", WideToUtf8(outcome.resultText)}});
    return out;
}

// A list of rows in columns as wide as their widest cell, the keys of the first row as header.
void PrintTable(const OutcomeValue& value) {
    const OutcomeValue::List* rows = value.As<OutcomeValue::List>();
    if (!rows || rows->empty()) return;
    std::vector<std::vector<std::string>> lines(1);
    for (const OutcomeValue& row : *rows) {
        const OutcomeValue::Record* record = row.As<OutcomeValue::Record>();
        if (!record) continue;
        if (lines[0].empty())
            for (const auto& [key, cell] : *record) lines[0].push_back(key);
        lines.emplace_back();
        for (const auto& [key, cell] : *record) lines.back().push_back(ValueText(cell));
    }
    std::vector<size_t> widths;
    for (const auto& line : lines)
        for (size_t c = 0; c < line.size(); ++c) {
            if (widths.size() <= c) widths.push_back(0);
            widths[c] = std::max(widths[c], line[c].size());
        }
    for (const auto& line : lines) {
        std::string text;
        for (size_t c = 0; c < line.size(); ++c)
            text += c + 1 < line.size() ? line[c] + std::string(widths[c] - line[c].size() + 2, ' ') : line[c];
        std::printf("%s\n", text.c_str());
    }
}

// One value in text output, as its show says. A text of the tool's own keeps its lines.
void PrintValue(const NamedValue& named) {
    const std::wstring* own = named.ownLines ? named.value.As<std::wstring>() : nullptr;
    const std::string text = own ? WideToUtf8(*own) : ValueText(named.value);
    if (named.show == ValueShow::kTable) PrintTable(named.value);
    else if (named.show == ValueShow::kBare || named.show == ValueShow::kHeadline) std::printf("%s\n", text.c_str());
    else std::printf("%s: %s\n", named.key.c_str(), text.c_str());
}

// The result text may be a printer's (a status text it sent): on one line, like a value.
std::string ResultText(const PageOutcome& outcome) { return LogSafeText(WideToUtf8(outcome.resultText)); }

void PrintResultLine(const PageOutcome& outcome) {
    const std::string text = ResultText(outcome);
    std::printf("Result: %u%s%s\n", outcome.result, text.empty() ? "" : " ", text.c_str());
}

}  // namespace

int ExitFor(const PageOutcome& outcome) {
    // A printer lost in the middle of an operation is as gone as one never found.
    if (!outcome.connected || IsNotConnected(outcome.result)) return kExitNotConnected;
    if (outcome.refused) return kExitUsage;
    return outcome.result == kOk ? kExitOk : kExitFailure;
}

json ValueJson(const OutcomeValue& value) { return OutcomeValueJson(value); }

std::string ValueText(const OutcomeValue& value) {
    // A printer's text never breaks the output's lines (nor sends the terminal an escape).
    if (const std::wstring* text = value.As<std::wstring>()) return LogSafeText(WideToUtf8(*text));
    if (value.IsNull()) return {};
    if (const OutcomeValue::List* list = value.As<OutcomeValue::List>()) {
        bool scalars = true;
        for (const OutcomeValue& item : *list) scalars = scalars && Scalar(item);
        std::string out;
        for (const OutcomeValue& item : *list)
            out += scalars ? (out.empty() ? "" : ", ") + ValueText(item) : "\n  " + ValueText(item);
        return out;
    }
    if (const OutcomeValue::Record* record = value.As<OutcomeValue::Record>()) {
        std::string out;
        for (const auto& [key, item] : *record) out += (out.empty() ? "" : ", ") + key + "=" + ValueText(item);
        return out;
    }
    return ValueJson(value).dump();  // numbers and flags as JSON writes them
}

int ReportOutcome(const CliOptions& options, const PageOutcome& outcome, ResultLine line) {
    for (const std::wstring& warning : outcome.warnings)
        std::fprintf(stderr, "halvex-fix: warning: %s\n", LogSafeText(WideToUtf8(warning)).c_str());
    if (options.json) {
        json out = {{"result", outcome.result},
                    {"result_text", WideToUtf8(outcome.resultText)},
                    {"messages", OutcomeMessagesJson(outcome)}};
        if (!outcome.warnings.empty()) out["warnings"] = ValueJson(OutcomeValue::ListOf(outcome.warnings));
        for (const NamedValue& named : outcome.values)
            if (named.show != ValueShow::kTextOnly && named.show != ValueShow::kHeadline &&
                named.show != ValueShow::kRecordOnly)
                out[named.key] = ValueJson(named.value);
        // Where the printer was looked for, when the command line named the place.
        if (!outcome.connected && !options.device.empty()) out["device"] = options.device;
        // A printer's text may hold bytes that are no UTF-8 even after the round trip through
        // a wide text (a lone surrogate's encoding); they are printed replaced, not thrown on.
        std::printf("%s\n", out.dump(2, ' ', false, json::error_handler_t::replace).c_str());
        return ExitFor(outcome);
    }
    if (!outcome.connected) {
        // The page's box named the device already (ConsoleUi); otherwise this line does.
        const std::string device = options.device.empty() ? "" : " (" + LogSafeText(options.device) + ")";
        if (!MessageShown(outcome, outcome.resultText))
            std::fprintf(stderr, "%s%s\n", ResultText(outcome).c_str(), device.c_str());
        return ExitFor(outcome);
    }
    if (line == ResultLine::kTextOnStandardError && !outcome.Succeeded()) {
        std::fprintf(stderr, "%s\n", ResultText(outcome).c_str());
        return ExitFor(outcome);
    }
    for (const NamedValue& named : outcome.values)
        if (named.show == ValueShow::kHeadline) PrintValue(named);
    if (line == ResultLine::kAlways || (line == ResultLine::kOnFailure && !outcome.Succeeded()))
        PrintResultLine(outcome);
    for (const NamedValue& named : outcome.values)
        if (named.show != ValueShow::kJsonOnly && named.show != ValueShow::kHeadline &&
            named.show != ValueShow::kRecordOnly)
            PrintValue(named);
    if (line == ResultLine::kOnFailureAfter && !outcome.Succeeded()) PrintResultLine(outcome);
    return ExitFor(outcome);
}

}  // namespace halvex
