// Ribbon motor values, their calibration and fine adjustment, and the ribbon LED calibration.
#include <array>

#include "platform/clock.h"
#include "protocol/commands.h"
#include "service/factory_fn.h"

namespace halvex {

namespace {

// Reads and adjusts the ribbon motors, and calibrates the ribbon LED and checks the outcome. The
// motor commands pause after sending, then wait for the printer to become idle and fold that wait
// into their result through Settled. CalibrateRibbonLed strings the LED steps together: calibrate,
// switch the LED on, read the sensors, judge them, read the DACs, switch the LED off.
constexpr uint32_t kLedMotorSettleMs = 500;  // after a motor command or switching the LED on

}  // namespace

Result CFactoryFn::ReadRibbonMotorValues(RibbonMotorValues* values) {
    // A failed wait returns before anything is sent and leaves *values untouched.
    if (Result wait = WaitWhileBusy(0)) return wait;
    RibbonMotorValues v;
    Result result = kOk;
    // Item 1 of a side is a real, items 2 to 5 integers.
    auto readSide = [&](cmd::Side side, double& item1, const std::array<int32_t*, 4>& items) {
        result = Send(cmd::ReadRibbonMotor(side, 1));
        item1 = RealReply(result);
        // Items map to the array by item - 2: item 2 fills slot 0, item 5 fills slot 3.
        for (int item = 2; item <= 5; ++item) {
            result = Send(cmd::ReadRibbonMotor(side, item));
            *items[static_cast<size_t>(item - 2)] = IntegerReply(result);
        }
    };
    readSide(cmd::Side::Take, v.dTake, {&v.nTake2, &v.nTake3, &v.nTake4, &v.nTake5});
    readSide(cmd::Side::Supply, v.dSupply, {&v.nSupply2, &v.nSupply3, &v.nSupply4, &v.nSupply5});
    if (values) *values = v;
    return result;
}

Result CFactoryFn::CalibrateRibbonMotors(int value) {
    // The wait before the command keeps it from reaching a printer still busy with earlier work;
    // its own outcome is not used.
    WaitUntilIdle();
    Result result = Send(cmd::CalibrateRibbonMotor(value));
    CurrentClock().Sleep(kLedMotorSettleMs);
    return Settled(result, WaitUntilIdle());
}

Result CFactoryFn::FineAdjustRibbonMotors(int take, int supply) {
    Result result = kOk;
    // An amount of 0 sends nothing for that side, but the pause and the wait below still run.
    if (take != 0) result = Send(cmd::AdjustRibbonMotor(cmd::Side::Take, take));
    if (supply != 0) result = Send(cmd::AdjustRibbonMotor(cmd::Side::Supply, supply));
    CurrentClock().Sleep(kLedMotorSettleMs);
    return Settled(result, WaitUntilIdle());
}

Result CFactoryFn::StartRibbonLedCalibration() {
    WaitUntilIdle();
    Send(cmd::BusyState());  // the printer expects the state query first; its reply is not used
    Result result = Send(cmd::CalibrateRibbonLed());
    return Settled(result, WaitUntilIdle());
}

Result CFactoryFn::SwitchRibbonLedSensor(bool on) {
    Result result = Send(cmd::RibbonLed(on));
    // Only switching on needs the settling time, since readings follow it; switching off returns
    // at once.
    if (on) CurrentClock().Sleep(kLedMotorSettleMs);
    return result;
}

Result CFactoryFn::ReadRibbonLedValues(int32_t* sensor7, int32_t* sensor8, int32_t* sensor9) {
    Result result = kOk;
    for (auto [sensor, out] : {std::pair{7, sensor7}, std::pair{8, sensor8}, std::pair{9, sensor9}}) {
        result = Send(cmd::ReadSensor(sensor));
        int32_t value = IntegerReply(result);
        // A null pointer drops the value, but its sensor is still queried. A failed read stores 0.
        if (out) *out = value;
    }
    return result;
}

Result CFactoryFn::ReadLedDacValues(int32_t* dac5, int32_t* dac6) {
    Result result = kOk;
    for (auto [channel, out] : {std::pair{5, dac5}, std::pair{6, dac6}}) {
        result = Send(cmd::ReadDac(channel));
        int32_t value = IntegerReply(result);
        if (out) *out = value;
    }
    return result;
}

Result CFactoryFn::CalibrateRibbonLed(RibbonLedReadings* readings) {
    RibbonLedReadings r;
    Result result = StartRibbonLedCalibration();
    // Each step runs only if the one before succeeded, so a failed calibration skips the LED and
    // the readings.
    if (result == kOk) result = SwitchRibbonLedSensor(true);
    if (result == kOk) {
        result = ReadRibbonLedValues(&r.nSensor7, &r.nSensor8, &r.nSensor9);
        auto inWindow = [](int32_t v) { return v >= kRibbonLedLow && v <= kRibbonLedHigh; };
        // The window, both ends included, is tested before the read's result, so a value outside
        // it replaces a read error. Sensor 9 is reported but not judged.
        if (!inWindow(r.nSensor7) || !inWindow(r.nSensor8)) result = kErrRibbonLedOutOfWindow;
        else if (result == kOk)
            ReadLedDacValues(&r.nDac5, &r.nDac6);  // kept for the technician; a failed read leaves 0
    }
    // Runs on every path, so a failure above does not leave the LED on. Its result is dropped to
    // keep the earlier one.
    SwitchRibbonLedSensor(false);
    if (readings) *readings = r;
    return result;
}

}  // namespace halvex
