#include "protocol/hlx_cmd.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "models/models.h"
#include "protocol/commands.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace halvex {

namespace {

struct ReplyWord {
    const char* word;
    Result result;
};

// Looked for in this order; the first found decides, so any text with "OK" accepts.
constexpr ReplyWord kReplyWords[] = {
    {"OK", kOk},
    {"CMD ERR", kErrCmdErr},
    {"PARA ERR", kErrParaErr},
    {"TASK NOT CREATED", kErrTaskNotCreated},
    {"NACK", kErrNack},
    {"MEM FULL", kErrMemFull},
    {"NEED AUTH", kErrNeedAuth},
    {"TASK UNAVA", kErrTaskNotCreated},
};

bool Empty(const char* s) { return !s || !*s; }

// Command lines whose answer is a data reply (or a reply word), never an ordinary text: the
// bare status and state queries.
bool AnswersWithData(std::string_view line) { return line == cmd::Status().Text() || line == cmd::BusyState().Text(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The plain decimal number at the start of a reply text: blanks, a sign, digits with an
// optional fraction and exponent. strtod would also take "INF", "NAN" and hexadecimal, and
// follows the locale's decimal point; the printer sends none of those.
double ParseDecimal(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const char* start = p;
    while (IsDigit(*p)) ++p;
    bool intDigits = p > start;
    if (*p == '.') {
        ++p;
        const char* fraction = p;
        while (IsDigit(*p)) ++p;
        if (!intDigits && p == fraction) return 0.0;
    } else if (!intDigits) {
        return 0.0;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q)) ++q;
            p = q;
        }
    }
    double value = 0.0;
    if (std::from_chars(start, p, value).ec != std::errc()) return 0.0;  // no double holds it
    return negative ? -value : value;
}

}  // namespace

std::string BuildCommandText(const char* cmd, const char* a1, const char* a2, const char* a3, const char* a4) {
    const char* args[4] = {a1, a2, a3, a4};
    int fields = 0;
    for (int i = 0; i < 4; ++i)
        if (!Empty(args[i])) fields = i + 1;
    std::string text = cmd ? cmd : "";
    for (int i = 0; i < fields; ++i) {
        text += ';';
        if (args[i]) text += args[i];
    }
    if (text.size() > kMaxCommandText) text.resize(kMaxCommandText);
    return text;
}

CHlxCmd::CHlxCmd() = default;

CHlxCmd::~CHlxCmd() {
    for (auto*& table : m_lpTableBuf) {
        delete[] table;
        table = nullptr;
    }
}

void CHlxCmd::ClearBuffers() {
    m_dwLenHeader = m_dwSentHeader = m_dwSentData = m_dwRecvResponse = 0;
    std::memset(m_byHeader, 0, sizeof m_byHeader);
    std::memset(m_byResponse, 0, sizeof m_byResponse);
}

bool IsSafeCommandField(std::string_view field) {
    return field.find_first_of(std::string_view("\r\x1B\0;", 4)) == std::string_view::npos;
}

Result CHlxCmd::DoCommand(const char* cmd, const char* a1, const char* a2, const char* a3, const char* a4,
                          const uint8_t* data, uint32_t length) {
    // A field holding a frame or field delimiter would make another command of the line:
    // nothing is sent.
    for (const char* field : {cmd, a1, a2, a3, a4})
        if (field && !IsSafeCommandField(field)) return kErrInvalidParameter;
    if (!m_pUsbLink) return kErrNoLink;
    if (!m_pUsbLink->IsOpen()) return kErrDeviceNotConnected;
    ClearBuffers();
    std::string text = BuildCommandText(cmd, a1, a2, a3, a4);
    m_byHeader[0] = 0x1B;
    std::memcpy(m_byHeader + 1, text.data(), text.size());
    m_byHeader[text.size() + 1] = 0x0D;
    m_dwLenHeader = static_cast<uint32_t>(text.size() + 2);

    // A printer that stopped answering gets no more frames on this connection: each would
    // only wait out its time-out again.
    Result refused = m_pUsbLink->GoneFailure();
    // Never an exchange without the lock: another program could get between frame and reply.
    if (refused == kOk && !m_pUsbLink->LockLink()) refused = kErrLockFailed;
    if (refused) {
        m_pUsbLink->LogPrint(kLogResults, "==>DoCommand(%s):: return = %d, m_dwRecvResponse = %d,\n\n", cmd ? cmd : "",
                             refused, 0);
        return refused;
    }
    Result result = Exchange(cmd ? cmd : "", data, length);
    m_pUsbLink->UnlockLink();
    m_pUsbLink->LogPrint(kLogResults, "==>DoCommand(%s):: return = %d, m_dwRecvResponse = %d,\n\n", cmd ? cmd : "",
                         result, m_dwRecvResponse);
    return result;
}

Result CHlxCmd::DoCommand(const Command& command, const uint8_t* data, uint32_t length) {
    // A NUL inside an argument would silently cut it short on the way to the C strings.
    for (const std::string& arg : command.args)
        if (!IsSafeCommandField(arg)) return kErrInvalidParameter;
    return DoCommand(command.mnemonic, command.Arg(0), command.Arg(1), command.Arg(2), command.Arg(3), data, length);
}

Result CHlxCmd::ApplyReplyWords(const char* mnemonic, bool* accepted, bool* retryTask) {
    const char* text = ReplyText();
    for (const ReplyWord& w : kReplyWords) {
        if (!std::strstr(text, w.word)) continue;
        if (w.result == kOk) {
            *accepted = true;
            return kOk;
        }
        if (std::strcmp(w.word, "TASK UNAVA") == 0 && std::strcmp(mnemonic, cmd::TaskStart().mnemonic) == 0)
            *retryTask = true;
        return w.result;
    }
    return kOk;  // an ordinary text answer
}

bool CHlxCmd::TextEnded() const {
    const uint32_t n = std::min<uint32_t>(m_dwRecvResponse, kReplyBytes);
    return n > 1 && std::memchr(m_byResponse + 1, 0, n - 1) != nullptr;
}

bool CHlxCmd::ReplyComplete() const {
    if (m_dwRecvResponse == 0) return false;
    // A full block holds the longest text there is (511 characters) without its NUL.
    if (m_byResponse[0] == kReplyText) return m_dwRecvResponse >= kReplyBytes || TextEnded();
    return true;  // data replies: their readers know what each command's bytes mean
}

bool CHlxCmd::HasIntegerValue() const {
    if (m_byResponse[0] == kReplyText) return true;
    constexpr uint32_t kDataHeaderBytes = 5;
    const uint32_t width = m_byResponse[1];
    return m_byResponse[0] != kReplyNotReady && width >= 1 && width <= 4 &&
           m_dwRecvResponse >= kDataHeaderBytes + width;
}

Result CHlxCmd::Exchange(const char* mnemonic, const uint8_t* data, uint32_t length) {
    Clock& clock = CurrentClock();
    uint32_t taskRetries = kTaskUnavailableRetries;
    CUsbLink& link = *m_pUsbLink;
    // Resends share one bound per connection: the time since the last charge and the pause
    // before the next send are charged; none is sent once the bound is used up.
    uint64_t charged = clock.Now();
    auto mayResend = [&](uint32_t pauseMs) -> bool {
        link.m_qwResendMs += clock.Now() - charged;
        if (link.m_qwResendMs >= kResendLimitMs) return false;
        clock.Sleep(pauseMs);
        link.m_qwResendMs += pauseMs;
        charged = clock.Now();
        return true;
    };
    // A reply that cannot be the answer. After an upload command the printer may be waiting
    // for the data all the same: nothing goes out until it has given that up.
    auto broken = [&]() -> Result {
        if (data) link.AbandonDataPhase();
        else link.MarkOutOfStep();
        return kErrInvalidData;
    };
    for (;;) {
        // Nothing the printer sent before this frame may pass for its answer.
        if (Result gone = link.DiscardStaleInput()) return gone;
        Result r = link.WriteData(m_byHeader, m_dwLenHeader, &m_dwSentHeader);
        link.LogPrint(kLogSteps, "CHlxCmd::DoCommand(1), dwRet = %d, m_dwLenHeader = %d, m_dwSentHeader = %d,\n", r,
                      m_dwLenHeader, m_dwSentHeader);
        if (r) return r;
        r = link.ReadData(m_byResponse, kReplyBytes, &m_dwRecvResponse);
        link.LogPrint(kLogSteps, "CHlxCmd::DoCommand(2), dwRet = %d, m_dwRecvResponse = %d,\n", r, m_dwRecvResponse);
        if (r) return r;
        const bool isState = std::strcmp(mnemonic, cmd::BusyState().mnemonic) == 0;
        // A text without its NUL that does not fill the block was cut short: no answer, and
        // the rest of it may still come.
        if (!isState && !ReplyComplete()) return broken();
        // A full block with more input right behind it did not fit: a text's end is not in
        // it, and no other reply is that long (a device that never stops sending).
        if (m_dwRecvResponse >= kReplyBytes && (m_byResponse[0] != kReplyText || !TextEnded()) && link.InputWaiting())
            return broken();

        bool accepted = false;
        if (m_byResponse[0] == kReplyNotReady) {
            if (!mayResend(kNotReadyPauseMs)) return kErrIoIncomplete;
            continue;
        }
        if (m_byResponse[0] == kReplyText) {
            bool retryTask = false;
            r = ApplyReplyWords(mnemonic, &accepted, &retryTask);
            if (retryTask && taskRetries > 0) {
                --taskRetries;
                clock.Sleep(kTaskUnavailablePauseMs);
                continue;
            }
            if (r) return r;
            const std::string_view line(reinterpret_cast<const char*>(m_byHeader + 1), m_dwLenHeader - 2);
            if (!accepted && AnswersWithData(line)) {
                // The status and state queries answer with data or a reply word; any other text
                // is the answer to something else, sent late.
                link.MarkOutOfStep();
                return kErrInvalidData;
            }
        }
        if (isState && m_dwRecvResponse != kStateReplyBytes) {
            r = link.ReadData(m_byResponse, kReplyBytes, &m_dwRecvResponse);
            link.LogPrint(kLogSteps, "CHlxCmd::DoCommand(2a), dwRet = %d, m_dwRecvResponse = %d,\n", r,
                          m_dwRecvResponse);
            // Still short, or no state block at all: nothing in it can be read as the state.
            if (r == kOk && (m_byResponse[0] <= kReplyText || m_dwRecvResponse < kStateReplyBytes)) {
                link.MarkOutOfStep();
                r = kErrInvalidData;
            }
        }
        if (!data) return r;
        if (!accepted) {
            // An upload answered with a whole text or data reply that is no acceptance was not
            // taken up, and is sent again. Any other answer may hide an acceptance: the line
            // sent again would go into the data the printer then waits for.
            if (!HasIntegerValue()) return broken();
            if (!mayResend(0)) return kErrIoIncomplete;
            continue;
        }
        if (r) return r;
        r = link.WriteData(data, length, &m_dwSentData);
        link.LogPrint(kLogSteps, "CHlxCmd::DoCommand(3), dwRet = %d, dwDataLen = %d, m_dwSentData = %d,\n", r, length,
                      m_dwSentData);
        // Data that stopped short in time leaves the printer waiting for the rest.
        if (r == kErrIoIncomplete) link.AbandonDataPhase();
        return r;
    }
}

void CHlxCmd::GetResponse(const uint8_t** reply, uint32_t* length) const {
    if (reply) *reply = m_byResponse;
    if (length) *length = m_dwRecvResponse;
}

const char* CHlxCmd::ReplyText() const {
    if (m_byResponse[0] != kReplyText) return "";
    return reinterpret_cast<const char*>(m_byResponse + 1);
}

void CHlxCmd::GetResponseText(char* dst) const {
    if (!dst || m_byResponse[0] != kReplyText) return;
    std::strncpy(dst, ReplyText(), kReplyBytes - 1);
    dst[kReplyBytes - 1] = '\0';
}

int32_t CHlxCmd::GetResponseValue(int32_t* value) const {
    int32_t v = 0;
    if (m_byResponse[0] == kReplyText) {
        v = static_cast<int32_t>(std::strtol(ReplyText(), nullptr, 10));
    } else {
        uint32_t width = m_byResponse[1];
        if (width >= 1 && width <= 4) {
            uint32_t u = 0;
            for (uint32_t i = 0; i < width; ++i) u |= static_cast<uint32_t>(m_byResponse[5 + i]) << (8 * i);
            v = static_cast<int32_t>(u);
        }
    }
    if (value) *value = v;
    return v;
}

double CHlxCmd::GetResponseFloat(double* value) const {
    double v = m_byResponse[0] == kReplyText ? ParseDecimal(ReplyText()) : 0.0;
    if (value) *value = v;
    return v;
}

void CHlxCmd::SetLogEnable(uint32_t level, const wchar_t* name, uint8_t banner) {
    if (!m_pUsbLink) return;
    m_pUsbLink->SetLogEnable(level, name, banner);
    if (level == 0 || !banner) return;
    // The printer identity line heads every log session.
    if (m_pUsbLink->m_dwModelSN == -1) {
        m_pUsbLink->LogPrint(kLogResults, "Printer PID = 0x%04X,\n\n", m_pUsbLink->m_dwVidPid & 0xFFFF);
    } else {
        const wchar_t* name = GetModelDisplayName(m_pUsbLink->m_dwModelSN);
        m_pUsbLink->LogPrint(kLogResults, "Printer Model = \"%s\",\n\n", ToNarrow(name ? name : L"").c_str());
    }
}

}  // namespace halvex
