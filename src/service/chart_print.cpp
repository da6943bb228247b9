// The position test chart: the job of each model, and its print in one firmware task per
// copy (heating tables, then the image panel by panel, then the wait for completion).
#include "service/chart_print.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "charts/chart_archive.h"
#include "charts/chart_images.h"
#include "models/models.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "protocol/commands.h"
#include "protocol/status_codes.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {

constexpr uint32_t kChartPollMs = 1000;  // busy and completion asks during a chart print
constexpr size_t kColourPanels = 3;      // "y", "m", "c" lead the panel order

bool IsG150(int number) { return number == model::kG150; }
bool AnyModel(int) { return true; }

// Which chart a model prints, tested in this order, with the heating table of each slot.
struct ChartChoice {
    bool (*applies)(int model);
    int resourceId;
    std::array<int32_t, 16> tables;
};
constexpr ChartChoice kChartChoices[] = {
    {IsG150, 503, {410, 411, 412, 413}},
    {Is600DpiModel, 504, {420, 421, 422, 423}},
    {model::IsRewriteCardModel, 502, {0, 0, 0, 0, 0, 407, 406}},
    {model::UsesShortColourPanels, 505, {400, 401, 402, 403, 404}},
    {AnyModel, 501, {400, 401, 402, 403, 404}},
};

size_t PanelIndex(std::string_view name) {
    for (size_t i = 0; i < kChartPanels; ++i)
        if (name == kChartPanelNames[i]) return i;
    return kChartPanels;
}

std::string ImageName(const ChartJob& job) {
    std::wstring wide(job.szImageName, wcsnlen(job.szImageName, kChartImageNameChars));
    return ToNarrow(wide);
}

// The job's image, exactly as large as the job needs on this model. Anything wrong with the
// archive or its entry gives 2, and then nothing of the print has been sent.
Result LoadJobImage(const ChartJob& job, size_t bytes, std::span<const uint8_t> archiveOverride,
                    std::vector<uint8_t>& image) {
    if (!job.bFromResource || bytes == 0) return kErrFileNotFound;
    std::string name = ImageName(job);
    try {
        if (!archiveOverride.empty()) return ExtractChart(archiveOverride, name.c_str(), bytes, image);
        return LoadChartImage(job.nImageResId, name.c_str(), bytes, image);
    } catch (const std::bad_alloc&) {
        image.clear();
        return kErrNotEnoughMemory;
    }
}

// Waits while the printer reports busy, asking once a second; a printer that stays busy
// past the limit ends the wait with 996 rather than holding the page for ever, and a stop
// request ends it with 1223.
Result WaitWhileBusyForChart(const CFactoryFn& fn, CHlxCmd& cmd) {
    Clock& clock = CurrentClock();
    const uint64_t start = clock.Now();
    while (cmd.IsBusy(1)) {
        if (fn.StopRequested()) return kErrCancelled;
        if (clock.Now() - start >= kBusyWaitLimitMs) return kErrIoIncomplete;
        clock.Sleep(kChartPollMs);
    }
    return kOk;
}

// The flagged panels in order, each from the current position of the image; the first
// failing upload ends the sending.
Result SendPanels(CHlxCmd& cmd, const ChartJob& job, int model, const std::vector<uint8_t>& image) {
    size_t position = 0;
    for (size_t panel = 0; panel < kChartPanels; ++panel) {
        if (!job.byPanels[panel]) continue;
        const int32_t lines = ChartPanelLines(job, panel, model);
        const size_t size = size_t(job.nDotsPerLine) * size_t(lines);
        Result r = cmd.SendPrintData(kChartPanelNames[panel], lines, 0, image.data() + position, uint32_t(size));
        if (r != kOk) return r;
        position += size;
    }
    return kOk;
}

// Asks once a second until the task is complete; a status (or a failed status query) ends
// the wait with that code, and a task still not complete after the busy-wait limit with 996.
// The task is closed by then: a stop request ends the wait with 1223 and the printer finishes
// the card by itself.
Result WaitForTask(const CFactoryFn& fn, CHlxCmd& cmd, uint32_t task, Result taskEndResult) {
    Clock& clock = CurrentClock();
    const uint64_t start = clock.Now();
    for (;;) {
        if (cmd.IsTaskCompleted(task)) return taskEndResult;
        uint32_t status = 0;
        Result r = cmd.CheckDeviceStatus(&status, 1);
        if (status != 0) return status;
        if (r == kErrGenFailure) return r;
        if (fn.StopRequested()) return kErrCancelled;
        if (clock.Now() - start >= kBusyWaitLimitMs) return kErrIoIncomplete;
        clock.Sleep(kChartPollMs);
    }
}

}  // namespace

ChartJob ChartJobForModel(int model) {
    const ChartChoice& choice = *std::find_if(std::begin(kChartChoices), std::end(kChartChoices),
                                              [&](const ChartChoice& c) { return c.applies(model); });
    const ChartImage& image = *FindChartImage(choice.resourceId);
    ChartJob job;
    job.nDotsPerLine = image.dotsPerLine;
    job.nLines = image.lines;
    for (int i = 0; i < image.panelCount; ++i) {
        size_t index = PanelIndex(image.panels[size_t(i)]);
        if (index < kChartPanels) job.byPanels[index] = 1;
    }
    std::wstring name = ToWide(image.entryName);
    std::wcsncpy(job.szImageName, name.c_str(), kChartImageNameChars - 1);
    job.bFromResource = 1;
    job.nImageResId = choice.resourceId;
    std::copy(choice.tables.begin(), choice.tables.end(), job.nTableIds);
    job.nCopies = 1;
    return job;
}

int32_t ChartPanelLines(const ChartJob& job, size_t panel, int model) {
    if (panel < kColourPanels && model::UsesShortColourPanels(model)) return kColourBlockLines;
    return job.nLines;
}

size_t ChartImageBytes(const ChartJob& job, int model) {
    if (job.nDotsPerLine <= 0 || job.nLines <= 0) return 0;
    size_t total = 0;
    for (size_t panel = 0; panel < kChartPanels; ++panel) {
        if (!job.byPanels[panel]) continue;
        const uint64_t size = uint64_t(job.nDotsPerLine) * uint64_t(ChartPanelLines(job, panel, model));
        if (size > UINT32_MAX) return 0;  // more than one upload carries
        total += size_t(size);
    }
    return total;
}

// --- Test chart printing -------------------------------------------------------------------

Result CFactoryFn::DoPrintChart2(const ChartJob& job) {
    if (!m_pCmd) return kErrNoLink;
    CHlxCmd& cmd = *m_pCmd;
    const int model = m_nModelSN;

    uint32_t status = 0;
    cmd.CheckDeviceStatus(&status, 1);
    if (status != 0) return status;
    cmd.DoCommand(cmd::ReadSettings());
    cmd.DoCommand(cmd::SetAdfTestMode(false));

    const size_t imageBytes = ChartImageBytes(job, model);
    Result result = kOk;
    for (int32_t copy = 0; copy < job.nCopies && result == kOk; ++copy) {
        std::vector<uint8_t> image;
        if (Result r = LoadJobImage(job, imageBytes, m_byChartArchive, image)) return r;
        if (Result r = WaitWhileBusyForChart(*this, cmd)) return r;
        // A stop before the task opens leaves nothing to clean up.
        if (StopRequested()) return kErrCancelled;
        if (model::NeedsChartPrintPrelude(model)) {
            if (Result r = cmd.DoCommand(cmd::ChartPrintPrelude())) return r;
        }
        // The task is in the journal from before it opens until it is closed.
        PendingJournal journal(*this, "test chart");
        journal.Work().taskMayBeOpen = true;
        journal.Write();
        uint32_t task = 0;
        if (Result r = cmd.TaskStart(&task)) {
            // A printer that refused with a word of its own opened nothing; after a broken or
            // numberless answer a task may be open, and the journal says so.
            if (r >= kStatusBase) journal.Finish();
            return r;
        }
        journal.Work().task = task;
        journal.Write();

        cmd.SetHeatingTableResId(job.nTableIds);
        Result tables = cmd.SendHeatingTableAll();
        DebugPrint("CFactoryFn::DoPrintChart2(), after SendHeatingTableAll(), dwRet = %d,\n", tables);

        // A failed panel still closes the task and waits for it, and is then what the copy
        // reports: a chart that never fully reached the printer is not a success. A stop
        // before the first panel closes the task empty, so nothing is printed; once a panel
        // is on its way the chart is sent whole, since a closed task prints what it holds.
        Result panels = StopRequested() ? kErrCancelled : SendPanels(cmd, job, model, image);
        Result ended = cmd.TaskEnd(task);
        // Closed, or no longer the printer's: the journal's work is done.
        if (ended == kOk || ended == kErrTaskNotCreated) journal.Finish();
        // The first failure of the copy is what it reports: tables, then panels, then the end.
        Result sent = tables != kOk ? tables : panels;
        result = WaitForTask(*this, cmd, task, sent != kOk ? sent : ended);
    }
    return result;
}

}  // namespace halvex
