// Calibration values kept by the printer, read and written through the command object.
#include <gtest/gtest.h>

#include "models/models.h"
#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;

// Cuts a reply down to its signed low byte. A stored 135 is 0x87 and becomes 135 - 256 = -121,
// while -3 keeps its value.
int8_t LowByte(int32_t v) { return static_cast<int8_t>(v & 0xFF); }

TEST(SimCalibration, OffsetsAreKeptAsBytesPerCopyAndChannel) {
    SimScenario s;
    // The array starts at channel 1, so channel 2 of the factory copy is the -2 read further down.
    s.factoryOffsets = std::array<int, 5>{3, -2, 1, 0, 0};
    SimRig rig(s);
    ASSERT_EQ(rig.Do("Swz", "u", "1", "135"), kOk);
    ASSERT_EQ(rig.Do("Swz", "u", "2", "-3"), kOk);
    ASSERT_EQ(rig.Do("Dwz", "u", "1"), kOk);
    EXPECT_EQ(rig.Value(), 135);
    EXPECT_EQ(LowByte(rig.Value()), -121);
    ASSERT_EQ(rig.Do("Dwz", "u", "2"), kOk);
    EXPECT_EQ(LowByte(rig.Value()), -3);
    ASSERT_EQ(rig.Do("Dwz", "f", "2"), kOk);  // the factory copy is apart
    EXPECT_EQ(LowByte(rig.Value()), -2);
    // The value sits in the last byte of the six: 0xFE is -2 as a signed byte.
    std::vector<uint8_t> reply = rig.Reply();
    ASSERT_EQ(reply.size(), 6u);
    EXPECT_EQ(reply[1], 1);  // a one-byte value
    EXPECT_EQ(reply[5], 0xFE);

    // An unknown copy, a channel past the fifth and text that is no number are all refused as bad
    // parameters.
    EXPECT_EQ(rig.Do("Dwz", "x", "1"), kErrParaErr);
    EXPECT_EQ(rig.Do("Dwz", "u", "6"), kErrParaErr);
    EXPECT_EQ(rig.Do("Swz", "u", "1", "abc"), kErrParaErr);
}

// With option bits 7 and 0 set, channel 4 reaches beyond a signed byte. A stored 73 takes effect
// as 200, which is 127 more, and a stored -1 as -129, which is 128 less.
TEST(SimCalibration, ContactOffsetInTheExtendedRange) {
    SimRig rig;
    ASSERT_EQ(rig.Do("Ssd", "129"), kOk);  // bit 7 with bit 0
    ASSERT_EQ(rig.Do("Swz", "u", "4", "73"), kOk);
    EXPECT_EQ(rig.printer.Snapshot().ContactStationOffset(), 200);
    ASSERT_EQ(rig.Do("Swz", "u", "4", "-1"), kOk);
    EXPECT_EQ(rig.printer.Snapshot().ContactStationOffset(), -129);
    ASSERT_EQ(rig.Do("Dsd"), kOk);
    std::vector<uint8_t> reply = rig.Reply();
    ASSERT_EQ(reply.size(), 9u);
    // The option word is a 32-bit number with its lowest byte first, starting at byte 5 of the
    // reply.
    EXPECT_EQ(reply[5] | reply[6] << 8 | reply[7] << 16 | reply[8] << 24, 129);
}

// The reply holds the character '0' or '2', not the number, so code that compares it with 0 or 2
// would never match.
TEST(SimCalibration, ModeWordReadsAsItsFirstCharacter) {
    SimRig rig;
    ASSERT_EQ(rig.Do("Dwk"), kOk);
    EXPECT_EQ(rig.Reply()[1], '0');
    ASSERT_EQ(rig.Do("Swk", "2"), kOk);
    ASSERT_EQ(rig.Do("Dwk"), kOk);
    EXPECT_EQ(rig.Reply()[1], '2');
    EXPECT_EQ(rig.Do("Swk", "3"), kErrParaErr);
}

// "Tda" sets the working value that "Dda" reads back, and "Xnvr" stores it permanently at an
// address that depends on the model. The address of the other model is refused, and so is a value
// above one byte, such as 256.
TEST(SimCalibration, PrintHeadDacIsStoredAtTheModelsAddressOnly) {
    struct Case {
        int model;
        const char* good;
        const char* bad;
    };
    for (const Case& c : {Case{model::kG250, "124", "51"}, Case{model::kQ56, "51", "124"}}) {
        SimRig rig(SimScenario::ForModel(c.model));
        ASSERT_EQ(rig.Do("Tda", "7", "130"), kOk);
        EXPECT_EQ(rig.Do("Xnvr", c.bad, "130"), kErrParaErr) << c.model;
        EXPECT_EQ(rig.Do("Xnvr", c.good, "130"), kOk) << c.model;
        ASSERT_EQ(rig.Do("Dda", "7"), kOk);
        EXPECT_EQ(rig.Value(), 130);
        EXPECT_EQ(rig.printer.Snapshot().calibration.nvramDac, 130);
        EXPECT_EQ(rig.Do("Tda", "7", "256"), kErrParaErr);
    }
}

// Information text 6 returns exactly what "Xxl" with "t" has stored, hyphens included; another
// kind letter is refused.
TEST(SimCalibration, PrintHeadSerialWriteAndReadBack) {
    SimRig rig;
    ASSERT_EQ(rig.Do("Xxl", "t", "12-34567-3000"), kOk);
    char text[64] = {};
    ASSERT_EQ(rig.cmd.GetPrinterInfoText(6, text, sizeof text), kOk);
    EXPECT_STREQ(text, "12-34567-3000");
    EXPECT_EQ(rig.Do("Xxl", "q", "1"), kErrParaErr);
}

// Direction 0 subtracts, so an adjustment of 15 lowers the value by 15. Index 2 gives the raw
// value and index 1 the same value times 0.05, which ties the two reads together.
TEST(SimCalibration, RibbonMotorAdjustmentMovesTheValues) {
    SimRig rig;
    ASSERT_EQ(rig.Do("Dsms", "t", "2"), kOk);
    int32_t before = rig.Value();
    ASSERT_EQ(rig.Do("Sss", "t", "0", "15"), kOk);
    ASSERT_EQ(rig.Do("Dsms", "t", "2"), kOk);
    EXPECT_EQ(rig.Value(), before - 15);
    ASSERT_EQ(rig.Do("Dsms", "t", "1"), kOk);
    EXPECT_DOUBLE_EQ(rig.cmd.GetResponseFloat(), (before - 15) * 0.05);
    EXPECT_EQ(rig.Do("Sss", "t", "2", "15"), kErrParaErr);
    EXPECT_EQ(rig.Do("Dsms", "s", "6"), kErrParaErr);

    ASSERT_EQ(rig.Do("Tsm", "0"), kOk);
    // The calibration run leaves the printer busy at first; the values read afterwards are the
    // newly found ones.
    EXPECT_TRUE(rig.cmd.IsBusy(0));
    ASSERT_EQ(rig.Do("Dsms", "s", "2"), kOk);
    EXPECT_EQ(rig.Value(), 388);
}

// Direction 1 adds: an adjustment of "g" by 10 raises supply value 6 by 10.
TEST(SimCalibration, FilmMotorValuesOnRetransferModelsOnly) {
    SimRig rig(SimScenario::ForModel(model::kG250));
    ASSERT_EQ(rig.Do("Dmms", "s", "6"), kOk);
    int32_t g = rig.Value();
    ASSERT_EQ(rig.Do("Sgms", "g", "1", "10"), kOk);
    ASSERT_EQ(rig.Do("Dmms", "s", "6"), kOk);
    EXPECT_EQ(rig.Value(), g + 10);
    ASSERT_EQ(rig.Do("Dmms", "t", "1"), kOk);
    EXPECT_GT(rig.cmd.GetResponseFloat(), 0.0);
    EXPECT_EQ(rig.Do("Dmms", "t", "2"), kErrParaErr);

    // A model without film does not know these commands at all, so the answer is a command error
    // and not a parameter error.
    SimRig direct;
    EXPECT_EQ(direct.Do("Dmms", "s", "2"), kErrCmdErr);
    EXPECT_EQ(direct.Do("Sgms", "l", "1", "5"), kErrCmdErr);
}

// Uses EXPECT because the ASSERT macros need a function that returns void; after a failed read the
// test goes on with whatever value is there.
int32_t Sensor(SimRig& rig, const char* n) {
    EXPECT_EQ(rig.Do("Dg", n), kOk) << n;
    return rig.Value();
}

// Both limits belong to the window.
bool InWindow(int32_t v) { return v >= 190 && v <= 210; }

TEST(SimCalibration, RibbonLedReadingsEnterTheWindowAfterACalibration) {
    SimRig rig;
    ASSERT_EQ(rig.Do("Ksd", "0", "k"), kOk);
    // Before the calibration it is enough that one of the two readings lies outside; afterwards
    // both must lie inside.
    EXPECT_FALSE(InWindow(Sensor(rig, "7")) && InWindow(Sensor(rig, "8")));
    ASSERT_EQ(rig.Do("Ts", "0", "0"), kOk);
    EXPECT_TRUE(InWindow(Sensor(rig, "7")));
    EXPECT_TRUE(InWindow(Sensor(rig, "8")));
    EXPECT_GT(Sensor(rig, "9"), 0);
    ASSERT_EQ(rig.Do("Dda", "5"), kOk);
    EXPECT_EQ(rig.Value(), 87);
    ASSERT_EQ(rig.Do("Ksd", "0", "g"), kOk);
    EXPECT_FALSE(InWindow(Sensor(rig, "7")));  // the lamp is off

    SimScenario failing;
    failing.ledCalibrationFails = true;
    SimRig bad(failing);
    // The results of these two commands are ignored on purpose, since only the readings that
    // follow count.
    bad.Do("Ts", "0", "0");
    bad.Do("Ksd", "0", "k");
    EXPECT_FALSE(InWindow(Sensor(bad, "7")) && InWindow(Sensor(bad, "8")));
}

// While the cover is open, sensor 26 reads 0 unless "Yyrk" has switched the measurement on, and
// "Yyrg" ends it again. A printer with no status gives its resistance without that mode.
TEST(SimCalibration, HeadResistanceNeedsTheMeasurementModeWhileAStatusIsReported) {
    SimScenario s;
    s.coverOpen = true;
    s.headResistance = 2950;
    SimRig rig(s);
    EXPECT_EQ(Sensor(rig, "26"), 0);
    ASSERT_EQ(rig.Do("Yyrk", "1000", "1"), kOk);
    EXPECT_EQ(Sensor(rig, "26"), 2950);
    ASSERT_EQ(rig.Do("Yyrg"), kOk);
    EXPECT_EQ(Sensor(rig, "26"), 0);

    SimRig ready;
    EXPECT_EQ(Sensor(ready, "26"), 3000);
}

}  // namespace
}  // namespace halvex
