#pragma once
// Identity, ribbon and film information the printer reports.
#include <cstdint>
#include <string_view>

namespace halvex {

// Selector of CHlxCmd::GetPrinterInfoText.
enum class PrinterInfoId : int {
    kModelCode = 1,
    kFirmwareVersion = 2,
    kPrinterSerial = 3,
    kPrinterRegion = 4,
    kIdentityBl = 5,
    kPrintHeadSerial = 6,
    kPsamUid = 7,
    kRibbonUid = 8,
    kFilmUid = 9,
    kIdentityGui = 10,
    kIdentityL = 11,
    kIdentityCp = 12,
    kIdentityI = 13,
};

constexpr uint8_t kRibbonTypeUnknown = 255;
// Remaining counts the printer reports as a level instead of a number.
constexpr int32_t kLevelLow = -100, kLevelMedium = -200, kLevelHigh = -300;
constexpr size_t kRegionChars = 15;

// The ribbon code of the printer's ribbon name (case-sensitive), kRibbonTypeUnknown when none.
uint8_t RibbonTypeFromName(std::string_view name);
// The name the information page shows for a ribbon code; nullptr for an unknown code.
const wchar_t* RibbonDisplayName(uint8_t code);
// "remaining;initial", or a level letter when the remaining count reads as 0.
void ParseCounts(const char* text, int32_t* remain, int32_t* origin);

}  // namespace halvex
