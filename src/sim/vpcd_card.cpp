/*
 * Parses the reader driver's address and plays the card's end of the stream. Receive collects
 * incoming bytes, cuts them into length-prefixed messages and passes each complete one to Answer,
 * which updates the power state or appends a reply built by VpcdFrame. Bytes of an unfinished
 * message stay in m_pending between calls.
 */
#include "sim/vpcd_card.h"

#include <cerrno>
#include <cstdlib>

namespace halvex {

// Fills a local copy first, so *address is untouched on failure. Text without a colon is all port
// and keeps the default host.
bool ParseVpcdAddress(const std::string& text, VpcdAddress* address, std::string* error) {
    VpcdAddress out;
    std::string port = text;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find("]:");
        if (close == std::string::npos) {
            *error = "--vpcd: expected [HOST]:PORT, got \"" + text + "\"";
            return false;
        }
        // "[::1]:35963" has "]:" at index 4, giving host "::1" and port text from index 6.
        out.host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        out.host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    char* end = nullptr;
    errno = 0;
    long value = port.empty() ? 0 : std::strtol(port.c_str(), &end, 10);
    // The empty test must come first: end is still null when strtol was skipped.
    if (port.empty() || *end != '\0' || errno != 0 || value < 1 || value > 65535 || out.host.empty()) {
        *error = "--vpcd: expected [HOST:]PORT with a port from 1 to 65535, got \"" + text + "\"";
        return false;
    }
    out.port = static_cast<uint16_t>(value);
    *address = out;
    return true;
}

std::vector<uint8_t> VpcdFrame(std::span<const uint8_t> message) {
    if (message.size() > 0xFFFF) return {};
    std::vector<uint8_t> out;
    out.reserve(message.size() + 2);
    out.push_back(static_cast<uint8_t>(message.size() >> 8));
    out.push_back(static_cast<uint8_t>(message.size() & 0xFF));
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

std::vector<uint8_t> VpcdCard::Receive(std::span<const uint8_t> bytes) {
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    std::vector<uint8_t> out;
    size_t at = 0;
    while (m_pending.size() - at >= 2) {
        // Bytes 01 02 give 258, so 260 bytes must be present before the message is taken.
        size_t length = (static_cast<size_t>(m_pending[at]) << 8) | m_pending[at + 1];
        if (m_pending.size() - at - 2 < length) break;
        Answer(std::span<const uint8_t>(m_pending.data() + at + 2, length), &out);
        at += 2 + length;
    }
    // Erased only after the loop, because the spans given to Answer point into m_pending.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
}

void VpcdCard::Answer(std::span<const uint8_t> message, std::vector<uint8_t>* out) {
    if (message.empty()) return;
    ++m_messages;
    if (message.size() == 1) {
        switch (message[0]) {
        case kPowerOff: m_powered = false; break;
        case kPowerOn:
        case kReset: m_powered = true; break;
        case kGetAtr: {
            std::vector<uint8_t> frame = VpcdFrame(m_atr);
            out->insert(out->end(), frame.begin(), frame.end());
            break;
        }
        default: break;  // a control message this card does not know: nothing to answer
        }
        return;
    }
    // The reply goes out as 00 02 6D 00.
    std::vector<uint8_t> frame = VpcdFrame(kNoSuchInstruction);
    out->insert(out->end(), frame.begin(), frame.end());
}

}  // namespace halvex
