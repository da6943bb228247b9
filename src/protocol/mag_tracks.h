#pragma once
// The magnetic track record CHlxCmd::WriteTrack encodes from and CHlxCmd::ReadTrack reads
// into: three track buffers, the tracks to work on, the encoding settings and the number of
// bytes of each track.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/errors.h"

namespace halvex {

constexpr size_t kMagTrackCount = 3;
constexpr size_t kMagTrackBytes = 512;
// The length field is one byte: no track carries more data bytes than this.
constexpr size_t kMagTrackMaxData = 255;

// Bits of byFlag (and of the fail masks): bit 0 track 1, bit 1 track 2, bit 2 track 3.
constexpr uint8_t kMagTrackBit[kMagTrackCount] = {0x01, 0x02, 0x04};
constexpr uint8_t kMagAllTracks = 0x07;

// The track mode value that switches the per-track setting to the alternate one, and the
// coercivity value that selects high coercivity.
constexpr uint8_t kMagTrackModeAlternate = 1;
constexpr uint8_t kMagCoercivityHigh = 1;

// Status ranges after which the printer gets the card recovery command.
constexpr uint32_t kCardJamFirst = 0x10010, kCardJamLast = 0x1001F;
constexpr uint32_t kCardFeedErrorFirst = 0x10051, kCardFeedErrorLast = 0x1005F;

struct MagTrackRecord {
    uint8_t byTrack[kMagTrackCount][kMagTrackBytes];  // zero-terminated track texts
    uint8_t byFlag;                                   // tracks to write or read
    uint8_t byTrackMode;                              // 1: "Scg" gets "2" as its setting, anything else "1"
    uint8_t byCoercivity;                             // 1: high ("Scc";"g"), anything else low ("Scc";"d")
    uint8_t byReserved1;                              // always 0
    uint8_t byLength[kMagTrackCount];                 // data bytes of each track to upload; set by a data reply
    uint8_t byReserved2[57];                          // zero
};
static_assert(sizeof(MagTrackRecord) == 1600, "the track record is 1600 bytes");

// The text of track t (0-based) up to its terminating zero, never past its buffer.
std::string_view MagTrackText(const MagTrackRecord& record, size_t t);

// The track error result of a fail mask: 1 0x11021, 2 0x11022, 3 0x11024, 4 0x11023,
// 5 0x11025, 6 0x11026, 7 0x11027; 0 for a mask without track bits.
Result MagTrackErrorResult(uint8_t failMask);

}  // namespace halvex
