/*
 * Answers smart-card reader calls from the state of a simulated printer, so a chip replies only
 * while a card sits where the contacts reach it. Init hands out a handle, SetCpu marks it for the
 * CPU slot, and CpuReset needs both; the memory-card checks need just the open handle. Calls on a
 * handle check it before the card and leave a line in m_calls, all under m_mutex.
 */
#include "sim/smartcard_sim.h"

#include <cstring>

#include "platform/text.h"

namespace halvex {

namespace {
// The answer to reset of the simulated CPU card.
const uint8_t kAnswerToReset[] = {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00,
                                  0x03, 0x06, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x6A};
const uint8_t kSle4442Atr[] = {0x3B, 0x04, 0xA2, 0x13, 0x10, 0x91};
const uint8_t kSle4428Atr[] = {0x3B, 0x04, 0x92, 0x23, 0x10, 0x91};
}  // namespace

SimChip SimChipAtContacts(const SimState& s) {
    if (!s.cardInside || s.place != SimCardPlace::ContactStation) return SimChip::None;
    // The offset stored with the card counts here, not one worked out anew from the calibration.
    if (!SimChipWindowContains(s.chipWindow, s.cardInside->stationOffset)) return SimChip::None;
    return s.cardInside->chip;
}

std::span<const uint8_t> SimChipAtr(SimChip chip) {
    switch (chip) {
    case SimChip::Cpu: return kAnswerToReset;
    case SimChip::Sle4442: return kSle4442Atr;
    case SimChip::Sle4428: return kSle4428Atr;
    case SimChip::None: break;
    }
    return {};
}

bool SimChipWindowContains(const SimChipWindow& window, int offset) {
    // With center 10, width 5 covers 8 to 12 and width 4 covers 8 to 11; width 0 covers nothing.
    int low = window.center - window.width / 2;
    return offset >= low && offset < low + window.width;
}

SimSmartCardReader::SimSmartCardReader(SimPrinter& printer)
    : m_printer(printer), m_connected(printer.Scenario().readerConnected) {}

void SimSmartCardReader::SetConnected(bool connected) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connected = connected;
}

bool SimSmartCardReader::ChipAnswers(SimChip chip) const {
    // A chip out of reach also comes back as None, so without the first test a query for None
    // would count as answered.
    return chip != SimChip::None && SimChipAtContacts(m_printer.Snapshot()) == chip;
}

// The caller must already hold m_mutex; locking it again here would deadlock, as std::mutex is not
// recursive.
int16_t SimSmartCardReader::Log(const std::string& call, int16_t result) {
    m_calls.push_back(Format("%s=%d", call.c_str(), result));
    return result;
}

SmartCardHandle SimSmartCardReader::Init(int port, uint32_t baud) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SmartCardHandle handle = 0;
    if (m_connected) {
        // Numbers start at 1 and are not reused after Exit, which leaves 0 to mean that no reader
        // was opened.
        handle = m_nextHandle++;
        m_open.insert(handle);
    }
    m_calls.push_back(Format("Init(%d,%u)=%ld", port, baud, static_cast<long>(handle)));
    return handle;
}

int16_t SimSmartCardReader::SetCpu(SmartCardHandle handle, uint8_t slot) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string call = Format("SetCpu(%u)", slot);
    if (!m_open.count(handle)) return Log(call, kBadHandle);
    if (slot != kContactCpuSlot) return Log(call, kBadSlot);
    m_cpuSelected.insert(handle);
    return Log(call, 0);
}

int16_t SimSmartCardReader::CpuReset(SmartCardHandle handle, uint8_t* length, uint8_t* answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared before the checks so that a failed reset reports zero bytes. length is output only:
    // answer needs room for all 20 bytes.
    if (length) *length = 0;
    if (!m_open.count(handle)) return Log("CpuReset", kBadHandle);
    if (!m_cpuSelected.count(handle)) return Log("CpuReset", kBadSlot);
    if (!ChipAnswers(SimChip::Cpu)) return Log("CpuReset", kNoCard);
    if (length) *length = sizeof kAnswerToReset;
    if (answer) std::memcpy(answer, kAnswerToReset, sizeof kAnswerToReset);
    return Log("CpuReset", 0);
}

int16_t SimSmartCardReader::Check4442(SmartCardHandle handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open.count(handle)) return Log("Check4442", kBadHandle);
    return Log("Check4442", ChipAnswers(SimChip::Sle4442) ? 0 : kNoCard);
}

int16_t SimSmartCardReader::Check4428(SmartCardHandle handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open.count(handle)) return Log("Check4428", kBadHandle);
    return Log("Check4428", ChipAnswers(SimChip::Sle4428) ? 0 : kNoCard);
}

int16_t SimSmartCardReader::Exit(SmartCardHandle handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second Exit with the same handle finds nothing to erase and gives kBadHandle.
    bool known = m_open.erase(handle) > 0;
    m_cpuSelected.erase(handle);
    return Log("Exit", known ? 0 : kBadHandle);
}

std::vector<std::string> SimSmartCardReader::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

}  // namespace halvex
