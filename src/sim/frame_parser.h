#pragma once
// Splits the byte stream a printer receives into command frames (ESC, text, CR) and the
// data phases that follow accepted uploads, and notices bytes that break the protocol.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

enum class SimViolationKind {
    NotAFrame,     // bytes outside ESC ... CR
    FrameTooLong,  // no CR within the longest command text
    DataLength,    // a data phase shorter or longer than its command announced
    Interleaved,   // a frame arriving in the middle of another exchange
};

const char* SimViolationName(SimViolationKind kind);

class SimFrameSink {
public:
    virtual ~SimFrameSink() = default;
    // A complete command text (without ESC and CR). Returns the length of the data phase
    // that follows, or -1 when none does.
    virtual int64_t OnFrame(std::string_view text) = 0;
    // The complete data phase of the last accepted upload.
    virtual void OnData(std::vector<uint8_t>&& data) = 0;
    virtual void OnViolation(SimViolationKind kind, std::string detail) = 0;
};

class SimFrameParser {
public:
    // The longest command text a frame may carry.
    static constexpr size_t kMaxText = 255;

    // Feeds one chunk of received bytes (one write of the sender, as far as it is known).
    void Feed(const uint8_t* data, size_t length, SimFrameSink& sink);
    // The sender waits for a reply (or went quiet) while a frame or a data phase is still
    // incomplete: the frame lacks its CR, or the data phase was shorter than announced.
    // Drops what was incomplete.
    void SenderWaiting(SimFrameSink& sink);

    bool InDataPhase() const { return m_state == State::Data; }
    bool InFrame() const { return m_state == State::Frame; }
    uint64_t DataExpected() const { return m_dataExpected; }
    uint64_t DataReceived() const { return m_data.size(); }

private:
    enum class State { Idle, Frame, Data };

    void FlushJunk(SimFrameSink& sink);
    void StartData(int64_t length, SimFrameSink& sink);
    void FinishData(SimFrameSink& sink);

    State m_state = State::Idle;
    std::string m_text;
    std::vector<uint8_t> m_data;
    uint64_t m_dataExpected = 0;
    std::string m_dataCommand;   // mnemonic of the upload whose data is arriving
    size_t m_junk = 0;           // bytes outside any frame not yet reported
    bool m_afterData = false;    // the junk run follows a data phase directly
    bool m_skipping = false;     // swallowing the rest of an overlong frame
    bool m_dataChecked = false;  // the start of the data phase was looked at
};

}  // namespace halvex
