#pragma once
// How a command that presses one page button reports it: the page has told a printer that is
// not connected already (JSON output still gets its object); otherwise the result with its
// alert text and the values the page showed. Text output prints a text value as it is, line
// ends included.
#include <cstdio>

#include "cli/console_session.h"
#include "pages/direct_page.h"

namespace halvex {

inline int ReportButton(const CliOptions& options, PageBase& page, const ButtonOutcome& out,
                        json extra = json::object()) {
    if (!out.Connected()) return options.json ? NotConnected(options, out.openResult, page) : kExitNotConnected;
    if (options.json) return ReportResult(options, page.m_FactoryFn, out.result, std::move(extra));
    const int exitCode = ReportResult(options, page.m_FactoryFn, out.result);
    for (auto& [key, value] : extra.items()) {
        const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        std::printf("%s: %s\n", key.c_str(), text.c_str());
    }
    return exitCode;
}

}  // namespace halvex
