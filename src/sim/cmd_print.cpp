// Heating tables, image planes and the print they feed.
#include <algorithm>
#include <string>

#include "models/models.h"
#include "sim/commands.h"

namespace halvex {

namespace {

constexpr int64_t kHeatingTableSize = 3654;
constexpr int64_t kShortColourLines = 420;

bool IsPanel(const std::string& p) {
    static const char* const names[] = {"y", "m", "c", "k", "o", "rw", "rw2", "re", "r", "uv"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return p == n; });
}

// Lines a plane may have: the model's, or 420 for the colour panels of the models that
// print them short.
bool PlaneLinesValid(const SimState& s, const std::string& panel, int64_t lines) {
    if (lines == s.linesPerCard) return true;
    bool colour = panel == "y" || panel == "m" || panel == "c";
    return colour && lines == kShortColourLines && model::UsesShortColourPanels(s.model);
}

SimReply Xcb(SimState& s, const SimFrame& f) {
    auto size = SimParseInt(f.Arg(0));
    if (!size || *size != kHeatingTableSize || f.Arg(1) != "a" || !IsPanel(f.Arg(2))) return simreply::ParaErr();
    if (!SimOpenTask(s)) return simreply::Text(kSimTaskNotCreated);
    std::string panel = f.Arg(2);
    return simreply::Upload(*size, [panel](SimState& st, const std::vector<uint8_t>&) {
        if (SimTask* task = SimOpenTask(st)) task->tables.push_back(panel);
    });
}

// One image plane: one byte per dot, dots per line x lines of the model.
SimReply Xzl(SimState& s, const SimFrame& f) {
    auto size = SimParseInt(f.Arg(0));
    const std::string& panel = f.Arg(1);
    auto lines = SimParseInt(f.Arg(2));
    if (!size || !lines || !IsPanel(panel) || f.Arg(3) != "0") return simreply::ParaErr();
    if (!PlaneLinesValid(s, panel, *lines) || *size != *lines * static_cast<int64_t>(s.dotsPerLine))
        return simreply::ParaErr();
    if (!SimOpenTask(s)) return simreply::Text(kSimTaskNotCreated);
    return simreply::Upload(*size, [panel](SimState& st, const std::vector<uint8_t>&) {
        if (SimTask* task = SimOpenTask(st)) task->planes.push_back(panel);
    });
}

SimReply Gkt(SimState& s, const SimFrame& f) {
    if (f.Arg(0) != "dp") return simreply::ParaErr();
    s.chartPrelude = true;
    return simreply::Ok();
}

void FinishPrint(SimState& s) {
    ++s.counters.prints;
    ++s.counters.unclean;
    if (!s.rewrite && s.ribbon.level.empty() && s.ribbon.remaining > 0) --s.ribbon.remaining;
    if (s.retransfer && s.film.level.empty() && s.film.remaining > 0) --s.film.remaining;
    s.EjectCard();
}

const SimCommand kPrintCommands[] = {
    {"Xcb", 3, &Xcb},
    {"Xzl", 4, &Xzl},
    {"Gkt", 1, &Gkt},
};

}  // namespace

// A print needs the cover closed, a ribbon (and film) and a card; without them the task
// stays open and the status tells why.
void SimStartPrint(SimState& s, SimTask& task) {
    if (s.coverOpen || !s.RibbonUsable() || !s.FilmUsable() || !s.EnsureCard()) {
        task.failed = true;
        return;
    }
    uint32_t duration = s.retransfer ? simtime::kRetransferPrint : simtime::kPrint;
    uint64_t until = s.Busy(duration, simbusy::kMechanical9 | simbusy::kJob9, 0, simbusy::kPrinting12);
    s.Busy(duration + simtime::kCooling, simbusy::kJob9);
    task.doneAt = until;
    s.Schedule(until, &FinishPrint);
}

std::span<const SimCommand> SimPrintCommands() { return kPrintCommands; }

}  // namespace halvex
