// Moving a card and clearing a card error.
#include <cstring>

#include "platform/clock.h"
#include "protocol/commands.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {

// Reply words by which the printer refuses a command.
constexpr Result kFirstRefusal = 0x100A1, kLastRefusal = 0x100A7;
constexpr const char* kRefusalWords[] = {"CMD ERR", "PARA ERR", "TASK NOT CREATED", "NACK", "MEM FULL", "TASK UNAVA"};

// An "OK" anywhere in the text wins over a refusal word. The match is case-sensitive, and a text
// with neither counts as accepted.
bool TextRefuses(const char* text) {
    if (std::strstr(text, "OK")) return false;
    for (const char* word : kRefusalWords)
        if (std::strstr(text, word)) return true;
    return false;
}

constexpr uint32_t kJamRecoveryMs = 3000;

}  // namespace

Result CFactoryFn::MoveCard(int position) {
    Result result = Send(cmd::MoveCard(position));
    if (result >= kFirstRefusal && result <= kLastRefusal) return kCardMoveRefused;
    if (result == kOk && TextRefuses(m_pCmd->ReplyText())) return kCardMoveRefused;
    if (Result wait = WaitWhileBusy(1)) return wait;
    return ReadStatus();
}

// Recovery takes two commands, with a fixed pause and a wait for idle between them. The last wait
// runs even when the second command fails, but that command's failure is what gets returned.
Result CFactoryFn::ClearCardError() {
    Send(cmd::JamRecoveryStart());
    CurrentClock().Sleep(kJamRecoveryMs);
    if (Result wait = WaitWhileBusy(1)) return wait;
    Result result = Send(cmd::RecoverCard());
    Result wait = WaitWhileBusy(1);
    return result != kOk ? result : wait;
}

}  // namespace halvex
