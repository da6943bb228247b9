// What the page prompts ask the printer: ribbon, door and card.
#include <cstring>

#include "models/models.h"
#include "protocol/commands.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {
// Answers yes-or-no questions about ribbon, door and card from printer replies. Most go through
// StatusFlagged, which sends the status command and searches the flag characters in its reply; the
// card check falls back on a sensor reading when no flag is set.
constexpr int kCardSensor = 15;
constexpr int32_t kCardSensorEmpty = 255;
// "Ddm": byte 5 counts the flag characters that follow it.
constexpr size_t kStatusCountByte = 5;
}  // namespace

// The return value is the device status if that query succeeds, otherwise its error code. A failed
// ribbon read leaves *type untouched, so the caller should set it beforehand.
uint32_t CFactoryFn::GetRibbonTypeAndStatus(int* type) {
    if (!m_pCmd) return kErrNoLink;
    uint8_t ribbonType = 0;
    if (m_pCmd->GetRibbonInfo(&ribbonType, nullptr, nullptr, nullptr, nullptr) == kOk && type) *type = ribbonType;
    uint32_t status = 0;
    Result result = m_pCmd->CheckDeviceStatus(&status, 1);
    return result == kOk ? status : result;
}

bool CFactoryFn::StatusFlagged(const char* flags) {
    if (Send(cmd::Status()) != kOk) return false;
    size_t count = ReplyByte(kStatusCountByte);
    for (size_t i = 0; i < count; ++i) {
        uint8_t c = ReplyByte(kStatusCountByte + 1 + i);
        // strchr also matches the string's terminating zero, so without the c != 0 test a zero
        // byte would count as a flag.
        if (c != 0 && std::strchr(flags, c)) return true;
    }
    return false;
}

bool CFactoryFn::IsRibbonAbsent() { return StatusFlagged("EC"); }

bool CFactoryFn::IsDoorOpen() { return StatusFlagged("!"); }

bool CFactoryFn::CheckIfInsertCardFromFeeder() {
    // Send returns kOk only when m_pCmd is set, so the order of this test guards the ReplyText
    // call.
    return Send(cmd::CardInputSource()) == kOk && std::strcmp(m_pCmd->ReplyText(), "f1") == 0;
}

bool CFactoryFn::IsCardMissing() {
    if (StatusFlagged("_")) return true;
    int32_t value = 0;
    ReadSensorValue(kCardSensor, &value);
    // The sensor's empty reading depends on the model: 0 on inverted ones, 255 on the others.
    if (model::HasInvertedCardSensor(m_nModelSN)) return value == 0;
    return value == kCardSensorEmpty;
}

}  // namespace halvex
