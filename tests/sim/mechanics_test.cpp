// Sensors, ADC channels, temperature, encoders, motors and named positions.
#include <gtest/gtest.h>

#include "models/models.h"
#include "sim_rig.h"

namespace halvex {
namespace {

using test::SimRig;

// Sends sensor, ADC, encoder, motor and position commands to a simulated printer and checks which
// arguments it takes and what it answers. rig.Do sends a command and returns its result; Value or
// Text then read the answer, so they belong straight after their Do. Where an answer depends on
// the printer's state, the tests set it through the scenario or printer.Edit and look at it with
// Snapshot. Time passes through rig.clock, without real waiting.
TEST(SimMechanics, SensorNumbersThePrinterKnows) {
    SimRig rig;
    for (int n = 0; n <= 46; ++n) {
        // The gaps are 27, 28 and 40. The loop also asks 0, 45 and 46, which lie outside the
        // ranges.
        bool known = (n >= 1 && n <= 26) || (n >= 29 && n <= 39) || (n >= 41 && n <= 44);
        std::string arg = std::to_string(n);
        EXPECT_EQ(rig.Do("Dg", arg.c_str()), known ? Result{kOk} : Result{kErrParaErr}) << n;
    }
    EXPECT_EQ(rig.Do("Dg", "x"), kErrParaErr);
}

int32_t Sensor(SimRig& rig, int n) {
    std::string arg = std::to_string(n);
    EXPECT_EQ(rig.Do("Dg", arg.c_str()), kOk) << n;
    return rig.Value();
}

TEST(SimMechanics, SensorsFollowThePrintersState) {
    SimScenario s;
    // With a single card the hopper is low but not empty, and one feed empties it, so one scenario
    // shows both readings of sensor 15.
    s.hopperCount = 1;
    SimRig rig(s);
    EXPECT_EQ(Sensor(rig, 15), 0);    // cards in the hopper
    // The polarity differs between sensors: with cards present 15 reads 0 and 12 reads 255.
    EXPECT_EQ(Sensor(rig, 12), 255);  // ADF sees cards
    EXPECT_EQ(Sensor(rig, 18), 255);  // card low 3
    EXPECT_EQ(Sensor(rig, 25), 0);
    rig.printer.Edit([](SimState& st) { st.coverOpen = true; });
    EXPECT_EQ(Sensor(rig, 25), 255);
    ASSERT_EQ(rig.Do("DKd", "3"), kOk);  // the last card goes to the contact station
    EXPECT_EQ(Sensor(rig, 15), 255);
    // Only the order of the two readings is checked, not their levels.
    EXPECT_GT(Sensor(rig, 4), Sensor(rig, 3));
}

TEST(SimMechanics, CardOutSensorReadsInvertedOnTheKL41NA) {
    SimScenario s = SimScenario::ForModel(model::kOstrelKL41NA);
    s.hopperCount = 0;
    SimRig rig(s);
    // An empty hopper reads 0 here, where the default model reads 255.
    EXPECT_EQ(Sensor(rig, 15), 0);
}

TEST(SimMechanics, AdcChannelsAsTheRetransferPageAsksThem) {
    SimRig rig(SimScenario::ForModel(model::kG250));
    const std::pair<const char*, const char*> good[] = {{"1", "0"}, {"2", "1"}, {"3", "1"},
                                                        {"4", "0"}, {"7", "1"}, {"8", "0"}};
    for (const auto& [ch, sub] : good) EXPECT_EQ(rig.Do("Dad", ch, sub), kOk) << ch << "-" << sub;
    // The second argument depends on the channel: channel 4 takes "0" but not "1", while 2 takes
    // "1".
    EXPECT_EQ(rig.Do("Dad", "4", "1"), kErrParaErr);
    EXPECT_EQ(rig.Do("Dad", "9", "0"), kErrParaErr);
}

TEST(SimMechanics, TemperatureText) {
    SimRig rig;
    ASSERT_EQ(rig.Do("Dxw"), kOk);
    EXPECT_DOUBLE_EQ(rig.cmd.GetResponseFloat(), 31.5);
}

TEST(SimMechanics, EncoderCountsFollowTheirMotorOnTheClock) {
    SimRig rig;
    ASSERT_EQ(rig.Do("Dbq", "s", "1"), kOk);
    ASSERT_EQ(rig.Do("Mts", "z"), kOk);
    // 1000 units of clock time forward give 100 counts and 500 backward give -50, so one count
    // stands for ten units.
    rig.clock.Advance(1000);
    ASSERT_EQ(rig.Do("Mts", "t"), kOk);
    rig.clock.Advance(1000);  // stopped: no more counts
    ASSERT_EQ(rig.Do("Dbq", "d", "1"), kOk);
    EXPECT_EQ(rig.Text(), "100");
    ASSERT_EQ(rig.Do("Mss", "f"), kOk);
    rig.clock.Advance(500);
    // This motor is still running when its encoder is read; a stop is not needed first.
    ASSERT_EQ(rig.Do("Dbq", "d", "2"), kOk);
    EXPECT_EQ(rig.Text(), "-50");
    EXPECT_EQ(rig.Do("Dbq", "d", "4"), kErrParaErr);
}

TEST(SimMechanics, MotorsTakeBackwardStopForward) {
    SimRig rig;
    for (const char* m : {"Mj", "Mts", "Mss", "Mff", "Mg"})
        for (const char* d : {"f", "t", "z"}) EXPECT_EQ(rig.Do(m, d), kOk) << m << d;
    EXPECT_EQ(rig.Do("Mj", "x"), kErrParaErr);
    // "z" came last in the loop above, so the motor is left running forward, which is direction 1.
    EXPECT_EQ(rig.printer.Snapshot().motors.at("Mg").direction, 1);
    EXPECT_EQ(rig.Do("Msm", "z"), kErrCmdErr);  // a film motor on a direct-to-card printer

    SimRig film(SimScenario::ForModel(model::kG250));
    for (const char* m : {"Msm", "Mtm", "Mjb", "Mjt", "Mzt"}) EXPECT_EQ(film.Do(m, "z"), kOk) << m;
}

TEST(SimMechanics, NamedPositionsDependOnTheModelsMechanics) {
    struct Case {
        int model;
        const char* mnemonic;
        std::vector<int> valid;
    };
    // The same command takes other positions on another model: "Mtd" with 2 is good on kQ56 and
    // refused on kG250.
    const Case cases[] = {
        {model::kQ56, "Mtd", {1, 2, 3, 4, 5}},
        {model::kG250, "Mtd", {1, 6, 7, 8}},
        {model::kQ56, "Mfd", {1, 2, 3, 4}},
        {model::kG250, "Mfd", {1, 2, 5, 6}},
        {model::kG250, "Mjtd", {1, 2}},
        {model::kG250, "Mztd", {1, 2, 3, 4, 5}},
        {model::kQ56, "Mjd", {1}},
    };
    for (const Case& c : cases) {
        SimRig rig(SimScenario::ForModel(c.model));
        // 0 and 9 are in none of the lists, so both ends of the range are tried as refusals.
        for (int p = 0; p <= 9; ++p) {
            bool valid = std::find(c.valid.begin(), c.valid.end(), p) != c.valid.end();
            std::string arg = std::to_string(p);
            EXPECT_EQ(rig.Do(c.mnemonic, arg.c_str()), valid ? Result{kOk} : Result{kErrParaErr})
                << c.model << c.mnemonic << p;
        }
    }
    SimRig direct;
    // Position 1 is valid on kG250. Here the whole command is refused, hence kErrCmdErr and not
    // kErrParaErr.
    EXPECT_EQ(direct.Do("Mztd", "1"), kErrCmdErr);
}

TEST(SimMechanics, FanAndLamp) {
    SimRig rig;
    ASSERT_EQ(rig.Do("Ykfs"), kOk);
    EXPECT_TRUE(rig.printer.Snapshot().fanOn);
    ASSERT_EQ(rig.Do("Ygfs"), kOk);
    EXPECT_FALSE(rig.printer.Snapshot().fanOn);
    EXPECT_EQ(rig.Do("Ksd", "1", "k"), kErrParaErr);
}

}  // namespace
}  // namespace halvex
