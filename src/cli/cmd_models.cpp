// models: the printers the tool knows, with the number, name and product ID that --simulate
// takes.
#include <CLI/CLI.hpp>

#include "cli/command_groups.h"
#include "cli/outcome_report.h"
#include "models/models.h"
#include "platform/text.h"

namespace halvex {

namespace {

// The retransfer test comes first, so a model that met both tests would be listed as retransfer.
const wchar_t* ModelKind(int number) {
    if (IsRetransferModel(number)) return L"retransfer";
    if (model::IsRewriteCardModel(number)) return L"rewritable";
    return L"direct-to-card";
}

PageOutcome ListModels() {
    OutcomeValue::List rows;
    // The row index is the model number itself, so the list starts at 0.
    for (int number = 0; number < kModelRows; ++number) {
        const wchar_t* name = GetModelDisplayName(number);
        // A model without a display name keeps its row, with an empty name. The product ID is the
        // low 16 bits of the USB ID: 0xE4A70302 gives "0x0302".
        rows.push_back(
            OutcomeValue::Record{{"number", number},
                                 {"name", name ? name : L""},
                                 {"pid", Utf8ToWide(Format("0x%04X", GetModelRecord(number).usbId & 0xFFFF))},
                                 {"kind", ModelKind(number)}});
    }
    PageOutcome out;
    out.Set("models", std::move(rows), ValueShow::kTable);
    return out;
}

}  // namespace

void AddModelsCommand(CLI::App& app, CliContext& context) {
    // The callback ignores the session and reads the options through the reference when it runs,
    // since they are not parsed at registration.
    context.Add(app.add_subcommand("models",
                                   "List the printer models: number, name, product ID and kind "
                                   "(what --simulate takes)"),
                [&context](Session&) { return ReportOutcome(context.options, ListModels(), ResultLine::kNever); });
}

}  // namespace halvex
