#include "platform/smartcard_atr.h"

#include <algorithm>

namespace halvex {

AtrParts ParseAtr(std::span<const uint8_t> atr) {
    AtrParts parts;
    if (atr.size() < 2 || atr.size() > kMaxAtrSize) return parts;
    if (atr[0] != 0x3B && atr[0] != 0x3F) return parts;  // direct or inverse convention
    size_t at = 1;
    uint8_t y = atr[at] >> 4;            // which of TAi, TBi, TCi, TDi follow
    size_t historical = atr[at] & 0x0F;  // K
    ++at;
    bool anyProtocol = false;
    for (;;) {
        // TAi, TBi and TCi are skipped; TDi names a protocol and the next group.
        at += ((y & 0x1) != 0) + ((y & 0x2) != 0) + ((y & 0x4) != 0);
        if (!(y & 0x8)) break;
        if (at >= atr.size()) return parts;
        uint8_t td = atr[at++];
        parts.protocols |= static_cast<uint16_t>(1u << (td & 0x0F));
        anyProtocol = true;
        y = td >> 4;
    }
    if (!anyProtocol) parts.protocols = 1;  // T=0 is implied
    // A check byte follows unless T=0 is the only protocol offered.
    parts.hasCheckByte = (parts.protocols & ~1u) != 0;
    size_t end = at + historical + (parts.hasCheckByte ? 1 : 0);
    if (end != atr.size()) return parts;
    if (parts.hasCheckByte) {
        uint8_t sum = 0;
        for (size_t i = 1; i < atr.size(); ++i) sum ^= atr[i];
        if (sum != 0) return parts;
    }
    parts.historical.assign(atr.begin() + static_cast<std::ptrdiff_t>(at),
                            atr.begin() + static_cast<std::ptrdiff_t>(at + historical));
    parts.valid = true;
    return parts;
}

MemoryCard MemoryCardFromAtr(std::span<const uint8_t> atr) {
    AtrParts parts = ParseAtr(atr);
    if (!parts.valid) return MemoryCard::None;
    auto is = [&](const uint8_t(&answer)[4]) {
        return std::equal(parts.historical.begin(), parts.historical.end(), std::begin(answer), std::end(answer));
    };
    if (is(kSle4442Answer)) return MemoryCard::Sle4442;
    if (is(kSle4428Answer)) return MemoryCard::Sle4428;
    return MemoryCard::None;
}

}  // namespace halvex
