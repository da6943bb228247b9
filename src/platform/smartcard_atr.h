#pragma once
// The answer to reset (ATR) of a smart card: its parts, and the synchronous memory cards the
// contact station knows by it. A reader reports such a card with the card's four answer
// bytes as the historical bytes of an ATR it makes up, so the cards are told apart by their
// historical bytes, whatever interface bytes the reader put in front.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace halvex {

// The largest ATR a card may send.
constexpr size_t kMaxAtrSize = 33;

struct AtrParts {
    bool valid = false;               // TS known, lengths add up, TCK (when present) checks
    std::vector<uint8_t> historical;  // the historical bytes
    uint16_t protocols = 0;           // bit n: protocol T=n offered by a TDi (T=0 when none)
    bool hasCheckByte = false;
};

// Splits an ATR into its parts; valid is false for anything that is not a whole ATR.
AtrParts ParseAtr(std::span<const uint8_t> atr);

enum class MemoryCard { None, Sle4442, Sle4428 };

// The four answer bytes of the memory cards (the historical bytes of their ATR).
inline constexpr uint8_t kSle4442Answer[4] = {0xA2, 0x13, 0x10, 0x91};
inline constexpr uint8_t kSle4428Answer[4] = {0x92, 0x23, 0x10, 0x91};

// The memory card a valid ATR names by its historical bytes; None for any other card.
MemoryCard MemoryCardFromAtr(std::span<const uint8_t> atr);

}  // namespace halvex
