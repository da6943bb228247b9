#pragma once
// The smart-card reader on PC/SC (pcsc-lite; winscard on Windows). The contact station's
// reader is found by name, and a card is asked for the way a reader on a serial port would
// be: open, select the contact slot, reset the card or check for a memory card, close.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/smartcard.h"
#include "platform/smartcard_atr.h"

namespace halvex {

class PcscSmartCardReader : public SmartCardReader {
public:
    // Failure results (16 bits, as every reader call gives them).
    static constexpr int16_t kBadHandle = -1;
    static constexpr int16_t kBadSlot = -2;
    // No card came within the wait, or the card did not answer its reset.
    static constexpr int16_t kNoCard = -16;
    // A card answered, but not the kind asked for (a memory card to a CPU reset, another card
    // to a memory card check).
    static constexpr int16_t kOtherCard = -17;
    // A PC/SC call failed otherwise: -(256 + the low byte of its code), so SCARD_E_TIMEOUT
    // (0x8010000A) gives -266.
    static int16_t PcscFailure(long code);

    // How long a probe waits for a card to show up in the reader before it counts as absent:
    // a reader notices an inserted card only after a moment.
    static constexpr uint32_t kDefaultCardWaitMs = 1000;

    // readerName: part of the reader's name that picks it (letter case aside); empty picks
    // the first reader.
    explicit PcscSmartCardReader(std::string readerName = {}, uint32_t cardWaitMs = kDefaultCardWaitMs);
    ~PcscSmartCardReader() override;

    // Port and baud rate mean nothing to a PC/SC reader. 0 when the PC/SC service does not
    // answer or no reader matches.
    SmartCardHandle Init(int port, uint32_t baud) override;
    int16_t SetCpu(SmartCardHandle handle, uint8_t slot) override;
    // Resets the card and gives its ATR; a memory card gives kOtherCard.
    int16_t CpuReset(SmartCardHandle handle, uint8_t* length, uint8_t* answer) override;
    // 0 when the card in the reader answers its reset with the memory card's ATR.
    int16_t Check4442(SmartCardHandle handle) override;
    int16_t Check4428(SmartCardHandle handle) override;
    int16_t Exit(SmartCardHandle handle) override;

    const std::string& ReaderNamePart() const { return m_readerName; }

    // The reader names the PC/SC service lists; empty when it does not answer.
    static std::vector<std::string> ListReaders();
    // Whether the PC/SC service sees a card in the reader whose name holds part, as it stands
    // (nothing is connected); nullopt when it cannot tell (no service, no such reader).
    static std::optional<bool> CardSeen(const std::string& part);

private:
    struct Session;
    int16_t ResetCard(Session& session, std::vector<uint8_t>* atr);
    // Resets the card and tells whether it is the memory card of kind.
    int16_t CheckMemoryCard(SmartCardHandle handle, MemoryCard kind);

    std::string m_readerName;
    uint32_t m_cardWaitMs;
    std::mutex m_mutex;
    SmartCardHandle m_nextHandle = 1;
    std::map<SmartCardHandle, std::unique_ptr<Session>> m_sessions;
};

// The reader whose name contains part (letter case aside), or the first one for an empty
// part; empty when none matches.
std::string PickReader(const std::vector<std::string>& readers, const std::string& part);

}  // namespace halvex
