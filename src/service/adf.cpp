// The automatic card feeder: the mode its test needs, and feeding cards from it.
#include "models/models.h"
#include "platform/clock.h"
#include "protocol/commands.h"
#include "protocol/status_codes.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {

// Option bits the ADF test needs: bit 0, and on some models bit 2 as well.
constexpr uint32_t kAdfOptionBits = 0x01;
constexpr uint32_t kAdfOptionBitsWide = 0x05;
// "Dsd": the option word, little-endian in reply bytes 5 to 8.
constexpr size_t kOptionWordByte = 5;
// "Dwk": byte 1, the first character of the mode text.
constexpr size_t kModeByte = 1;
constexpr uint8_t kAdfMode = '2';

// "Dzt" byte 17: feeder faults, looked at in this order.
constexpr size_t kFeederByte = 17;
struct FeederFault {
    uint8_t bit;
    Result result;
};
constexpr FeederFault kFeederFaults[] = {
    {0x80, kStatusBase + 0x0F},  // "Printer error (0F)"
    {0x40, kStatusBase + 0x10},  // "Card jam (10)"
    {0x10, kStatusBase + 0x32},  // "ADF cam error"
};

constexpr uint32_t kFeedSettleMs = 2000;

}  // namespace

Result CFactoryFn::SetAdfTestMode(bool on) {
    const Result settingsRead = Send(cmd::ReadSettings());
    const bool haveBits = settingsRead == kOk;
    uint32_t bits = 0;
    for (size_t i = 0; haveBits && i < 4; ++i) bits |= uint32_t(ReplyByte(kOptionWordByte + i)) << (8 * i);

    if (!on) return Send(cmd::SetAdfTestMode(false));

    Result result = Send(cmd::ReadAdfTestMode());
    if (result != kOk || ReplyByte(kModeByte) != kAdfMode) result = Send(cmd::SetAdfTestMode(true));

    const uint32_t required = model::UsesAdfFlagBits0And2(m_nModelSN) ? kAdfOptionBitsWide : kAdfOptionBits;
    // Without the option word the required bits cannot be checked (nor written without
    // clearing the others): the mode is not known to be ready.
    if (!haveBits) return result != kOk ? result : settingsRead;
    if ((bits & required) == required) return result;
    return Send(cmd::WriteSettings(bits | required));
}

Result CFactoryFn::FeedCardFromAdf(int count) {
    const cmd::AdfFeedMode mode =
        IsRetransferModel(m_nModelSN) ? cmd::AdfFeedMode::Retransfer : cmd::AdfFeedMode::Normal;
    if (Send(cmd::BusyState()) == kOk) {
        const uint8_t faults = ReplyByte(kFeederByte);
        for (const FeederFault& fault : kFeederFaults)
            if (faults & fault.bit) return fault.result;
    }
    WaitUntilIdle();
    if (uint32_t status = ReadStatus()) return status;

    // Judged by the status afterwards, unless the feed failed outright: refused, never
    // answered, or answered with something that is no answer (the card was then not fed as
    // far as anyone can tell, and a ready status must not pass it).
    const Result feed = Send(cmd::FeedCardsFromAdf(mode, count));
    if (feed != kOk) return feed;
    CurrentClock().Sleep(kFeedSettleMs);
    WaitUntilIdle();
    Result query = kOk;
    uint32_t status = ReadStatus(&query);
    return status ? status : query;
}

}  // namespace halvex
