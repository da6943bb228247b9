/*
 * Carries out the reader calls through PC/SC. Init opens a context, picks a reader by part of its
 * name and stores both as a session; later calls find that session by its handle. CpuReset and the
 * two memory-card checks all reset the card through ResetCard and judge it by its ATR, but only
 * CpuReset needs SetCpu first. One mutex guards the sessions and stays held during the wait for a
 * card, so a second call waits until the first is done. Listing readers and looking for a card use
 * short-lived contexts of their own and no session.
 */
#include "platform/smartcard_pcsc.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <winscard.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
// The system's smart-card service speaks the same calls as pcsc-lite, without its two helpers.
#define MAX_ATR_SIZE 36
namespace {
// The text lives in a per-thread buffer that the next call on the same thread overwrites, so use
// it before asking for another.
const char* pcsc_stringify_error(LONG code) {
    thread_local char text[32];
    std::snprintf(text, sizeof text, "error 0x%08lX", static_cast<unsigned long>(code));
    return text;
}
}  // namespace
#endif

#include "platform/smartcard_atr.h"
#include "platform/text.h"

namespace halvex {

namespace {

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may give.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The names of a PC/SC multi-string: NUL-separated, ended by an empty name.
std::vector<std::string> SplitMultiString(const char* names, DWORD length) {
    std::vector<std::string> out;
    const char* end = names + length;
    // For "A\0B\0\0" with length 5, at goes 0, 2, 4 and stops at the empty name, giving "A" and
    // "B". The length bounds the scan too, so a list without its final NUL is not read past its
    // end.
    for (const char* at = names; at < end && *at;) {
        size_t n = strnlen(at, static_cast<size_t>(end - at));
        out.emplace_back(at, n);
        at += n + 1;
    }
    return out;
}

std::vector<std::string> ListReaders(SCARDCONTEXT context) {
    DWORD length = 0;
    // The first call asks only for the size, the second fetches the names. If the second fails,
    // the list comes back empty.
    LONG rv = SCardListReaders(context, nullptr, nullptr, &length);
    if (rv != SCARD_S_SUCCESS || length == 0) {
        // Having no reader attached is an ordinary state and is not logged.
        if (rv != SCARD_E_NO_READERS_AVAILABLE)
            DebugPrint("PC/SC: SCardListReaders failed: %s\n", pcsc_stringify_error(rv));
        return {};
    }
    std::vector<char> names(length);
    rv = SCardListReaders(context, nullptr, names.data(), &length);
    if (rv != SCARD_S_SUCCESS) return {};
    return SplitMultiString(names.data(), std::min<DWORD>(length, static_cast<DWORD>(names.size())));
}

}  // namespace

// What one open handle owns: its context, and a card connection while connected is true. The
// connection is made at the first reset and may be kept for later ones.
struct PcscSmartCardReader::Session {
    SCARDCONTEXT context = 0;
    std::string reader;
    SCARDHANDLE card = 0;
    bool connected = false;
    bool cpuSelected = false;
};

// Folds a PC/SC code into -256 to -511 by its low byte, so a failure is never 0. For example
// 0x8010001D gives -(256 + 29) = -285.
int16_t PcscSmartCardReader::PcscFailure(long code) { return static_cast<int16_t>(-(256 + (code & 0xFF))); }

// The first reader in list order whose name contains part, ignoring case; an empty part takes the
// first reader. An empty result means no reader or no match.
std::string PickReader(const std::vector<std::string>& readers, const std::string& part) {
    if (readers.empty()) return {};
    if (part.empty()) return readers.front();
    std::string wanted = Lower(part);
    for (const std::string& name : readers)
        if (Lower(name).find(wanted) != std::string::npos) return name;
    return {};
}

PcscSmartCardReader::PcscSmartCardReader(std::string readerName, uint32_t cardWaitMs)
    : m_readerName(std::move(readerName)), m_cardWaitMs(cardWaitMs) {}

// Closes the sessions that were never ended with Exit. The mutex is not taken, so no other call
// may still be running.
PcscSmartCardReader::~PcscSmartCardReader() {
    for (auto& [handle, session] : m_sessions) {
        if (session->connected) SCardDisconnect(session->card, SCARD_LEAVE_CARD);
        SCardReleaseContext(session->context);
    }
}

std::vector<std::string> PcscSmartCardReader::ListReaders() {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return {};
    // Qualified, because the plain name would find this member function instead of the helper
    // above.
    std::vector<std::string> readers = halvex::ListReaders(context);
    SCardReleaseContext(context);
    return readers;
}

// No value means the question could not be answered: no service, no matching reader or a failed
// query. False means the reader was found without a card.
std::optional<bool> PcscSmartCardReader::CardSeen(const std::string& part) {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return {};
    const std::string reader = PickReader(halvex::ListReaders(context), part);
    std::optional<bool> seen;
    if (!reader.empty()) {
        SCARD_READERSTATE state{};
        state.szReader = reader.c_str();
        // With the state given as unaware and a timeout of 0, the call reports the present state
        // at once instead of waiting for a change.
        state.dwCurrentState = SCARD_STATE_UNAWARE;
        if (SCardGetStatusChange(context, 0, &state, 1) == SCARD_S_SUCCESS)
            seen = (state.dwEventState & SCARD_STATE_PRESENT) != 0;
    }
    SCardReleaseContext(context);
    return seen;
}

// Port and baud have no meaning for PC/SC and are ignored; the name given to the constructor
// selects the reader.
SmartCardHandle PcscSmartCardReader::Init(int, uint32_t) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SCARDCONTEXT context = 0;
    LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (rv != SCARD_S_SUCCESS) {
        DebugPrint("PC/SC: no smart-card service: %s\n", pcsc_stringify_error(rv));
        return 0;
    }
    std::string reader = PickReader(halvex::ListReaders(context), m_readerName);
    if (reader.empty()) {
        DebugPrint("PC/SC: no smart-card reader named \"%s\"\n", m_readerName.c_str());
        // No session owns the context yet, so it must be released here.
        SCardReleaseContext(context);
        return 0;
    }
    auto session = std::make_unique<Session>();
    session->context = context;
    session->reader = reader;
    SmartCardHandle handle = m_nextHandle++;
    m_sessions[handle] = std::move(session);
    return handle;
}

// Only notes the choice in the session; the card itself is not touched until CpuReset.
int16_t PcscSmartCardReader::SetCpu(SmartCardHandle handle, uint8_t slot) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(handle);
    if (it == m_sessions.end()) return kBadHandle;
    if (slot != kContactCpuSlot) return kBadSlot;
    it->second->cpuSelected = true;
    return 0;
}

// Waits (up to the card wait) for a card in the reader, then connects to it and resets it;
// *atr gets its answer. A card the reader still lists but that does not answer (it was just
// taken out) is waited for again until the time is up.
int16_t PcscSmartCardReader::ResetCard(Session& session, std::vector<uint8_t>* atr) {
    using Clock = std::chrono::steady_clock;
    // Set once for the whole call, so repeated attempts share one time limit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_cardWaitMs);
    SCARD_READERSTATE state{};
    state.szReader = session.reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    int16_t result = kNoCard;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The time left can fall below 0 between rounds. Unclamped, -5 would become a DWORD of
        // 4294967291 ms, a wait of weeks.
        LONG rv = SCardGetStatusChange(session.context, static_cast<DWORD>(std::max<long long>(left, 0)), &state, 1);
        if (rv == SCARD_E_TIMEOUT) return result;
        if (rv != SCARD_S_SUCCESS) {
            DebugPrint("PC/SC: SCardGetStatusChange(%s) failed: %s\n", session.reader.c_str(),
                       pcsc_stringify_error(rv));
            return PcscFailure(rv);
        }
        // Handing the state just seen back in makes the next round wait for a change from it;
        // otherwise it would return at once and the loop would spin. The CHANGED bit only reports
        // a difference and is not part of the state.
        state.dwCurrentState = state.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
        // A mute card is treated like an absent one: the loop goes on waiting for a change.
        if ((state.dwEventState & SCARD_STATE_PRESENT) && !(state.dwEventState & SCARD_STATE_MUTE)) {
            DWORD protocol = 0;
            // A connection left by an earlier command is reused; the reset below still makes the
            // card answer afresh.
            if (!session.connected) {
                rv = SCardConnect(session.context, session.reader.c_str(), SCARD_SHARE_SHARED,
                                  SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &session.card, &protocol);
                session.connected = rv == SCARD_S_SUCCESS;
            }
            // A reset reaches the card itself, so a card that is gone does not answer it.
            if (rv == SCARD_S_SUCCESS)
                rv = SCardReconnect(session.card, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                                    SCARD_RESET_CARD, &protocol);
            if (rv == SCARD_S_SUCCESS) {
                char name[256];
                DWORD nameLength = sizeof name;
                DWORD cardState = 0;
                uint8_t bytes[MAX_ATR_SIZE];
                DWORD length = sizeof bytes;
                rv = SCardStatus(session.card, name, &nameLength, &cardState, &protocol, bytes, &length);
                if (rv == SCARD_S_SUCCESS) {
                    atr->assign(bytes, bytes + std::min<DWORD>(length, sizeof bytes));
                    return 0;
                }
            }
            DebugPrint("PC/SC: the card in %s did not answer: %s\n", session.reader.c_str(), pcsc_stringify_error(rv));
            if (session.connected) SCardDisconnect(session.card, SCARD_LEAVE_CARD);
            // The next round, or the next command, then connects anew instead of using a dead card
            // handle.
            session.connected = false;
            result = kNoCard;
        }
        // Checked after the attempt, so even a card wait of 0 looks at the reader once.
        if (Clock::now() >= deadline) return result;
    }
}

int16_t PcscSmartCardReader::CpuReset(SmartCardHandle handle, uint8_t* length, uint8_t* answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared before any check, so that every failure leaves a length of 0.
    if (length) *length = 0;
    auto it = m_sessions.find(handle);
    if (it == m_sessions.end()) return kBadHandle;
    if (!it->second->cpuSelected) return kBadSlot;
    std::vector<uint8_t> atr;
    int16_t r = ResetCard(*it->second, &atr);
    if (r != 0) return r;
    // A memory card answers a reset too, but it is no CPU card.
    if (MemoryCardFromAtr(atr) != MemoryCard::None) return kOtherCard;
    // The ATR came from a buffer of MAX_ATR_SIZE bytes, so n also fits the 8-bit length.
    size_t n = std::min<size_t>(atr.size(), kCpuResetAnswerSize);
    if (length) *length = static_cast<uint8_t>(n);
    if (answer) std::memcpy(answer, atr.data(), n);
    return 0;
}

// Needs no SetCpu. A failed reset is passed on as it is; a card that answers but is not of this
// kind gives kOtherCard.
int16_t PcscSmartCardReader::CheckMemoryCard(SmartCardHandle handle, MemoryCard kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(handle);
    if (it == m_sessions.end()) return kBadHandle;
    std::vector<uint8_t> atr;
    int16_t r = ResetCard(*it->second, &atr);
    if (r != 0) return r;
    return MemoryCardFromAtr(atr) == kind ? 0 : kOtherCard;
}

int16_t PcscSmartCardReader::Check4442(SmartCardHandle handle) { return CheckMemoryCard(handle, MemoryCard::Sle4442); }

int16_t PcscSmartCardReader::Check4428(SmartCardHandle handle) { return CheckMemoryCard(handle, MemoryCard::Sle4428); }

int16_t PcscSmartCardReader::Exit(SmartCardHandle handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_sessions.find(handle);
    if (it == m_sessions.end()) return kBadHandle;
    // Taken out of the map first, so the handle is gone even when closing reports an error.
    std::unique_ptr<Session> session = std::move(it->second);
    m_sessions.erase(it);
    LONG rv = SCARD_S_SUCCESS;
    if (session->connected) rv = SCardDisconnect(session->card, SCARD_LEAVE_CARD);
    LONG released = SCardReleaseContext(session->context);
    // The context is released whatever the disconnect gave, and the earlier of two errors is the
    // one returned.
    if (rv == SCARD_S_SUCCESS) rv = released;
    return rv == SCARD_S_SUCCESS ? 0 : PcscFailure(rv);
}

}  // namespace halvex
