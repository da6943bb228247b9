#pragma once
// The journal of unfinished work: what an operation has changed in a printer and means to put
// back (the option word, station offsets, the print head's DAC and serial), and the firmware
// task it opens. It is written to pending/<serial>.json under the state folder before each
// change it covers, and removed when the operation ends normally. A run that is killed on the
// way (kill -9, a power loss, a crash) leaves it, and the next run that opens that printer
// finishes the work first (CFactoryFn::FinishPendingWork).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace halvex {

class CFactoryFn;
class NamedLock;

// A station offset to write back: "Swz";<"f" or "u">;<channel>;<stored byte>.
struct PendingOffset {
    bool factory = false;
    int channel = 0;
    int value = 0;  // the byte as the printer stores it, -128 to 127
    bool operator==(const PendingOffset&) const = default;
};

struct PendingWork {
    std::string serial;                   // the printer's serial number (the file's name)
    std::string operation;                // what was running, for the technician
    std::optional<uint32_t> optionWord;   // "Ssd" to write back
    std::vector<PendingOffset> offsets;   // "Swz" to write back, in this order
    std::optional<int> headDac;           // the print head's DAC to write back (0 to 255)
    std::optional<std::string> headCode;  // the print head's serial to write back
    bool taskMayBeOpen = false;           // a firmware task was opened, or was being opened
    uint32_t task = 0;                    // its number once the printer gave it; 0: not known
    bool operator==(const PendingWork&) const = default;
};

// The journal's text (JSON), and back. A text that is not a whole journal is refused with what
// is wrong in *what, and nothing of it is taken.
std::string PendingWorkText(const PendingWork& work);
bool ParsePendingWork(const std::string& text, PendingWork* work, std::string* what);

// The serial number a printer's journal is named after: the last part of its instance ID
// ("USB\VID_E4A7&PID_0302\SIM00001"); empty when it has none.
std::string SerialOfInstance(const std::string& instanceId);
// pending/<serial made safe as a file name>.json; empty with *error set when the state folder
// cannot be made.
std::string PendingWorkPath(const std::string& serial, std::string* error);

// What finishing a journal's work did, for the technician and for whatever records results.
struct PendingReport {
    enum class State {
        kNone,      // no journal for the printer, or one this run has already dealt with
        kFinished,  // its work is done and the journal is gone
        kFailed,    // the printer did not take it all: the journal stays
        kDamaged,   // the journal cannot be read as one: it stays for the technician
        kInUse,     // another running operation holds it
    };
    State state = State::kNone;
    std::string path;                   // the journal
    std::string operation;              // the operation it was written by (unknown when damaged)
    std::vector<std::string> sent;      // the commands sent to finish it ("Rj;12", "Ssd;128", ...)
    std::vector<uint32_t> closedTasks;  // the tasks closed
    Result result = kOk;                // the failure of a failed one
    std::string problem;                // what is wrong with a damaged one

    bool Told() const { return state == State::kFinished || state == State::kFailed || state == State::kDamaged; }
};
const char* PendingStateName(PendingReport::State state);

// The journal of one operation on the printer fn has open: it takes the journal's lock (a
// journal a live operation holds is never finished by another run) and marks it as this
// process's own, so the operation's later opens of the printer leave it alone.
class PendingJournal {
public:
    PendingJournal(CFactoryFn& fn, std::string operation);
    // The lock goes; the file stays unless Finish() ran, for the next run to finish.
    ~PendingJournal();
    PendingJournal(const PendingJournal&) = delete;
    PendingJournal& operator=(const PendingJournal&) = delete;

    PendingWork& Work() { return m_work; }
    // Writes the journal as Work() stands, before each change it covers. False (and the
    // operation goes on without it) when it cannot be written: no serial, the state folder
    // refused, another run holds the printer's journal, or an earlier run's journal that could
    // not be finished is still there (it is never overwritten: the technician looks at it).
    bool Write();
    // The operation ended normally: what the journal covered is back or closed; the file goes.
    void Finish();

private:
    PendingWork m_work;
    std::string m_path;
    std::unique_ptr<NamedLock> m_lock;
    bool m_owned = false;   // this operation holds the journal
    bool m_usable = false;  // the file is ours to write
    bool m_written = false;
};

// The lock of a journal; the same name in every process that finds the same file.
std::unique_ptr<NamedLock> OpenPendingLock(const std::string& path);
// Whether this process runs an operation that holds the journal at path; whether this process
// has already told about the journal at path (damaged, or its work failed), so that the opens
// after that leave it alone until the technician asks again (recover).
bool PendingOwnedHere(const std::string& path);
bool PendingToldHere(const std::string& path);
void MarkPendingTold(const std::string& path, bool told);

}  // namespace halvex
