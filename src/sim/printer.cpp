/*
 * Plays the printer's side of the protocol: bytes go in through Receive, and reply blocks come out
 * through TakeReply, ReadReply or DiscardReplies. The parser calls back into OnFrame, which gets
 * an answer from Answer, logs it and queues it in m_outbox, or in m_late when a fault delays it.
 * An accepted upload leaves its callback in m_onData until the parser delivers the data phase to
 * OnData. One mutex guards the state, queues and logs; the private methods expect it to be held
 * already.
 */
#include "sim/printer.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/clock.h"
#include "platform/text.h"
#include "sim/device.h"

namespace halvex {

namespace {

const std::map<std::string, SimCommand>& CommandTable() {
    // Built once, on the first call. emplace keeps an entry that is already there, so a mnemonic
    // found in two families belongs to the one listed first.
    static const std::map<std::string, SimCommand> table = [] {
        std::map<std::string, SimCommand> t;
        for (auto family : {SimStatusCommands(), SimInfoCommands(), SimCalibrationCommands(), SimMechanicsCommands(),
                            SimCardCommands(), SimMagneticCommands(), SimPrintCommands()})
            for (const SimCommand& c : family) t.emplace(c.mnemonic, c);
        return t;
    }();
    return table;
}

// Bytes that mean nothing: a data class with an impossible width byte.
std::vector<uint8_t> GarbageBlock() {
    std::vector<uint8_t> block(24);
    // A fixed pattern, so a run can be repeated exactly; the cast keeps the low byte (index 7: 7 *
    // 37 + 11 = 270, stored as 14).
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
    block[0] = 0xA5;
    block[1] = 0x07;
    return block;
}

std::string Describe(const std::vector<uint8_t>& block) {
    // The empty block has to be ruled out before block[0] is read.
    if (block.empty()) return "no reply";
    if (block[0] == kSimClassNotReady) return "not ready";
    if (block[0] == kSimClassText) {
        const char* text = reinterpret_cast<const char*>(block.data() + 1);
        // The search for the NUL ends with the block, because a truncated reply may have lost it:
        // "OK" cut to 2 bytes is described as "O".
        return std::string(text, strnlen(text, block.size() - 1));
    }
    return Format("data[%zu]", block.size());
}

// A text answer holds at most this many characters (with its class byte and NUL, 512 bytes).
constexpr size_t kOversizeText = 510;

// Picks the faults that MatchFault tries against each frame. Disconnect is counted in OnFrame
// instead, and the card and magnetic faults are already part of the state that BuildSimState
// returns.
bool IsFrameFault(SimFaultType t) {
    switch (t) {
    case SimFaultType::NotReady:
    case SimFaultType::ErrorWord:
    case SimFaultType::Reply:
    case SimFaultType::Stall:
    case SimFaultType::Truncate:
    case SimFaultType::Garbage:
    case SimFaultType::Late: return true;
    default: return false;
    }
}

}  // namespace

SimPrinter::SimPrinter(const SimScenario& scenario) : m_scenario(scenario), m_state(BuildSimState(scenario)) {
    m_productId = m_state.productId;
    m_state.now = CurrentClock().Now();
    for (const SimFault& f : scenario.faults) {
        if (IsFrameFault(f.type)) m_faults.push_back({f});
        // The last disconnect fault in the list wins. OnFrame compares after counting, so 0 and 1
        // both mean gone after the first frame, and a negative number means the printer stays.
        if (f.type == SimFaultType::Disconnect) m_disconnectAfter = f.frames;
    }
}

std::string SimPrinter::DevicePath() const { return SimDevicePath(m_productId, m_scenario.serial); }
std::string SimPrinter::InstanceId() const { return SimInstanceId(m_productId, m_scenario.serial); }

void SimPrinter::Receive(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_connected) return;
    // OnFrame, OnData and OnViolation run from here with the lock held.
    m_parser.Feed(data, length, *this);
    // Wakes readers for a new reply and also for a disconnect, since their wait conditions test
    // both.
    m_cv.notify_all();
}

bool SimPrinter::TakeReply(std::vector<uint8_t>* block) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ReleaseLateReplies();
    // The connection is not tested: replies queued before the printer went away can still be
    // taken.
    if (m_outbox.empty()) return false;
    *block = std::move(m_outbox.front());
    m_outbox.pop_front();
    return true;
}

Result SimPrinter::ReadReply(uint8_t* buffer, uint32_t length, uint32_t* read, uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    *read = 0;
    // Reading the answer to an upload command before sending its data is the normal order;
    // waiting with nothing to read while a frame or data phase is unfinished is not.
    // A printer that has gone away sees nothing of what the host does or does not send.
    if (m_connected && !ReplyUnread()) m_parser.SenderWaiting(*this);
    // A read of zero bytes takes no reply and does not wait, but the check for an unfinished frame
    // has been made by now.
    if (length == 0) return kOk;
    bool ready = CurrentClock().WaitFor(lock, m_cv, timeoutMs, [this] {
        ReleaseLateReplies();
        return !m_outbox.empty() || !m_connected;
    });
    if (!ready) return kErrIoIncomplete;
    // Tested after the wait so that a reply queued before the disconnect is delivered first; the
    // error comes once the queue is empty.
    if (m_outbox.empty()) return kErrDeviceNotConnected;
    std::vector<uint8_t>& block = m_outbox.front();
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(length, block.size()));
    std::memcpy(buffer, block.data(), n);
    *read = n;
    // A 512-byte block read with length 64 leaves its other 448 bytes at the front of the queue.
    if (n < block.size()) block.erase(block.begin(), block.begin() + n);
    else m_outbox.pop_front();
    return kOk;
}

size_t SimPrinter::DiscardReplies(uint32_t waitMs, std::vector<uint8_t>* first) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Answers that are not due yet stay in m_late and can still arrive after this call.
    ReleaseLateReplies();
    if (m_outbox.empty() && waitMs > 0) {
        // A late answer whose time comes during the wait arrives in it, and is dropped too.
        CurrentClock().WaitFor(lock, m_cv, waitMs, [this] {
            ReleaseLateReplies();
            return !m_outbox.empty() || !m_connected;
        });
        // Reached only after a wait: a call with waitMs 0 does not count as the sender going
        // quiet.
        if (m_connected && !ReplyUnread()) m_parser.SenderWaiting(*this);
    }
    size_t dropped = 0;
    for (const std::vector<uint8_t>& block : m_outbox) {
        // Queued blocks are never empty, so dropped is 0 only at the first one. *first is left
        // alone when nothing waits.
        if (first && dropped == 0) *first = block;
        dropped += block.size();
    }
    m_outbox.clear();
    return dropped;
}

void SimPrinter::SenderWaiting() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!ReplyUnread()) m_parser.SenderWaiting(*this);
}

bool SimPrinter::HoldsLateReply() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_late.empty();
}

void SimPrinter::ReleaseLateReplies() {
    const uint64_t now = CurrentClock().Now();
    // Stops at the first answer not yet due, which keeps late answers in the order of their
    // frames: one due at 110 behind one due at 500 goes out at 500.
    while (!m_late.empty() && m_late.front().first <= now) {
        m_outbox.push_back(std::move(m_late.front().second));
        m_late.pop_front();
    }
}

bool SimPrinter::Connected() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected;
}

void SimPrinter::SetUnreadProbe(std::function<bool()> probe) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unreadProbe = std::move(probe);
}

void SimPrinter::SetListeners(std::function<void(const SimFrameRecord&)> onFrame,
                              std::function<void(const SimFrameRecord&)> onData,
                              std::function<void(const SimViolation&)> onViolation) {
    // The listeners later run under this same mutex, which is not recursive, so they must not call
    // methods that lock it, such as Frames or Snapshot.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frameListener = std::move(onFrame);
    m_dataListener = std::move(onData);
    m_violationListener = std::move(onViolation);
}

std::vector<SimFrameRecord> SimPrinter::Frames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::vector<std::string> SimPrinter::FrameTexts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    for (const SimFrameRecord& f : m_frames) texts.push_back(f.text);
    return texts;
}

std::vector<SimViolation> SimPrinter::Violations() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_violations;
}

void SimPrinter::ClearLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
    m_violations.clear();
    // The index would point into the emptied log. An upload still under way keeps its callback and
    // takes effect, but gets no record.
    m_uploadFrame = SIZE_MAX;
}

void SimPrinter::KeepFrames(size_t count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Takes effect at the next frame, when TrimFrames runs.
    m_keepFrames = count;
}

SimState SimPrinter::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Time is advanced on the copy only; the printer's own state stays as it was.
    SimState copy = m_state;
    copy.Update(CurrentClock().Now());
    return copy;
}

void SimPrinter::Edit(const std::function<void(SimState&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Brings the state up to the present first, so that the change is applied to what holds now.
    m_state.Update(CurrentClock().Now());
    change(m_state);
}

void SimPrinter::LoadCards(int count) {
    Edit([&](SimState& s) {
        for (int i = 0; i < count; ++i) {
            SimCard card;
            card.highCoercivity = m_scenario.highCoercivityCards;
            card.chip = m_scenario.chip;
            s.hopper.push_back(card);
        }
    });
}

// Late answers still held in m_late do not count as unread. The probe is asked only when the
// outbox is empty.
bool SimPrinter::ReplyUnread() const { return !m_outbox.empty() || (m_unreadProbe && m_unreadProbe()); }

int64_t SimPrinter::OnFrame(std::string_view text) {
    if (!m_connected) return -1;  // the rest of a chunk that arrived as the printer went away
    m_state.Update(CurrentClock().Now());
    // The violation is only recorded; the frame is answered all the same.
    if (ReplyUnread())
        OnViolation(SimViolationKind::Interleaved, Format("frame \"%.*s\" arrived while a reply was still unread",
                                                          static_cast<int>(text.size()), text.data()));
    SimFrame frame = ParseSimFrame(text);
    SimReply reply = Answer(frame);

    SimFrameRecord record;
    record.time = m_state.now;
    record.text = frame.text;
    record.mnemonic = frame.mnemonic;
    record.args = frame.args;
    record.reply = Describe(reply.block);
    // Answer has set m_lateBy for this frame; it is cleared below once the reply is queued.
    if (m_lateBy) record.reply = Format("late %u ms: ", m_lateBy) + record.reply;
    m_frames.push_back(record);
    TrimFrames();
    if (m_lateBy && !reply.block.empty()) m_late.emplace_back(CurrentClock().Now() + m_lateBy, std::move(reply.block));
    else if (!reply.block.empty()) m_outbox.push_back(std::move(reply.block));
    m_lateBy = 0;
    if (m_frameListener) m_frameListener(record);

    // The frame that reaches the limit has been answered already, so its reply can still be read
    // after the disconnect.
    if (m_disconnectAfter >= 0 && ++m_framesHandled >= m_disconnectAfter) m_connected = false;
    if (reply.dataLength < 0) return -1;
    m_onData = std::move(reply.onData);
    // Taken after TrimFrames, because trimming moves the new record to a lower index.
    m_uploadFrame = m_frames.size() - 1;
    return reply.dataLength;
}

void SimPrinter::TrimFrames() {
    // Lets the log grow to twice the limit and then cuts it in one go, so the records are not
    // shifted on every frame: with a limit of 100, the 201st frame removes 101.
    if (m_keepFrames == 0 || m_frames.size() <= 2 * m_keepFrames) return;
    size_t drop = m_frames.size() - m_keepFrames;
    m_frames.erase(m_frames.begin(), m_frames.begin() + static_cast<std::ptrdiff_t>(drop));
    // Follows the upload's record to its new place: with 101 dropped, index 150 becomes 49, while
    // index 50 is gone and becomes SIZE_MAX.
    m_uploadFrame = m_uploadFrame >= drop && m_uploadFrame != SIZE_MAX ? m_uploadFrame - drop : SIZE_MAX;
}

void SimPrinter::OnData(std::vector<uint8_t>&& data) {
    m_state.Update(CurrentClock().Now());
    // The record may have been cleared or trimmed since the upload began; the data is then still
    // handed to m_onData below.
    if (m_uploadFrame < m_frames.size()) {
        m_frames[m_uploadFrame].dataLength = static_cast<int64_t>(data.size());
        if (m_dataListener) m_dataListener(m_frames[m_uploadFrame]);
    }
    if (m_onData) m_onData(m_state, data);
    // Each callback serves a single data phase.
    m_onData = nullptr;
}

void SimPrinter::OnViolation(SimViolationKind kind, std::string detail) {
    SimViolation v{CurrentClock().Now(), kind, std::move(detail)};
    m_violations.push_back(v);
    if (m_violationListener) m_violationListener(v);
}

// Returns the first fault in scenario order that applies, and counts its use. With skip 1 and
// count 2, the first matching frame passes, the next two are hit and later ones pass. An empty
// mnemonic matches every frame, and a negative count has no limit. A frame taken by one fault is
// not counted by those after it.
SimPrinter::ActiveFault* SimPrinter::MatchFault(const SimFrame& frame) {
    for (ActiveFault& a : m_faults) {
        const SimFault& f = a.fault;
        if (!f.mnemonic.empty() && f.mnemonic != frame.mnemonic) continue;
        if (f.arg && *f.arg != frame.Arg(0)) continue;
        if (f.count >= 0 && a.used >= f.count) continue;
        if (a.seen++ < f.skip) continue;
        ++a.used;
        return &a;
    }
    return nullptr;
}

// NotReady, Stall, ErrorWord and Reply answer in place of the command, which then does not run and
// changes no state. Truncate, Garbage and Late let it run and alter only what the host gets back.
SimReply SimPrinter::Answer(const SimFrame& frame) {
    ActiveFault* active = MatchFault(frame);
    // At least 1, because 0 means on time: a late fault with delay 0 comes 1 ms late.
    m_lateBy = active && active->fault.type == SimFaultType::Late ? std::max<uint32_t>(active->fault.delay, 1) : 0;
    if (active) {
        const SimFault& f = active->fault;
        switch (f.type) {
        case SimFaultType::NotReady: return simreply::NotReady();
        case SimFaultType::Stall: return SimReply{};
        case SimFaultType::ErrorWord: return simreply::Text(f.text);
        case SimFaultType::Reply:
            if (f.value) return simreply::Value(*f.value, f.width);
            if (f.text.size() > kOversizeText) {
                // Longer than any answer may be: sent whole, as a broken printer would.
                SimReply r;
                // Two more than the text, for the class byte and the NUL that the zero fill leaves
                // at the end. simreply::Text would cut the text.
                r.block.assign(f.text.size() + 2, 0);
                r.block[0] = kSimClassText;
                std::memcpy(r.block.data() + 1, f.text.data(), f.text.size());
                return r;
            }
            return simreply::Text(f.text);
        default: break;
        }
    }
    SimReply reply = Dispatch(frame);
    // Keeps at least one byte and never lengthens the reply. An upload's dataLength stays, so its
    // data phase still follows the shortened answer.
    if (active && active->fault.type == SimFaultType::Truncate)
        reply.block.resize(std::min<size_t>(reply.block.size(), static_cast<size_t>(std::max(active->fault.bytes, 1))));
    if (active && active->fault.type == SimFaultType::Garbage) reply.block = GarbageBlock();
    return reply;
}

SimReply SimPrinter::Dispatch(const SimFrame& frame) {
    const auto& table = CommandTable();
    auto it = table.find(frame.mnemonic);
    if (it == table.end()) return simreply::CmdErr();
    // Only the upper limit is checked here; a frame with fewer arguments reaches the handler as it
    // is.
    if (frame.args.size() > it->second.maxArgs) return simreply::ParaErr();
    return it->second.handler(m_state, frame);
}

}  // namespace halvex
