// The print head tables: their telling rows, the rules they are built by, the choice by model
// and the two look-ups.
#include <gtest/gtest.h>

#include <cmath>

#include "models/models.h"
#include "service/print_head_table.h"

namespace halvex {
namespace {

// The row number is also the DAC value expected in that row.
struct TellingRow {
    int row;
    int resistance;
    float voltage;
};

void ExpectRows(const PrintHeadTable& table, std::initializer_list<TellingRow> rows) {
    for (const TellingRow& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(table[r.row].nDac, r.row);
        EXPECT_EQ(table[r.row].nResistance, r.resistance);
        EXPECT_FLOAT_EQ(table[r.row].fVoltage, r.voltage);
    }
}

// Fixed values from both ends and the middle catch a shifted or rescaled table that the shape
// checks would let pass.
TEST(PrintHeadTable, TellingRows) {
    ExpectRows(
        DefaultPrintHeadTable(),
        {{0, 4230, 23.846f}, {1, 4220, 23.819f}, {3, 4200, 23.766f}, {128, 2950, 20.406f}, {255, 1680, 16.992f}});
    ExpectRows(PrintHead600DpiTable(),
               {{0, 3910, 16.95f}, {1, 3903, 16.94f}, {51, 3531, 16.00f}, {128, 2959, 14.55f}, {255, 2015, 12.17f}});
    ExpectRows(
        PrintHeadG150Table(),
        {{0, 3868, 23.846f}, {1, 3860, 23.819f}, {2, 3851, 23.792f}, {128, 2833, 20.406f}, {255, 1964, 16.992f}});
}

// Every table: 256 rows indexed by DAC value, resistance and voltage falling row by row, the
// voltages in whole millivolts (centivolts for 600 dpi), then a row of zeros.
TEST(PrintHeadTable, Shape) {
    struct Case {
        const PrintHeadTable* table;
        double unit;
    } cases[] = {{&DefaultPrintHeadTable(), 0.001}, {&PrintHead600DpiTable(), 0.01}, {&PrintHeadG150Table(), 0.001}};
    for (const Case& c : cases) {
        const PrintHeadTable& t = *c.table;
        for (int i = 0; i < kPrintHeadRows; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(t[i].nDac, i);
            // A float near 23.8 can be off by about 0.000001 V, which is 0.001 of a millivolt
            // unit. The tolerance allows for that rounding and no more.
            double units = t[i].fVoltage / c.unit;
            EXPECT_NEAR(units, std::round(units), 1e-3);
            // Row 0 has no row before it. The fall must be strict, so no two rows share a
            // resistance.
            if (i > 0) {
                EXPECT_LT(t[i].nResistance, t[i - 1].nResistance);
                EXPECT_LT(t[i].fVoltage, t[i - 1].fVoltage);
            }
        }
        // The closing row sits at index kPrintHeadRows, one past the last DAC value, so a table
        // holds one row more than that constant.
        EXPECT_EQ(t[kPrintHeadRows].nDac, 0);
        EXPECT_EQ(t[kPrintHeadRows].nResistance, 0);
        EXPECT_EQ(t[kPrintHeadRows].fVoltage, 0.0f);
    }
}

TEST(PrintHeadTable, ConstructionRules) {
    const PrintHeadTable& def = DefaultPrintHeadTable();
    const PrintHeadTable& dpi600 = PrintHead600DpiTable();
    const PrintHeadTable& g150 = PrintHeadG150Table();
    for (int i = 0; i < kPrintHeadRows; ++i) {
        SCOPED_TRACE(i);
        // Row 128, for example, gives 4230 - 1280 = 2950.
        EXPECT_EQ(def[i].nResistance, 4230 - 10 * i);
        // Row 51 gives 3910 - 379 = 3531. The constant 1895.0 keeps the division from dropping
        // fractions before lround.
        EXPECT_EQ(dpi600[i].nResistance, static_cast<int>(std::lround(3910 - 1895.0 * i / 255)));
        // About 0.0269 V per row on the default heads, the G150 sharing their voltages.
        EXPECT_NEAR(def[i].fVoltage, 23.846 - 6.854 * i / 255, 0.0011);
        EXPECT_EQ(g150[i].fVoltage, def[i].fVoltage);
        double v = g150[i].fVoltage;
        // Resistance follows from voltage squared over 0.147. Row 0 gives 23.846 * 23.846 / 0.147,
        // about 3868.2, and the table has 3868.
        EXPECT_LE(std::abs(g150[i].nResistance - v * v / 0.147), 1.0);
        EXPECT_NEAR(dpi600[i].fVoltage, 16.95 - 4.78 * i / 255, 0.02);
    }
}

// Addresses are compared, so the choice must return the shared table itself and not an equal copy.
TEST(PrintHeadTable, ChoiceByModel) {
    EXPECT_EQ(&PrintHeadTableForModel(model::kG250), &PrintHead600DpiTable());
    EXPECT_EQ(&PrintHeadTableForModel(model::kG250M), &PrintHead600DpiTable());
    EXPECT_EQ(&PrintHeadTableForModel(model::kG150), &PrintHeadG150Table());
    EXPECT_EQ(&PrintHeadTableForModel(model::kQ56), &DefaultPrintHeadTable());
    EXPECT_EQ(&PrintHeadTableForModel(model::kGeneric), &DefaultPrintHeadTable());
    EXPECT_EQ(&PrintHeadTableForModel(model::kUnlisted), &DefaultPrintHeadTable());
}

// The answer is the first row whose resistance is not above the one given. For 3005, row 122 has
// 3010 and row 123 has 3000, so it is 123. Values above the table give 0, and so do those below
// its last row, such as 1679; a result of 0 therefore does not tell the two apart.
TEST(PrintHeadTable, DacForResistance) {
    const PrintHeadTable& def = DefaultPrintHeadTable();
    struct Case {
        int resistance;
        int dac;
    } cases[] = {{3000, 123}, {3005, 123}, {3009, 123}, {2999, 124}, {4300, 0}, {4230, 0},
                 {4229, 1},   {1680, 255}, {1679, 0},   {1000, 0},   {0, 0},    {-5, 0}};
    for (const Case& c : cases) EXPECT_EQ(DacForResistance(def, c.resistance), c.dac) << c.resistance;
    // Row 55 has 3501 and row 56 has 3494, so 3500 falls to 56.
    EXPECT_EQ(DacForResistance(PrintHead600DpiTable(), 3500), 56);
    EXPECT_EQ(DacForResistance(PrintHeadG150Table(), 3500), 44);
}

// Out-of-range DAC values take the nearest end row. For 256 that means row 255 and not the row of
// zeros behind it.
TEST(PrintHeadTable, VoltageForDacClampsToTheEnds) {
    const PrintHeadTable& def = DefaultPrintHeadTable();
    EXPECT_FLOAT_EQ(VoltageForDac(def, 128), 20.406f);
    EXPECT_FLOAT_EQ(VoltageForDac(def, 0), 23.846f);
    EXPECT_FLOAT_EQ(VoltageForDac(def, -3), 23.846f);
    EXPECT_FLOAT_EQ(VoltageForDac(def, 255), 16.992f);
    EXPECT_FLOAT_EQ(VoltageForDac(def, 256), 16.992f);
    EXPECT_FLOAT_EQ(VoltageForDac(PrintHead600DpiTable(), 1000), 12.17f);
}

}  // namespace
}  // namespace halvex
