#pragma once
// `status --watch` and `list --watch`: the printer followed live, one line per change, until
// Ctrl-C (which ends them with exit status 0).
#include "cli/cli_app.h"

namespace halvex {

class Session;

// The status of the session's printer every intervalSeconds (at least 0.5; less is refused
// with exit status 2), a line each time it changes.
int RunStatusWatch(Session& session, double intervalSeconds);
// A line each time a printer of the vendor appears or goes away (those present at the start
// first, as appearing).
int RunListWatch(const CliOptions& options);

}  // namespace halvex
