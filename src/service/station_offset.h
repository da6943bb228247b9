#pragma once
// The user offset of the contact smart-card station (position channel 4) reaches beyond one
// signed byte: with bit 7 of the printer's option word set, a stored byte b stands for
// b + 127 when b > 0 and for b - 128 when b < 0. Offsets from -256 to 254 fit.
#include <cstdint>

namespace halvex {

// Option word bit that extends the channel-4 user offset.
constexpr uint32_t kOptionExtendedStationOffset = 0x80;
constexpr int kStationOffsetMin = -256;
constexpr int kStationOffsetMax = 254;

struct StoredStationOffset {
    int8_t byValue;  // the byte written with "Swz"
    bool bExtended;  // bit 7 of the option word
};

// How an offset is stored; an offset outside -256 to 254 is first brought to the nearer end.
StoredStationOffset EncodeStationOffset(int offset);
// The offset a stored byte stands for.
int DecodeStationOffset(int8_t stored, bool extended);

}  // namespace halvex
