#pragma once
// The one way a command reports what a page operation did: as text or as JSON, with the exit
// status that goes with it.
#include <nlohmann/json.hpp>

#include "cli/cli_app.h"
#include "pages/page_outcome.h"

namespace halvex {

// When text output prints the "Result: N text" line. kOnFailureAfter: after the values, for a
// read that shows what it could read before saying what failed. kTextOnStandardError: a
// failure's text alone on standard error, for a command that stopped before its work (a
// printer of another kind).
enum class ResultLine { kAlways, kOnFailure, kOnFailureAfter, kNever, kTextOnStandardError };

// The exit status of an outcome: 3 not connected, 2 refused, 1 a failure, 0 success.
int ExitFor(const PageOutcome& outcome);

// A value as JSON, and as text: a text as it is (never quoted; its control characters written
// as the logs write them, <0D>), a list as "a, b, c" (a list of rows one row a line), a row as
// "key=value, ...".
nlohmann::json ValueJson(const OutcomeValue& value);
std::string ValueText(const OutcomeValue& value);

// Prints the outcome and gives its exit status.
// - JSON: one object with "result", "result_text", "messages" ([{"caption", "text"}], the boxes
//   shown; a not-connected outcome always lists "Printer is not connected!") and every value
//   that is not text-only, under its key.
// - Text: the headline values, the result line as line says, then the other values ("key:
//   value", or the value alone). Printer texts cannot start a line of their own: every text
//   but the tool's own multi-line ones (NamedValue::ownLines) and the result text are written
//   with their control characters as <0D>; JSON escapes them itself.
//   A printer that is not connected prints nothing on standard output; its message goes to
//   standard error unless the page showed it as a box already.
int ReportOutcome(const CliOptions& options, const PageOutcome& outcome, ResultLine line = ResultLine::kAlways);

}  // namespace halvex
