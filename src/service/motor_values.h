#pragma once
// The values the printer reports for its ribbon and film motors, and the ribbon LED readings.
// Every field stays 0 when the command that fills it failed.
#include <cstdint>

namespace halvex {

// "Dsms": item 1 of each side is a real, items 2 to 5 integers.
struct RibbonMotorValues {
    double dTake = 0.0;
    int32_t nTake2 = 0, nTake3 = 0, nTake4 = 0, nTake5 = 0;
    double dSupply = 0.0;
    int32_t nSupply2 = 0, nSupply3 = 0, nSupply4 = 0, nSupply5 = 0;
};

// "Dmms": the take side has item 1 only; the supply side items 1 to 8.
struct FilmMotorValues {
    double dTake = 0.0;
    double dSupply = 0.0;
    int32_t nSupply2 = 0, nSupply3 = 0, nSupply4 = 0, nSupply5 = 0, nSupply6 = 0, nSupply7 = 0, nSupply8 = 0;
};

// What a ribbon LED calibration read: sensors 7, 8 and 9, and, after a pass, DAC channels 5
// and 6.
struct RibbonLedReadings {
    int32_t nSensor7 = 0, nSensor8 = 0, nSensor9 = 0;
    int32_t nDac5 = 0, nDac6 = 0;
};

// Sensors 7 and 8 must both read inside this window, ends included.
constexpr int32_t kRibbonLedLow = 190;
constexpr int32_t kRibbonLedHigh = 210;
// Result of a ribbon LED calibration whose readings lie outside the window.
constexpr uint32_t kErrRibbonLedOutOfWindow = 13;

}  // namespace halvex
