// The three print head tables, built once from their construction rules.
#include "service/print_head_table.h"

#include <algorithm>
#include <span>

#include "models/models.h"

namespace halvex {

namespace {

// A point of a voltage curve: row and voltage in the curve's unit (mV or cV).
struct CurvePoint {
    int row;
    int value;
};

// Measured voltages of the heads; the rows between two points lie on the straight line
// between them, rounded to the curve's unit.
constexpr CurvePoint kDefaultMillivolts[] = {{0, 23846}, {2, 23792}, {3, 23766}, {128, 20406}, {255, 16992}};
constexpr CurvePoint k600DpiCentivolts[] = {{0, 1695}, {1, 1694}, {51, 1600}, {128, 1455}, {255, 1217}};

// Nearest integer of numerator / denominator (denominator > 0), halves away from zero.
constexpr int RoundDiv(int numerator, int denominator) {
    return numerator >= 0 ? (2 * numerator + denominator) / (2 * denominator)
                          : -((-2 * numerator + denominator) / (2 * denominator));
}

constexpr int CurveAt(std::span<const CurvePoint> curve, int row) {
    for (size_t k = 1; k < curve.size(); ++k) {
        const CurvePoint& a = curve[k - 1];
        const CurvePoint& b = curve[k];
        if (row <= b.row) return a.value + RoundDiv((b.value - a.value) * (row - a.row), b.row - a.row);
    }
    return curve.back().value;
}

// Default heads: 10 units of resistance per DAC step from 4230 down.
constexpr int DefaultResistance(int row) { return 4230 - 10 * row; }
// 600-dpi heads: 3910 down to 2015 in even steps, rounded.
constexpr int Resistance600Dpi(int row) { return 3910 - RoundDiv(1895 * row, 255); }
// G150 heads: the resistance whose power at the row's voltage matches, R = V² / 0.147, taken
// on the straight line of the default voltages (the rounded voltages give the same within one).
constexpr int ResistanceG150(int row) {
    double volts = 23.846 - 6.854 * row / 255.0;
    return static_cast<int>(volts * volts / 0.147 + 0.5);
}

template <typename ResistanceFn>
constexpr PrintHeadTable Build(ResistanceFn resistance, std::span<const CurvePoint> curve, float unitsPerVolt) {
    PrintHeadTable table{};
    for (int i = 0; i < kPrintHeadRows; ++i)
        table[static_cast<size_t>(i)] = {i, resistance(i), static_cast<float>(CurveAt(curve, i) / unitsPerVolt)};
    table[kPrintHeadRows] = {0, 0, 0.0f};
    return table;
}

constexpr PrintHeadTable kDefaultTable = Build(DefaultResistance, kDefaultMillivolts, 1000.0f);
constexpr PrintHeadTable k600DpiTable = Build(Resistance600Dpi, k600DpiCentivolts, 100.0f);
constexpr PrintHeadTable kG150Table = Build(ResistanceG150, kDefaultMillivolts, 1000.0f);

}  // namespace

const PrintHeadTable& DefaultPrintHeadTable() { return kDefaultTable; }
const PrintHeadTable& PrintHead600DpiTable() { return k600DpiTable; }
const PrintHeadTable& PrintHeadG150Table() { return kG150Table; }

const PrintHeadTable& PrintHeadTableForModel(int model) {
    if (Is600DpiModel(model)) return k600DpiTable;
    if (model == model::kG150) return kG150Table;
    return kDefaultTable;
}

int DacForResistance(const PrintHeadTable& table, int resistance) {
    for (int i = 0; i < kPrintHeadRows; ++i)
        if (table[static_cast<size_t>(i)].nResistance <= resistance) return table[static_cast<size_t>(i)].nDac;
    return 0;
}

float VoltageForDac(const PrintHeadTable& table, int dac) {
    return table[static_cast<size_t>(std::clamp(dac, 0, kPrintHeadRows - 1))].fVoltage;
}

}  // namespace halvex
