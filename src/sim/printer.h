#pragma once
// SimPrinter: a device model of the printer family. It reads frames (ESC, text, CR, then
// the data phase of an accepted upload) and answers each with one reply block, keeping its
// state between commands. Transports (the in-process device, the daemon's pseudo-terminal)
// feed it bytes and take its replies; tests read its frame log.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "sim/commands.h"
#include "sim/frame_parser.h"
#include "sim/scenario.h"
#include "sim/state.h"

namespace halvex {

// One received frame as the printer saw it.
struct SimFrameRecord {
    uint64_t time = 0;  // clock time, ms
    std::string text;   // the command text between ESC and CR
    std::string mnemonic;
    std::vector<std::string> args;
    int64_t dataLength = -1;  // bytes of its data phase; -1 when none followed
    std::string reply;        // what it got: the reply text, "data[n]", "not ready" or "no reply"
};

struct SimViolation {
    uint64_t time = 0;
    SimViolationKind kind = SimViolationKind::NotAFrame;
    std::string detail;
};

class SimPrinter : private SimFrameSink {
public:
    explicit SimPrinter(const SimScenario& scenario);
    SimPrinter(const SimPrinter&) = delete;
    SimPrinter& operator=(const SimPrinter&) = delete;

    // --- transport side ---
    // Bytes as the printer receives them; complete frames are answered at once.
    void Receive(const uint8_t* data, size_t length);
    // Pops the next reply block; false when none waits.
    bool TakeReply(std::vector<uint8_t>* block);
    // One read of the next reply block (at most length bytes; the rest of a longer block
    // stays for the next read), waiting up to timeoutMs on the current clock. Returns 0,
    // 996 when nothing came, 1167 once the printer is gone. A read with no reply waiting
    // while a frame or a data phase is unfinished is recorded as a protocol violation.
    Result ReadReply(uint8_t* buffer, uint32_t length, uint32_t* read, uint32_t timeoutMs);
    // Drops the reply blocks waiting unread (answers nobody read in time). With waitMs above
    // 0 and none waiting, first waits up to that long on the current clock for one; a sender
    // that waited so and got nothing went quiet (see SenderWaiting). Returns the bytes
    // dropped, the first block of them in *first when given.
    size_t DiscardReplies(uint32_t waitMs, std::vector<uint8_t>* first = nullptr);
    // The sender went quiet: when no reply waits unread, an unfinished frame or data phase
    // is recorded as a protocol violation and dropped.
    void SenderWaiting();
    // Whether an answer held back by a late fault has still to go out (TakeReply and
    // ReadReply hand it over once its time has come).
    bool HoldsLateReply() const;
    bool Connected() const;
    // A reply waits unread while the printer's own queue holds one; a transport that moves
    // replies into buffers of its own (a terminal) installs a probe that looks there too.
    // The probe is called with the printer's lock held.
    void SetUnreadProbe(std::function<bool()> probe);
    // Called (under the printer's lock) for every frame once it is answered, for every
    // completed data phase (with the frame's record), and for every violation.
    void SetListeners(std::function<void(const SimFrameRecord&)> onFrame,
                      std::function<void(const SimFrameRecord&)> onData,
                      std::function<void(const SimViolation&)> onViolation);

    // --- inspection and control ---
    std::vector<SimFrameRecord> Frames() const;
    // The command texts received, in order ("Swz;u;1;5").
    std::vector<std::string> FrameTexts() const;
    std::vector<SimViolation> Violations() const;
    void ClearLog();
    // Keeps only about the last count frames in memory (0, the default: all of them).
    void KeepFrames(size_t count);
    SimState Snapshot() const;
    void Edit(const std::function<void(SimState&)>& change);
    // Puts count fresh cards into the hopper.
    void LoadCards(int count);

    const SimScenario& Scenario() const { return m_scenario; }
    const std::string& Serial() const { return m_scenario.serial; }
    uint16_t ProductId() const { return m_productId; }
    std::string DevicePath() const;
    std::string InstanceId() const;

private:
    struct ActiveFault {
        SimFault fault;
        int seen = 0;
        int used = 0;
    };

    int64_t OnFrame(std::string_view text) override;
    void OnData(std::vector<uint8_t>&& data) override;
    void OnViolation(SimViolationKind kind, std::string detail) override;

    SimReply Answer(const SimFrame& frame);
    SimReply Dispatch(const SimFrame& frame);
    ActiveFault* MatchFault(const SimFrame& frame);
    bool ReplyUnread() const;
    void TrimFrames();
    // Moves the late answers whose time has come to the outbox (lock held).
    void ReleaseLateReplies();

    SimScenario m_scenario;
    uint16_t m_productId = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    SimState m_state;
    SimFrameParser m_parser;
    std::deque<std::vector<uint8_t>> m_outbox;
    std::deque<std::pair<uint64_t, std::vector<uint8_t>>> m_late;  // due time, answer
    uint32_t m_lateBy = 0;                                         // the frame being answered comes late by this much
    std::vector<ActiveFault> m_faults;
    int m_framesHandled = 0;
    int m_disconnectAfter = -1;
    bool m_connected = true;
    std::function<void(SimState&, const std::vector<uint8_t>&)> m_onData;  // of the accepted upload
    size_t m_uploadFrame = SIZE_MAX;                                       // its index in m_frames
    size_t m_keepFrames = 0;
    std::vector<SimFrameRecord> m_frames;
    std::vector<SimViolation> m_violations;
    std::function<bool()> m_unreadProbe;
    std::function<void(const SimFrameRecord&)> m_frameListener, m_dataListener;
    std::function<void(const SimViolation&)> m_violationListener;
};

}  // namespace halvex
