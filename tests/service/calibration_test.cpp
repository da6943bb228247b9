// The calibration procedures against a simulated printer: what the printer received, in what
// order and with what pauses, and what the procedures make of its answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "models/models.h"
#include "protocol/status_codes.h"
#include "platform/text.h"
#include "service/print_head_table.h"
#include "service/station_offset.h"
#include "service_fixture.h"

namespace halvex::test {
namespace {

using Frames = std::vector<std::string>;

// The fault hits frames of this mnemonic whose first argument is arg, or with nullopt any
// argument. skip lets that many matches pass first, and count then limits how many are hit: count
// 1 with skip 2 hits the third match alone. The default count of -1 never runs out, which the
// tests of repeated rounds rely on.
SimFault Fault(SimFaultType type, const std::string& mnemonic, std::optional<std::string> arg, std::string text,
               int count = -1, int skip = 0) {
    SimFault f;
    f.type = type;
    f.mnemonic = mnemonic;
    f.arg = std::move(arg);
    f.text = std::move(text);
    f.count = count;
    f.skip = skip;
    return f;
}

// The time of the first frame with this text, and of the frame right after it.
std::pair<uint64_t, uint64_t> TimeAround(const SimPrinter& printer, const std::string& text) {
    auto frames = printer.Frames();
    // Writing i + 1 < size rather than i < size - 1 keeps the unsigned arithmetic from wrapping on
    // an empty log, and leaves out a matching last frame, which has no successor to time.
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        if (frames[i].text == text) return {frames[i].time, frames[i + 1].time};
    ADD_FAILURE() << "no frame after " << text;
    return {0, 0};
}

using CalibrationTest = ServiceTest;

// One call makes ten reads, five with t and then five with s. Sent leaves out the status and state
// polls, whereas FrameTexts keeps them, so a test picks whichever it has to prove.
TEST_F(CalibrationTest, RibbonMotorValuesAreReadTakeThenSupplyItemOneAsReal) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    RibbonMotorValues v;
    EXPECT_EQ(fn.ReadRibbonMotorValues(&v), kOk);
    EXPECT_EQ(Sent(printer), (Frames{"Dsms;t;1", "Dsms;t;2", "Dsms;t;3", "Dsms;t;4", "Dsms;t;5", "Dsms;s;1", "Dsms;s;2",
                                     "Dsms;s;3", "Dsms;s;4", "Dsms;s;5"}));
    const SimCalibration c = printer.Snapshot().calibration;
    EXPECT_DOUBLE_EQ(v.dTake, 20.5);  // the printer reports item 2 x 0.05, "%.2f"
    EXPECT_EQ(v.nTake2, c.ribbonTake[2]);
    EXPECT_EQ(v.nTake5, c.ribbonTake[5]);
    EXPECT_DOUBLE_EQ(v.dSupply, 19.75);
    EXPECT_EQ(v.nSupply3, c.ribbonSupply[3]);
    EXPECT_EQ(v.nSupply5, c.ribbonSupply[5]);
}

// A refused read leaves its own field 0 and the sequence goes on; only the last read decides
// the result.
TEST_F(CalibrationTest, RibbonMotorValuesSurviveAFailedRead) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    // Both faults share a mnemonic, but each counts only frames with its own first argument, so
    // the t reads don't use up the skip of 4 for s.
    s.faults = {Fault(SimFaultType::ErrorWord, "Dsms", "t", "PARA ERR", 1, 2),   // "Dsms;t;3"
                Fault(SimFaultType::ErrorWord, "Dsms", "s", "PARA ERR", 1, 4)};  // "Dsms;s;5"
    SimPrinter& printer = OpenPrinter(s);
    RibbonMotorValues v;
    v.nTake3 = 99;
    EXPECT_EQ(fn.ReadRibbonMotorValues(&v), kErrParaErr);
    EXPECT_EQ(Sent(printer).size(), 10u);
    EXPECT_EQ(v.nTake3, 0);
    EXPECT_EQ(v.nSupply5, 0);
    EXPECT_EQ(v.nTake4, printer.Snapshot().calibration.ribbonTake[4]);
    EXPECT_EQ(v.nSupply4, printer.Snapshot().calibration.ribbonSupply[4]);
}

TEST_F(CalibrationTest, RibbonMotorCalibrationPausesAndWaitsForThePrinter) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    EXPECT_EQ(fn.CalibrateRibbonMotors(0), kOk);
    EXPECT_EQ(Sent(printer), Frames{"Tsm;0"});
    auto [sent, next] = TimeAround(printer, "Tsm;0");
    // Sent shows no second command, so the next frame is the first poll: the pause comes before
    // the printer is asked whether it is busy.
    EXPECT_GE(next - sent, 500u);
    // The printer calibrates for 4 s; the procedure returns only once it is idle.
    EXPECT_GE(clock.Now() - sent, 4000u);
    EXPECT_FALSE(printer.Snapshot().IsBusyNow());
    EXPECT_EQ(printer.FrameTexts().back(), "Dzt");
}

// The sign goes into a field of its own and the amount is sent without it: -15 becomes 0;15 and 10
// becomes 1;10.
TEST_F(CalibrationTest, FineAdjustmentSplitsEachAmountIntoDirectionAndMagnitude) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    EXPECT_EQ(fn.FineAdjustRibbonMotors(-15, 10), kOk);
    EXPECT_EQ(Sent(printer), (Frames{"Sss;t;0;15", "Sss;s;1;10"}));
    EXPECT_FALSE(printer.Snapshot().IsBusyNow());
}

TEST_F(CalibrationTest, FineAdjustmentOfNothingSendsNothingButStillPausesAndWaits) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    const uint64_t start = clock.Now();
    EXPECT_EQ(fn.FineAdjustRibbonMotors(0, 0), kOk);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Ddm", "Dzt"}));  // the wait until idle
    EXPECT_GE(printer.Frames().front().time - start, 500u);
}

TEST_F(CalibrationTest, FineAdjustmentReturnsTheLastAdjustmentsResult) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.faults = {Fault(SimFaultType::ErrorWord, "Sss", "s", "PARA ERR")};
    SimPrinter& printer = OpenPrinter(s);
    EXPECT_EQ(fn.FineAdjustRibbonMotors(5, -5), kErrParaErr);
    // The fault on s is still armed, but a supply amount of 0 sends no frame, so the take
    // adjustment is the last one and its success is the result.
    EXPECT_EQ(fn.FineAdjustRibbonMotors(5, 0), kOk);
    EXPECT_EQ(Sent(printer), (Frames{"Sss;t;1;5", "Sss;s;0;5", "Sss;t;1;5"}));
}

TEST_F(CalibrationTest, LedCalibrationStartsWithAStateQueryAndWaitsAfterwards) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    EXPECT_EQ(fn.StartRibbonLedCalibration(), kOk);
    Frames frames = printer.FrameTexts();
    auto ts = std::find(frames.begin(), frames.end(), "Ts;0;0");
    // Both stops are needed before ts - 1 is used: at end() it would be the last frame, and at
    // begin() it would point before the list.
    ASSERT_NE(ts, frames.end());
    ASSERT_NE(ts, frames.begin());
    EXPECT_EQ(*(ts - 1), "Dzt");
    EXPECT_EQ(Sent(printer), Frames{"Ts;0;0"});
    EXPECT_FALSE(printer.Snapshot().IsBusyNow());
}

TEST_F(CalibrationTest, LedSensorSwitchesOnWithAPauseAndOffWithout) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    EXPECT_EQ(fn.SwitchRibbonLedSensor(true), kOk);
    uint64_t afterOn = clock.Now();
    EXPECT_EQ(fn.SwitchRibbonLedSensor(false), kOk);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Ksd;0;k", "Ksd;0;g"}));
    EXPECT_GE(afterOn - printer.Frames()[0].time, 500u);
    // The simulated clock hasn't moved since the off frame, so there is no pause at all, not just
    // a shorter one.
    EXPECT_EQ(clock.Now(), printer.Frames()[1].time);
}

// The LED DACs are read only after sensors 7 and 8 pass: 198 and 203 lie within 190 to 210. Sensor
// 9 is read and returned, but its 142 doesn't fail the result.
TEST_F(CalibrationTest, PassedLedCalibrationReadsTheSensorsThenTheLedDacs) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    RibbonLedReadings r;
    EXPECT_EQ(fn.CalibrateRibbonLed(&r), kOk);
    EXPECT_EQ(Sent(printer), (Frames{"Ts;0;0", "Ksd;0;k", "Dg;7", "Dg;8", "Dg;9", "Dda;5", "Dda;6", "Ksd;0;g"}));
    EXPECT_EQ(r.nSensor7, 198);
    EXPECT_EQ(r.nSensor8, 203);
    EXPECT_EQ(r.nSensor9, 142);
    EXPECT_EQ(r.nDac5, 87);
    EXPECT_EQ(r.nDac6, 91);
    EXPECT_FALSE(printer.Snapshot().calibration.ledOn);
}

// 176 is below 190 and 224 above 210, so both sensors fail. The readings are still handed back,
// the two DAC reads are skipped, which leaves nDac5 at 0, and the off frame is sent as on success.
TEST_F(CalibrationTest, FailedLedCalibrationGives13AndStillSwitchesTheSensorOff) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.ledCalibrationFails = true;
    SimPrinter& printer = OpenPrinter(s);
    RibbonLedReadings r;
    EXPECT_EQ(fn.CalibrateRibbonLed(&r), kErrRibbonLedOutOfWindow);
    EXPECT_EQ(Sent(printer), (Frames{"Ts;0;0", "Ksd;0;k", "Dg;7", "Dg;8", "Dg;9", "Ksd;0;g"}));
    EXPECT_EQ(r.nSensor7, 176);
    EXPECT_EQ(r.nSensor8, 224);
    EXPECT_EQ(r.nDac5, 0);
}

// With the start refused, the sensor is never switched on, yet the off frame is sent; the call
// returns the refusal, not the result of the switch-off.
TEST_F(CalibrationTest, RefusedLedCalibrationStopsAfterSwitchingTheSensorOff) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.faults = {Fault(SimFaultType::ErrorWord, "Ts", std::nullopt, "CMD ERR")};
    SimPrinter& printer = OpenPrinter(s);
    EXPECT_EQ(fn.CalibrateRibbonLed(), kErrCmdErr);
    EXPECT_EQ(Sent(printer), (Frames{"Ts;0;0", "Ksd;0;g"}));
}

// Both sensor 7 and sensor 8 must lie in 190 to 210, ends included.
TEST_F(CalibrationTest, LedAcceptanceWindow) {
    struct Case {
        const char* s7;
        const char* s8;
        Result expected;
    } cases[] = {{"195", "211", 13}, {"190", "210", kOk}, {"210", "190", kOk}, {"189", "200", 13}, {"200", "209", kOk}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.s7) + ", " + c.s8);
        SimScenario s = SimScenario::ForModel(model::kQ56);
        // Each case adds another printer to env, so each needs its own serial for the open call to
        // find it, such as LED195211.
        s.serial = std::string("LED") + c.s7 + c.s8;
        s.faults = {Fault(SimFaultType::Reply, "Dg", "7", c.s7), Fault(SimFaultType::Reply, "Dg", "8", c.s8)};
        SimPrinter& printer = env.Add(s);
        ASSERT_EQ(fn.OpenUsbConnection(ToWide(s.serial).c_str()), kOk);
        printer.ClearLog();
        RibbonLedReadings r;
        EXPECT_EQ(fn.CalibrateRibbonLed(&r), c.expected);
        EXPECT_EQ(r.nSensor7, std::atoi(c.s7));
        EXPECT_EQ(r.nSensor8, std::atoi(c.s8));
        EXPECT_EQ(CountOf(printer.FrameTexts(), "Dda;5"), c.expected == kOk ? 1u : 0u);
        fn.CloseUsbConnection();
    }
}

TEST_F(CalibrationTest, LedAndDacReadsStoreOnlyWhereAsked) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    int32_t s8 = -1, dac6 = -1;
    EXPECT_EQ(fn.ReadRibbonLedValues(nullptr, &s8, nullptr), kOk);
    EXPECT_EQ(fn.ReadLedDacValues(nullptr, &dac6), kOk);
    EXPECT_EQ(s8, 15);  // LED off
    EXPECT_EQ(dac6, 64);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Dg;7", "Dg;8", "Dg;9", "Dda;5", "Dda;6"}));
}

// A write sets the DAC, stores it in NVRAM and reads it back. Only the NVRAM address depends on
// the model: 124 for kG250 and kG150, 51 for kQ56.
TEST_F(CalibrationTest, DacIsStoredAtTheAddressOfTheModel) {
    struct Case {
        int model;
        const char* nvram;
    } cases[] = {{model::kG250, "Xnvr;124;130"}, {model::kG150, "Xnvr;124;130"}, {model::kQ56, "Xnvr;51;130"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        SimScenario s = SimScenario::ForModel(c.model);
        s.serial = "DAC" + std::to_string(c.model);
        SimPrinter& printer = env.Add(s);
        ASSERT_EQ(fn.OpenUsbConnection(ToWide(s.serial).c_str()), kOk);
        printer.ClearLog();
        EXPECT_EQ(fn.WriteDacValue(130), kOk);
        EXPECT_EQ(printer.FrameTexts(), (Frames{"Tda;7;130", c.nvram, "Dda;7"}));
        auto [stored, readBack] = TimeAround(printer, c.nvram);
        EXPECT_GE(readBack - stored, 100u);
        EXPECT_EQ(printer.Snapshot().calibration.nvramDac, 130);
        fn.CloseUsbConnection();
    }
}

// Three rounds, then a failure: the head does not have the value, though every read worked.
TEST_F(CalibrationTest, DacThatNeverReadsBackEqualGetsThreeRoundsAndFails) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.faults = {Fault(SimFaultType::Reply, "Dda", "7", "77")};
    SimPrinter& printer = OpenPrinter(s);
    // 77 is a successful answer with the wrong value, so the read's own kOk can't be the result;
    // the mismatch gives kErrInvalidData. Each round repeats the set and the store, not just the
    // read.
    EXPECT_EQ(fn.WriteDacValue(130), kErrInvalidData);
    const Frames round = {"Tda;7;130", "Xnvr;51;130", "Dda;7"};
    Frames expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), round.begin(), round.end());
    EXPECT_EQ(printer.FrameTexts(), expected);
}

// A failing read-back uses up the same three rounds, but the result is then the read's error
// instead of kErrInvalidData, so a caller can tell the two apart.
TEST_F(CalibrationTest, DacWriteReportsAFailedReadBack) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.faults = {Fault(SimFaultType::ErrorWord, "Dda", "7", "PARA ERR")};
    SimPrinter& printer = OpenPrinter(s);
    EXPECT_EQ(fn.WriteDacValue(100), kErrParaErr);
    EXPECT_EQ(CountOf(printer.FrameTexts(), "Tda;7;100"), 3u);
}

// The DAC is one byte: a value past either end is written as that end, never wrapped.
TEST_F(CalibrationTest, DacOutsideOneByteIsBroughtToTheNearerEnd) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    // Cut to the low byte, 258 would become 2 and -3 would become 253. The read-back is compared
    // with the limited value: each write takes one round, where comparing 255 with 258 would take
    // three.
    EXPECT_EQ(fn.WriteDacValue(258), kOk);
    EXPECT_EQ(fn.WriteDacValue(-3), kOk);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Tda;7;255", "Xnvr;51;255", "Dda;7", "Tda;7;0", "Xnvr;51;0", "Dda;7"}));
}

TEST_F(CalibrationTest, VoltageStepWritesTheDacReadPlusTheStep) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.dac = 120;
    SimPrinter& printer = OpenPrinter(s);
    int32_t next = 0;
    // The base is read from the printer on each call: 120 + 3 gives 123, then the second call
    // reads 123 and gives 120. In each group of four frames the first Dda;7 is this read and the
    // last is the read-back of the write.
    EXPECT_EQ(fn.StepPrintHeadDac(+3, &next), kOk);
    EXPECT_EQ(next, 123);
    EXPECT_EQ(fn.StepPrintHeadDac(-3, &next), kOk);
    EXPECT_EQ(next, 120);
    EXPECT_EQ(printer.FrameTexts(),
              (Frames{"Dda;7", "Tda;7;123", "Xnvr;51;123", "Dda;7", "Dda;7", "Tda;7;120", "Xnvr;51;120", "Dda;7"}));
}

// A step taken from a failed read would start from 0, the highest voltage: nothing is written.
TEST_F(CalibrationTest, VoltageStepAfterAFailedReadWritesNothing) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.faults = {Fault(SimFaultType::ErrorWord, "Dda", "7", "PARA ERR")};
    SimPrinter& printer = OpenPrinter(s);
    int32_t next = -1;
    EXPECT_EQ(fn.StepPrintHeadDac(+3, &next), kErrParaErr);
    // The output is 0 after the failure, which is also a valid DAC value, so a caller must check
    // the result before using it.
    EXPECT_EQ(next, 0);
    EXPECT_EQ(printer.FrameTexts(), Frames{"Dda;7"});
}

TEST_F(CalibrationTest, PrintHeadSerialIsWrittenAndReadBack) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    EXPECT_EQ(fn.WriteTphSerialNumber(L"12-34567-3100"), kOk);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Xxl;t;12-34567-3100", "Dxl;t"}));
    EXPECT_EQ(printer.Snapshot().identity.headSerial, "12-34567-3100");
    auto [written, readBack] = TimeAround(printer, "Xxl;t;12-34567-3100");
    EXPECT_GE(readBack - written, 100u);
}

TEST_F(CalibrationTest, PrintHeadSerialThatNeverMatchesGetsThreeRounds) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.faults = {Fault(SimFaultType::Reply, "Dxl", "t", "12-34567")};  // the printer keeps 8 characters
    SimPrinter& printer = OpenPrinter(s);
    // The comparison covers the whole text: 12-34567 matches the first 8 characters and still
    // counts as a mismatch in each round.
    EXPECT_EQ(fn.WriteTphSerialNumber(L"12-34567-3100"), kErrInvalidData);
    EXPECT_EQ(CountOf(printer.FrameTexts(), "Xxl;t;12-34567-3100"), 3u);
    EXPECT_EQ(CountOf(printer.FrameTexts(), "Dxl;t"), 3u);
}

TEST_F(CalibrationTest, HeadSensorOnAnIdlePrinterIsOneRead) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.headResistance = 3120;
    SimPrinter& printer = OpenPrinter(s);
    int32_t value = 0;
    EXPECT_EQ(fn.ReadHeadSensorAfterRenew(&value), kOk);
    EXPECT_EQ(value, 3120);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Ddm", "Dg;26"}));
}

// With a status reported (a ribbon condition counts here), the reading is forced around
// the read and the result is that of "Yyrg".
TEST_F(CalibrationTest, HeadSensorOnAPrinterWithAStatusForcesTheReading) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.statusByte = 0x43;
    s.headResistance = 3120;
    s.faults = {Fault(SimFaultType::ErrorWord, "Yyrg", std::nullopt, "CMD ERR")};
    SimPrinter& printer = OpenPrinter(s);
    int32_t value = 0;
    // The read worked and its value is delivered, so the failed end of the forcing becomes the
    // result. A caller can thus hold a reading together with an error.
    EXPECT_EQ(fn.ReadHeadSensorAfterRenew(&value), kErrCmdErr);
    EXPECT_EQ(value, 3120);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Ddm", "Yyrk;1000;1", "Dg;26", "Yyrg"}));
    auto [forced, read] = TimeAround(printer, "Yyrk;1000;1");
    EXPECT_GE(read - forced, 2000u);
}

// The renewal writes the code, then the DAC of the model's table for the head's resistance.
TEST_F(CalibrationTest, PrintHeadRenewalUsesTheTableOfTheModel) {
    struct Case {
        int model;
        const char* dac;
        const char* nvram;
    } cases[] = {{model::kQ56, "Tda;7;73", "Xnvr;51;73"},
                 {model::kG250, "Tda;7;56", "Xnvr;124;56"},
                 {model::kG150, "Tda;7;44", "Xnvr;124;44"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        SimScenario s = SimScenario::ForModel(c.model);
        s.serial = "TPH" + std::to_string(c.model);
        SimPrinter& printer = env.Add(s);
        ASSERT_EQ(fn.OpenUsbConnection(ToWide(s.serial).c_str()), kOk);
        printer.ClearLog();
        Result serialResult = 99;
        EXPECT_EQ(fn.RenewPrintHead(L"12-34567-3500", 3500, &serialResult), kOk);
        EXPECT_EQ(serialResult, kOk);
        // The frames join three procedures: the code is written and compared, the DAC goes through
        // its set, store and read-back, and the closing Ddm and Dg;26 are the head sensor read on
        // an idle printer. The same 3500 gives 73, 56 or 44 depending on the model.
        EXPECT_EQ(printer.FrameTexts(),
                  (Frames{"Xxl;t;12-34567-3500", "Dxl;t", c.dac, c.nvram, "Dda;7", "Ddm", "Dg;26"}));
        fn.CloseUsbConnection();
    }
}

TEST_F(CalibrationTest, ModuleFlagsAreByteFiveOfTheStateReply) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.modules = 0x10;
    // Count 1 and skip 1 let the first state query succeed and refuse the second, so the flags
    // must fall from 0x10 to 0 instead of keeping the old value.
    s.faults = {Fault(SimFaultType::ErrorWord, "Dzt", std::nullopt, "CMD ERR", 1, 1)};
    SimPrinter& printer = OpenPrinter(s);
    uint8_t flags = 0;
    EXPECT_TRUE(fn.ReadModuleFlags(&flags));
    EXPECT_EQ(flags, 0x10);
    EXPECT_FALSE(fn.ReadModuleFlags(&flags));
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Dzt", "Dzt"}));
}

// A state reply cut short reads as zeros past its end, never as what an earlier reply left.
TEST_F(CalibrationTest, ModuleFlagsOfAShortReplyAreZero) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    SimFault cut = Fault(SimFaultType::Truncate, "Dzt", std::nullopt, "", 1, 1);
    // Four bytes end before the flags, while the uncut first reply gives 0x15; that value must not
    // show through in the second read.
    cut.bytes = 4;
    s.faults = {cut};
    OpenPrinter(s);
    uint8_t flags = 0;
    EXPECT_TRUE(fn.ReadModuleFlags(&flags));
    EXPECT_EQ(flags, 0x15);
    fn.ReadModuleFlags(&flags);
    EXPECT_EQ(flags, 0);
}

TEST_F(CalibrationTest, DeviceStatusHonoursTheFlag) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.statusByte = 0x43;
    OpenPrinter(s);
    EXPECT_EQ(fn.GetDeviceStatus(false), 0u);
    EXPECT_EQ(fn.GetDeviceStatus(true), 0x10043u);
}

TEST_F(CalibrationTest, ProceduresBeforeAnyOpenFailWithoutALink) {
    EXPECT_EQ(fn.ReadDacValue(), kErrNoLink);
    EXPECT_EQ(fn.WriteDacValue(10), kErrNoLink);
    EXPECT_EQ(fn.CalibrateRibbonLed(), kErrNoLink);
    EXPECT_EQ(fn.GetDeviceStatus(true), kErrNoLink);
    EXPECT_FALSE(fn.ReadModuleFlags(nullptr));
}

// The extended range of the contact station's user offset.
TEST(StationOffset, EncodesBeyondOneByteWithTheOptionBit) {
    struct Case {
        int offset;
        int8_t stored;
        bool extended;
    } cases[] = {{200, 73, true},  {-129, -1, true},   {127, 127, false}, {-128, -128, false}, {128, 1, true},
                 {254, 127, true}, {-256, -128, true}, {0, 0, false},     {300, 127, true},    {-300, -128, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        StoredStationOffset s = EncodeStationOffset(c.offset);
        EXPECT_EQ(s.byValue, c.stored);
        EXPECT_EQ(s.bExtended, c.extended);
    }
    for (int v = kStationOffsetMin; v <= kStationOffsetMax; ++v) {
        StoredStationOffset s = EncodeStationOffset(v);
        ASSERT_EQ(DecodeStationOffset(s.byValue, s.bExtended), v);
    }
    // Encoding doesn't produce a 0 with the bit set, as 127 and -128 still fit plainly and the
    // next values give 1 and -1; decoding takes this pair as 0, not as 127 or -128.
    EXPECT_EQ(DecodeStationOffset(0, true), 0);
    EXPECT_EQ(DecodeStationOffset(73, false), 73);
}

// The printer reads the stored byte and option bit the same way.
TEST_F(CalibrationTest, StationOffsetAgreesWithThePrinter) {
    SimPrinter& printer = OpenPrinter(model::kQ56);
    for (int offset : {200, -129, 45, -256}) {
        StoredStationOffset s = EncodeStationOffset(offset);
        printer.Edit([&](SimState& st) {
            // The value is stored unsigned, so -1 becomes 255 and has to be read as a signed byte
            // again for -129 to come out.
            st.calibration.userOffset[4] = static_cast<uint8_t>(s.byValue);
            st.calibration.optionWord = s.bExtended ? kOptionExtendedStationOffset | 1 : 1;
        });
        EXPECT_EQ(printer.Snapshot().ContactStationOffset(), offset);
    }
}

// Failures the procedures used to report as success.
TEST_F(CalibrationTest, HeadSensorReadThatFailsStaysTheResultAndTheForcingStillEnds) {
    SimScenario s = SimScenario::ForModel(model::kQ56);
    s.statusByte = 0x43;
    s.faults = {Fault(SimFaultType::ErrorWord, "Dg", "26", "PARA ERR")};
    SimPrinter& printer = OpenPrinter(s);
    // Here the read fails and Yyrg succeeds, and the read's error must outlast that success. The
    // ending frame is sent all the same, so a failed read doesn't leave the reading forced.
    EXPECT_EQ(fn.ReadHeadSensorAfterRenew(), kErrParaErr);
    EXPECT_EQ(printer.FrameTexts(), (Frames{"Ddm", "Yyrk;1000;1", "Dg;26", "Yyrg"}));
}

// No command is refused here, so its own result would be success; the open cover shows up only in
// the wait after it, and that status must be returned.
TEST_F(CalibrationTest, MotorAndLedStepsReportAStatusThatEndsTheWaitAfterThem) {
    struct Case {
        const char* what;
        std::function<Result(CFactoryFn&)> run;
    };
    const Case cases[] = {
        {"Tsm", [](CFactoryFn& f) { return f.CalibrateRibbonMotors(5); }},
        {"Sss", [](CFactoryFn& f) { return f.FineAdjustRibbonMotors(2, -1); }},
        {"Ts", [](CFactoryFn& f) { return f.StartRibbonLedCalibration(); }},
        {"Sgms", [](CFactoryFn& f) { return f.FineAdjustFilmMotor(1, 0, 0, 0); }},
    };
    SimScenario s = SimScenario::ForModel(model::kG250);  // ribbon and film motors
    s.statusByte = 0x21;                                  // the cover is open: every wait after a command ends with it
    SimPrinter& printer = OpenPrinter(s);
    for (const Case& c : cases) {
        printer.ClearLog();
        EXPECT_EQ(c.run(fn), kStatusBase + 0x21) << c.what;
        EXPECT_EQ(Sent(printer).empty(), false) << c.what << ": the command itself was sent";
    }
}

TEST_F(CalibrationTest, RefusedFeedIsTheResult) {
    SimScenario s = SimScenario::ForModel(model::kQ59);
    s.faults = {Fault(SimFaultType::ErrorWord, "DKjc", std::nullopt, "NACK")};
    SimPrinter& printer = OpenPrinter(s);
    EXPECT_EQ(fn.FeedCardFromAdf(1), kErrNack);
    // Polls may surround the feed, so they are removed first; the refused frame must then be the
    // last command, with no other sent after it.
    EXPECT_EQ(WithoutPolls(printer.FrameTexts()).back(), "DKjc;0;1");
}

}  // namespace
}  // namespace halvex::test
