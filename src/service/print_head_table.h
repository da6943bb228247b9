#pragma once
// The print head tables: for each DAC value (the value that sets the print head voltage) the
// lowest print head resistance it suits and the head voltage it gives. Row 0 has the highest
// voltage, row 255 the lowest; a row of zeros ends each table.
#include <array>
#include <cstdint>

namespace halvex {

struct PrintHeadRow {
    int32_t nDac;         // equal to the row index
    int32_t nResistance;  // minimum resistance, in the units of the barcode's resistance digits
    float fVoltage;       // volts
};

constexpr int kPrintHeadRows = 256;
using PrintHeadTable = std::array<PrintHeadRow, kPrintHeadRows + 1>;

// Every model not named below.
const PrintHeadTable& DefaultPrintHeadTable();
// The 600-dpi models.
const PrintHeadTable& PrintHead600DpiTable();
// The G150.
const PrintHeadTable& PrintHeadG150Table();
// The table of a model: the 600-dpi one first, then the G150's, else the default.
const PrintHeadTable& PrintHeadTableForModel(int model);

// The DAC value of the first row, from row 0 on, whose minimum resistance is not above
// resistance; 0 when no row qualifies.
int DacForResistance(const PrintHeadTable& table, int resistance);
// The voltage of a DAC value's row; a value outside 0 to 255 takes the nearer end row.
float VoltageForDac(const PrintHeadTable& table, int dac);

}  // namespace halvex
