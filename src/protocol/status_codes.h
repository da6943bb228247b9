#pragma once
// How printer status turns into result codes.
#include "platform/errors.h"

namespace halvex {

constexpr Result kStatusBase = 0x10000;          // + status byte
constexpr Result kExtendedStatusBase = 0x12000;  // + extended code of status 0x82
constexpr uint8_t kStatusExtended = 0x82;
// The largest extended code: 0x12000 + e stays in its own block below 0x13000.
constexpr uint32_t kExtendedStatusMax = 0xFFF;

}  // namespace halvex
