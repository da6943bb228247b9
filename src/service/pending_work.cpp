// The journal of unfinished work: its text, its file, its lock and who holds it.
#include "service/pending_work.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/atomic_file.h"
#include "platform/named_lock.h"
#include "platform/state_files.h"
#include "platform/text.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {

using json = nlohmann::json;

constexpr int kJournalVersion = 1;
// The highest channel number ParseOffset accepts in a journal.
constexpr int kChannels = 5;         // position offset channels 1 to 5
constexpr int kJournalDacMax = 255;  // the head DAC is one byte
constexpr size_t kJournalHeadCodeMax = 64;

// The journals this process's operations hold, and those it has told about and left.
std::mutex g_mutex;
// Both sets hold journal paths and are touched only under g_mutex. A path is in g_owned from a
// PendingJournal's constructor to its destructor; FinishPendingWork skips such a path, so an open
// in the middle of an operation does not undo that operation's own changes.
std::set<std::string> g_owned;
// Keeps FinishPendingWork from repeating a failed or damaged journal at every open; its again
// argument overrides this.
std::set<std::string> g_told;

// A 64-bit FNV-1a hash: the same in every process and build, unlike std::hash.
uint64_t StableHash(const std::string& text) {
    // The hash names the lock in OpenPendingLock, so two processes must get the same number for
    // the same path or they would not exclude each other.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Gives false so that a check can store its reason and leave in one return statement; what may be
// null.
bool Refuse(std::string* what, const std::string& why) {
    if (what) *what = why;
    return false;
}

// True for a JSON integer from low to high, ends included; 3.0 is a float to the parser and is
// refused.
bool IsWhole(const json& value, int64_t low, int64_t high) {
    if (!value.is_number_integer()) return false;
    // An unsigned number above INT64_MAX is clamped before the comparison. Converted directly,
    // 18446744073709551615 would turn into -1 and pass as an offset between -128 and 127.
    const int64_t n =
        value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX) ? INT64_MAX : value.get<int64_t>();
    return n >= low && n <= high;
}

// A head serial goes into a command as it stands: printable ASCII without the field separator.
bool IsJournalHeadCode(const std::string& text) {
    if (text.empty() || text.size() > kJournalHeadCodeMax) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E || c == ';') return false;
    return true;
}

// Three entries together with the three names leave no room for an extra key. The names must be
// checked before the lookups below, because operator[] on a const json object requires the key to
// exist.
bool ParseOffset(const json& item, PendingOffset* offset, std::string* what) {
    if (!item.is_object() || item.size() != 3 || !item.contains("copy") || !item.contains("channel") ||
        !item.contains("value"))
        return Refuse(what, "an offset is not {\"copy\", \"channel\", \"value\"}");
    const json& copy = item["copy"];
    if (!copy.is_string() || (copy != "f" && copy != "u"))
        return Refuse(what, "an offset's copy is not \"f\" or \"u\"");
    if (!IsWhole(item["channel"], 1, kChannels)) return Refuse(what, "an offset's channel is not 1 to 5");
    if (!IsWhole(item["value"], -128, 127)) return Refuse(what, "an offset's value is not -128 to 127");
    offset->factory = copy == "f";
    offset->channel = item["channel"].get<int>();
    offset->value = item["value"].get<int>();
    return true;
}

}  // namespace

// Writes what ParsePendingWork reads. A setting that is not set gets no key at all, and on reading
// a missing key means there is nothing to put back.
std::string PendingWorkText(const PendingWork& work) {
    json j = json::object();
    j["version"] = kJournalVersion;
    j["serial"] = work.serial;
    j["operation"] = work.operation;
    if (work.optionWord) j["option_word"] = *work.optionWord;
    if (!work.offsets.empty()) {
        json offsets = json::array();
        for (const PendingOffset& o : work.offsets)
            offsets.push_back({{"copy", o.factory ? "f" : "u"}, {"channel", o.channel}, {"value", o.value}});
        j["offsets"] = offsets;
    }
    if (work.headDac) j["head_dac"] = *work.headDac;
    if (work.headCode) j["head_code"] = *work.headCode;
    // Three cases: no key when no task can be open, null when one may be open but its number is
    // not known (task is 0), otherwise the number. For null, FinishPendingWork searches the
    // printer for open tasks.
    if (work.taskMayBeOpen) j["task"] = work.task ? json(work.task) : json(nullptr);
    return j.dump(2) + "\n";
}

// All or nothing: the fields gather in a local object and *work is assigned only after the last
// check, so a refused journal leaves it untouched. Each value's type is checked before its get,
// since only parse errors are caught here.
bool ParsePendingWork(const std::string& text, PendingWork* work, std::string* what) {
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        return Refuse(what, std::string("not JSON: ") + e.what());
    }
    if (!j.is_object()) return Refuse(what, "not a JSON object");
    static const std::set<std::string> kKeys = {"version", "serial",   "operation", "option_word",
                                                "offsets", "head_dac", "head_code", "task"};
    // An unknown key refuses the whole journal. If it were skipped, the rest would be carried out
    // and the file removed, and whatever the key stood for would be lost.
    for (const auto& item : j.items())
        if (!kKeys.count(item.key())) return Refuse(what, "unknown key \"" + item.key() + "\"");
    if (!j.contains("version") || !IsWhole(j["version"], kJournalVersion, kJournalVersion))
        return Refuse(what, "no version 1");
    if (!j.contains("serial") || !j["serial"].is_string() || j["serial"].get<std::string>().empty())
        return Refuse(what, "no printer serial");
    if (!j.contains("operation") || !j["operation"].is_string()) return Refuse(what, "no operation");
    PendingWork parsed;
    parsed.serial = j["serial"].get<std::string>();
    parsed.operation = j["operation"].get<std::string>();
    if (j.contains("option_word")) {
        if (!IsWhole(j["option_word"], 0, UINT32_MAX)) return Refuse(what, "the option word is not 0 to 4294967295");
        parsed.optionWord = j["option_word"].get<uint32_t>();
    }
    if (j.contains("offsets")) {
        if (!j["offsets"].is_array()) return Refuse(what, "the offsets are not a list");
        for (const json& item : j["offsets"]) {
            PendingOffset offset;
            if (!ParseOffset(item, &offset, what)) return false;
            parsed.offsets.push_back(offset);
        }
    }
    if (j.contains("head_dac")) {
        if (!IsWhole(j["head_dac"], 0, kJournalDacMax)) return Refuse(what, "the head DAC is not 0 to 255");
        parsed.headDac = j["head_dac"].get<int>();
    }
    if (j.contains("head_code")) {
        if (!j["head_code"].is_string() || !IsJournalHeadCode(j["head_code"].get<std::string>()))
            return Refuse(what, "the head serial is not a printable text of at most 64 characters");
        parsed.headCode = j["head_code"].get<std::string>();
    }
    if (j.contains("task")) {
        const json& task = j["task"];
        if (!task.is_null() && !IsWhole(task, 1, INT32_MAX))
            return Refuse(what, "the task is not a task number or null");
        parsed.taskMayBeOpen = true;
        // 0 can stand for "number not known" because a given number is at least 1.
        parsed.task = task.is_null() ? 0 : task.get<uint32_t>();
    }
    *work = std::move(parsed);
    return true;
}

// The part after the last backslash: "A\B\123" gives "123". Without a backslash, or with nothing
// after it, the result is empty, and no journal is kept or looked for.
std::string SerialOfInstance(const std::string& instanceId) {
    const size_t slash = instanceId.find_last_of('\\');
    return slash == std::string::npos ? std::string() : instanceId.substr(slash + 1);
}

std::string PendingWorkPath(const std::string& serial, std::string* error) {
    if (serial.empty()) {
        if (error) *error = "the printer has no serial number";
        return {};
    }
    const std::string folder = StateSubfolder("pending", error);
    if (folder.empty()) return {};
    // The serial becomes part of a file name, so it is made safe first. Different serials could
    // end up with the same name; FinishPendingWork therefore also compares the serial stored
    // inside the journal.
    return folder + "/" + ToNarrow(SafeFileNamePart(ToWide(serial))) + ".json";
}

const char* PendingStateName(PendingReport::State state) {
    switch (state) {
    case PendingReport::State::kFinished: return "finished";
    case PendingReport::State::kFailed: return "failed";
    case PendingReport::State::kDamaged: return "damaged";
    case PendingReport::State::kInUse: return "in use";
    default: return "none";
    }
}

// The lock belongs to the exact path text, hashed to 16 hex digits, so its name has a fixed length
// and no path separators. The result can be null, which callers treat as having no lock.
std::unique_ptr<NamedLock> OpenPendingLock(const std::string& path) {
    return OpenNamedLock(Format("HalvexPending_%016llx", static_cast<unsigned long long>(StableHash(path))), nullptr);
}

bool PendingOwnedHere(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_owned.count(path) != 0;
}

bool PendingToldHere(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_told.count(path) != 0;
}

// FinishPendingWork clears the mark after a success, so that a later journal at the same path is
// handled again.
void MarkPendingTold(const std::string& path, bool told) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (told) g_told.insert(path);
    else g_told.erase(path);
}

// --- The journal of one operation ----------------------------------------------------------

PendingJournal::PendingJournal(CFactoryFn& fn, std::string operation) {
    m_work.operation = std::move(operation);
    // Without a link the serial is empty, the path too, and the journal ends up neither owned nor
    // usable.
    m_work.serial = SerialOfInstance(fn.Link() ? fn.Link()->m_szInstanceId : std::string());
    std::string error;
    m_path = PendingWorkPath(m_work.serial, &error);
    if (m_path.empty()) {
        DebugPrint("PendingJournal(%s): %s\n", m_work.operation.c_str(), error.c_str());
        return;
    }
    m_lock = OpenPendingLock(m_path);
    std::lock_guard<std::mutex> lock(g_mutex);
    // One operation at a time per printer journal, in this process and in all others. A lock
    // that cannot be had at all (its folder refused) keeps no process apart: the journal is
    // written without it rather than not at all.
    if (g_owned.count(m_path) || (m_lock && m_lock->TryLock() != kOk)) {
        DebugPrint("PendingJournal(%s): %s is held by another operation\n", m_work.operation.c_str(), m_path.c_str());
        // Dropped because it was not obtained here; with m_owned still false the destructor
        // unlocks nothing.
        m_lock.reset();
        return;
    }
    g_owned.insert(m_path);
    // Set before the check for a leftover file, so the destructor releases the path and the lock
    // even when the journal turns out not to be usable.
    m_owned = true;
    std::string readError;
    // A journal an earlier run left unfinished (damaged, or its work refused) is the
    // technician's: this operation goes without one rather than overwrite it.
    if (ReadStateFile(m_path, &readError) || !readError.empty()) {
        DebugPrint("PendingJournal(%s): %s is still there\n", m_work.operation.c_str(), m_path.c_str());
        return;
    }
    m_usable = true;
}

// Releases the hold but leaves the file: a journal written and not finished stays on disk for a
// later FinishPendingWork.
PendingJournal::~PendingJournal() {
    if (!m_owned) return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_owned.erase(m_path);
    }
    if (m_lock) m_lock->Unlock();
}

// Can be called again as m_work changes; each call replaces the whole file. After a failed rewrite
// m_written keeps its value, so Finish still removes the text written earlier.
bool PendingJournal::Write() {
    if (!m_usable) return false;
    std::string error;
    if (!WriteFileAtomically(m_path, PendingWorkText(m_work), &error)) {
        DebugPrint("PendingJournal(%s): %s\n", m_work.operation.c_str(), error.c_str());
        return false;
    }
    DebugPrint("PendingJournal(%s): written %s\n", m_work.operation.c_str(), m_path.c_str());
    m_written = true;
    return true;
}

void PendingJournal::Finish() {
    // Removes only a file this object wrote, never one left by an earlier run.
    if (!m_usable || !m_written) return;
    std::string error;
    if (RemoveFileDurably(m_path, &error)) {
        DebugPrint("PendingJournal(%s): finished, %s removed\n", m_work.operation.c_str(), m_path.c_str());
        // Cleared only once the file is gone, so Finish can be tried again after a failed removal.
        m_written = false;
    } else {
        DebugPrint("PendingJournal(%s): %s\n", m_work.operation.c_str(), error.c_str());
    }
}

}  // namespace halvex
