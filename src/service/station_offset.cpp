// The extended range of the contact station's user offset.
#include "service/station_offset.h"

#include <algorithm>

namespace halvex {

// Packs an offset too wide for a signed byte into one byte and an extended flag, and unpacks it
// again: 128 is stored as 1 with the flag, -129 as -1 with it.
StoredStationOffset EncodeStationOffset(int offset) {
    offset = std::clamp(offset, kStationOffsetMin, kStationOffsetMax);
    if (offset > 127) return {static_cast<int8_t>(offset - 127), true};
    if (offset < -128) return {static_cast<int8_t>(offset + 128), true};
    return {static_cast<int8_t>(offset), false};
}

int DecodeStationOffset(int8_t stored, bool extended) {
    // Extended values start at 1 and -1, so a stored 0 has no side to extend and stays 0 even with
    // the flag.
    if (!extended || stored == 0) return stored;
    return stored > 0 ? stored + 127 : stored - 128;
}

}  // namespace halvex
