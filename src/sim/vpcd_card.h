#pragma once
// The card side of the vpcd protocol (vsmartcard's reader driver for pcscd): the reader
// driver and a virtual card exchange messages over a stream, each a 2-byte big-endian length
// and that many bytes. A one-byte message is a control message of the reader: power off,
// power on, reset, or get ATR, the only one the card answers (with its ATR). A longer message
// is a command APDU, answered with a response APDU. The reader sees a card exactly while a
// virtual card is connected.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace halvex {

class VpcdCard {
public:
    static constexpr uint8_t kPowerOff = 0;
    static constexpr uint8_t kPowerOn = 1;
    static constexpr uint8_t kReset = 2;
    static constexpr uint8_t kGetAtr = 4;
    // The simulated chips run no card application: every command gets "instruction not
    // supported".
    static constexpr uint8_t kNoSuchInstruction[2] = {0x6D, 0x00};

    explicit VpcdCard(std::vector<uint8_t> atr) : m_atr(std::move(atr)) {}

    // Bytes from the reader driver, in pieces of any size; returns the bytes to send back
    // (whole messages).
    std::vector<uint8_t> Receive(std::span<const uint8_t> bytes);

    bool Powered() const { return m_powered; }
    const std::vector<uint8_t>& Atr() const { return m_atr; }
    // The messages taken so far (control bytes and APDUs), for tests and the log.
    size_t MessagesTaken() const { return m_messages; }

private:
    void Answer(std::span<const uint8_t> message, std::vector<uint8_t>* out);

    std::vector<uint8_t> m_atr;
    std::vector<uint8_t> m_pending;
    bool m_powered = false;
    size_t m_messages = 0;
};

// Where the virtual card finds the vpcd reader driver (it listens, the card connects).
struct VpcdAddress {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
};

// "[HOST:]PORT" ("35963", "localhost:35963", "[::1]:35963"); false with a message when the
// text is not such an address.
bool ParseVpcdAddress(const std::string& text, VpcdAddress* address, std::string* error);

// One message with its length in front; a message longer than 65535 bytes cannot be sent and
// gives nothing.
std::vector<uint8_t> VpcdFrame(std::span<const uint8_t> message);

}  // namespace halvex
