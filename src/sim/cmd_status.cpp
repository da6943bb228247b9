// Status, busy state and firmware tasks.
#include <string>

#include "sim/commands.h"

namespace halvex {

namespace {

constexpr size_t kStateBlockSize = 22;
constexpr size_t kKeptTasks = 16;

// "Ddm": byte 5 the count, then the status list; "Ddm";"cc": the extended code of status 0x82.
SimReply Ddm(SimState& s, const SimFrame& f) {
    // The plain form is recognised by having no arguments at all. The count is written first and
    // the list appended behind it, so the reader knows how many bytes follow.
    if (f.args.empty()) {
        std::vector<uint8_t> list = s.StatusList();
        SimReply r = simreply::Value(static_cast<uint32_t>(list.size()), 1);
        r.block.insert(r.block.end(), list.begin(), list.end());
        return r;
    }
    if (f.Arg(0) == "cc") return simreply::Value(s.extendedCode, 2);
    return simreply::ParaErr();
}

// "Dzt": the 22-byte state block.
SimReply Dzt(SimState& s, const SimFrame&) {
    SimReply r;
    r.block.assign(kStateBlockSize, 0);
    r.block[0] = kSimClassData;
    r.block[1] = 1;
    r.block[5] = s.modules;
    // Activities that have run out are skipped, not removed. Those still running are combined with
    // OR, since they overlap: SimStartPrint adds a second, longer one that keeps the job bit set
    // through cooling after the printing bits have gone.
    for (const SimActivity& a : s.activities) {
        if (a.until <= s.now) continue;
        r.block[9] |= a.bits9;
        r.block[11] |= a.bits11;
        r.block[12] |= a.bits12;
    }
    r.block[15] = s.magnetic.readFlags;
    r.block[17] = s.feederErrorBits;
    return r;
}

void ForgetOldTasks(SimState& s) {
    // Ids count upwards, so the first entry is the oldest. The open task is not dropped, even if
    // that leaves more than 16.
    while (s.tasks.size() > kKeptTasks) {
        auto oldest = s.tasks.begin();
        if (s.openTask && oldest->first == *s.openTask) break;
        s.tasks.erase(oldest);
    }
}

SimReply Rk(SimState& s, const SimFrame&) {
    if (s.openTask) {
        auto it = s.tasks.find(*s.openTask);
        // A new task is refused until the previous one is done. One still open, still printing or
        // marked failed does not count as done.
        if (it != s.tasks.end() && !SimTaskDone(s, it->second)) return simreply::Text(kSimTaskUnava);
        s.openTask.reset();
    }
    SimTask task;
    task.id = s.nextTaskId++;
    s.tasks[task.id] = task;
    // Set before the clean-up, which uses it to recognise the task it must keep.
    s.openTask = task.id;
    ForgetOldTasks(s);
    return simreply::Text(std::to_string(task.id));
}

SimReply Rj(SimState& s, const SimFrame& f) {
    auto id = SimParseInt(f.Arg(0), 1, INT32_MAX);
    if (!id) return simreply::ParaErr();
    auto it = s.tasks.find(static_cast<int>(*id));
    if (it == s.tasks.end() || it->second.ended) return simreply::Text(kSimTaskUnava);
    SimTask& task = it->second;
    task.ended = true;
    // A task without planes is thereby done at once. For a print this is provisional:
    // SimStartPrint moves doneAt to the end of printing or marks the task failed, so it has to run
    // afterwards.
    task.doneAt = s.now;
    if (!task.planes.empty()) SimStartPrint(s, task);
    return simreply::Ok();
}

// "Rzt": bit 0x80 once the task's work is done, 0x02 once it was closed, 0x01 while it exists.
SimReply Rzt(SimState& s, const SimFrame& f) {
    auto id = SimParseInt(f.Arg(0), 1, INT32_MAX);
    if (!id) return simreply::ParaErr();
    auto it = s.tasks.find(static_cast<int>(*id));
    if (it == s.tasks.end()) return simreply::Text(kSimTaskUnava);
    const SimTask& task = it->second;
    // An open task reads 1, a closed one still printing 3, and a finished one 1 + 2 + 128 = 131.
    int value = 0x01 | (task.ended ? 0x02 : 0) | (SimTaskDone(s, task) ? 0x80 : 0);
    return simreply::Text(std::to_string(value));
}

const SimCommand kStatusCommands[] = {
    {"Ddm", 1, &Ddm}, {"Dzt", 0, &Dzt}, {"Rk", 0, &Rk}, {"Rj", 1, &Rj}, {"Rzt", 1, &Rzt},
};

}  // namespace

// Gives null once the task has been closed, so uploads and encoding are refused after Rj even
// though openTask still holds its id. The pointer leads into the task map and must not be kept
// beyond the task's removal.
SimTask* SimOpenTask(SimState& s) {
    if (!s.openTask) return nullptr;
    auto it = s.tasks.find(*s.openTask);
    if (it == s.tasks.end() || it->second.ended) return nullptr;
    return &it->second;
}

// A failed task does not become done however much time passes, because failed is tested apart from
// doneAt.
bool SimTaskDone(const SimState& s, const SimTask& task) { return task.ended && !task.failed && s.now >= task.doneAt; }

std::span<const SimCommand> SimStatusCommands() { return kStatusCommands; }

}  // namespace halvex
