/*
 * Runs a state machine over received chunks: Idle looks for ESC, Frame gathers text up to CR, and
 * Data gathers the number of bytes that the sink's OnFrame returned. The sink is called from
 * within Feed, in stream order, and its answer picks the next state. State lasts between calls, so
 * a frame or data phase may be split anywhere. A frame or data phase that never completes is ended
 * by SenderWaiting.
 */
#include "sim/frame_parser.h"

#include <algorithm>

#include "platform/text.h"

namespace halvex {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCr = 0x0D;

// "X;1;2" gives "X"; without a semicolon find returns npos and the whole text is kept.
std::string MnemonicOf(std::string_view text) { return std::string(text.substr(0, text.find(';'))); }

// True when bytes are exactly one well-formed frame: what another sender's command looks
// like when it lands where upload data was expected.
bool IsWholeFrame(const uint8_t* bytes, size_t length) {
    // The shortest frame is ESC, one character and CR; the longest is kMaxText plus those two
    // bytes, 257.
    if (length < 3 || length > SimFrameParser::kMaxText + 2) return false;
    if (bytes[0] != kEsc || bytes[length - 1] != kCr) return false;
    return std::all_of(bytes + 1, bytes + length - 1, [](uint8_t b) { return b >= 0x20 && b < 0x7F; });
}

}  // namespace

const char* SimViolationName(SimViolationKind kind) {
    switch (kind) {
    case SimViolationKind::NotAFrame: return "not a frame";
    case SimViolationKind::FrameTooLong: return "frame too long";
    case SimViolationKind::DataLength: return "data phase length";
    case SimViolationKind::Interleaved: return "interleaved";
    }
    return "?";
}

void SimFrameParser::Feed(const uint8_t* data, size_t length, SimFrameSink& sink) {
    size_t i = 0;
    while (i < length) {
        switch (m_state) {
        case State::Idle:
            if (data[i] == kEsc) {
                // Stray bytes are reported before the frame that follows them, while m_afterData
                // still tells which violation they are.
                FlushJunk(sink);
                m_afterData = false;
                m_skipping = false;
                m_text.clear();
                m_state = State::Frame;
            } else if (m_skipping) {
                // The tail of an overlong frame is swallowed through its CR and not counted as
                // junk, since the frame was already reported. An ESC ends the skipping as well.
                if (data[i] == kCr) m_skipping = false;
            } else {
                ++m_junk;
            }
            ++i;
            break;
        case State::Frame: {
            uint8_t b = data[i++];
            if (b == kCr) {
                // Idle is set before the sink is asked, and StartData may replace it with Data.
                // m_text must stay intact until then, as StartData takes the mnemonic from it.
                m_state = State::Idle;
                int64_t expected = sink.OnFrame(m_text);
                if (expected >= 0) StartData(expected, sink);
            } else if (b == kEsc) {
                // The ESC also opens a new frame, so the state stays Frame with empty text.
                sink.OnViolation(SimViolationKind::NotAFrame, Format("frame \"%s\" not ended by CR", m_text.c_str()));
                m_text.clear();
            } else if (m_text.size() >= kMaxText) {
                // CR is tested first, so 255 characters and a CR pass; a 256th character ends up
                // here.
                sink.OnViolation(SimViolationKind::FrameTooLong,
                                 Format("no CR after %zu characters of \"%.16s...\"", m_text.size(), m_text.c_str()));
                m_text.clear();
                m_state = State::Idle;
                m_skipping = true;
            } else {
                m_text.push_back(static_cast<char>(b));
            }
            break;
        }
        case State::Data: {
            // Looked at once, at the first bytes of the phase, and only a chunk whose remainder is
            // exactly one frame counts. The bytes are still taken as data.
            if (!m_dataChecked) {
                m_dataChecked = true;
                if (IsWholeFrame(data + i, length - i))
                    sink.OnViolation(SimViolationKind::Interleaved,
                                     Format("a frame arrived where the data of \"%s\" was due", m_dataCommand.c_str()));
            }
            // With 10 bytes expected, 4 held and 9 left in the chunk, 6 are taken; the other 3 go
            // through Idle and, unless an ESC is among them, are reported as excess data.
            size_t take = static_cast<size_t>(std::min<uint64_t>(length - i, m_dataExpected - m_data.size()));
            m_data.insert(m_data.end(), data + i, data + i + take);
            i += take;
            if (m_data.size() == m_dataExpected) FinishData(sink);
            break;
        }
        }
    }
    // A run of stray bytes is reported at the end of its chunk, so one spread over two chunks
    // gives two violations.
    if (m_state == State::Idle) FlushJunk(sink);
}

void SimFrameParser::StartData(int64_t length, SimFrameSink& sink) {
    m_dataCommand = MnemonicOf(m_text);
    m_dataExpected = static_cast<uint64_t>(length);
    m_data.clear();
    m_dataChecked = false;
    m_state = State::Data;
    // An empty data phase must finish here: Feed reaches its Data case only when another byte
    // arrives.
    if (m_dataExpected == 0) FinishData(sink);
}

void SimFrameParser::FinishData(SimFrameSink& sink) {
    m_state = State::Idle;
    m_afterData = true;
    std::vector<uint8_t> data;
    // State and buffer are reset before the sink runs, so it finds the parser idle and owns the
    // data it is given.
    data.swap(m_data);
    sink.OnData(std::move(data));
}

void SimFrameParser::FlushJunk(SimFrameSink& sink) {
    if (m_junk == 0) return;
    if (m_afterData)
        sink.OnViolation(SimViolationKind::DataLength, Format("%zu bytes more than the data phase of \"%s\" announced",
                                                              m_junk, m_dataCommand.c_str()));
    else sink.OnViolation(SimViolationKind::NotAFrame, Format("%zu bytes outside a frame", m_junk));
    m_junk = 0;
    m_afterData = false;
}

// Incomplete data is dropped without a call to OnData. m_afterData stays false, so bytes of that
// phase arriving later are reported as outside a frame.
void SimFrameParser::SenderWaiting(SimFrameSink& sink) {
    if (m_state == State::Data) {
        sink.OnViolation(SimViolationKind::DataLength,
                         Format("data phase of \"%s\" ended after %zu of %llu bytes", m_dataCommand.c_str(),
                                m_data.size(), static_cast<unsigned long long>(m_dataExpected)));
        m_data.clear();
    } else if (m_state == State::Frame) {
        sink.OnViolation(SimViolationKind::NotAFrame, Format("frame \"%s\" not ended by CR", m_text.c_str()));
        m_text.clear();
    }
    m_state = State::Idle;
}

}  // namespace halvex
